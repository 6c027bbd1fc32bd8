// CPU used by the window while it plays a song, against fonivar-cli play of
// the same song, on each output. The window is the real dialog with the Qt
// pump and the machine's platform, on Qt's offscreen platform; Play and Stop
// are pressed as a user presses them.
//
//   bench_window_cpu FONIVAR_CLI SONG [SECONDS]
//
// Prints, per output entry, the CPU seconds of each over the same span of
// the song and their ratio. No threshold is checked.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/errore.h"
#include "platform/machine/real_platform.h"
#include "ui/fonivar_app.h"
#include "ui/main_dialog.h"
#include "ui/qt_pump.h"

namespace {
double cpuSeconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return cpuSeconds(u);
}

// The window: loads song on output entry, plays it for seconds, stops.
double windowCpu(const Platform& machine, const char* song, int entry, int seconds) {
  auto* finestra = new TMainDialog(machine);  // the frame owns it
  TMainDialog& dialog = *finestra;
  TFrameWindow frame(finestra);
  frame.show();
  dialog.Devicio = static_cast<int8_t>(entry);
  dialog.ListaDevice->setCurrentIndex(entry);
  dialog.FileOpen(song);
  QApplication::processEvents();
  QTimer::singleShot(seconds * 1000, &dialog, [&] { dialog.BottonePlay->click(); });
  const double before = selfCpu();
  dialog.BottonePlay->click();  // returns when the performance has ended
  const double used = selfCpu() - before;
  frame.close();
  return used;
}

double cliCpu(const char* cli, const char* song, int entry, int seconds) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    const std::string device = std::to_string(entry);
    execl(cli, cli, "play", song, "--device", device.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  sleep(static_cast<unsigned>(seconds));
  kill(pid, SIGINT);  // Ctrl-C: the stop request
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  return cpuSeconds(u);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_window_cpu FONIVAR_CLI SONG [SECONDS]\n");
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const char* cli = argv[1];
  const char* song = argv[2];
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  ConsolePresenter presenter(true);
  PresenterInUso inUso(presenter);
  RealPlatform machine;
  QtPump pump;
  Platform p = machine.platform();
  p.pump = machine.usePump(pump);  // as the window does
  const int entries = p.midi && p.midi->count() > 0 ? 2 : 1;
  std::printf("%-6s %12s %12s %8s   (%d s of %s)\n", "output", "window cpu s", "cli cpu s", "ratio", seconds, song);
  for (int entry = 0; entry < entries; ++entry) {
    const double w = windowCpu(p, song, entry, seconds);
    const double c = cliCpu(cli, song, entry, seconds);
    std::printf("%-6d %12.3f %12.3f %8.2f\n", entry, w, c, c > 0 ? w / c : 0.0);
  }
  return 0;
}
