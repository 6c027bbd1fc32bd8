// The window as a real process stopped by each signal that ends a session:
// the performance stops and the program exits with 128 + the signal. Runs
// tests/window_signals.py on its own X server and session bus; skipped when
// the tools it needs are missing.
#include <gtest/gtest.h>

#include <csignal>

#include "support/test_files.h"

namespace {
std::string fonivar() {
  std::string cli = FONIVAR_CLI;
  return cli.substr(0, cli.rfind('/')) + "/fonivar";
}

TEST(WindowSignals, EachEndsAPerformanceWith128PlusTheSignal) {
  for (const char* tool : {"Xvfb", "xdotool", "playerctl", "dbus-run-session", "python3"})
    if (runCommand(std::string("command -v ") + tool + " >/dev/null", nullptr) != 0)
      GTEST_SKIP() << tool << " is not installed";
  if (runCommand("test -x '" + fonivar() + "'", nullptr) != 0) GTEST_SKIP() << "no window in this build";
  // Notes every half second for a minute.
  std::vector<Timed> ev = {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}};
  for (uint32_t i = 0; i < 120; ++i) {
    ev.push_back({i * 48, {0x90, uint8_t(60 + i % 12), 90}});
    ev.push_back({i * 48 + 24, {0x80, uint8_t(60 + i % 12), 0}});
  }
  const std::string song = writeTempFile("window.mid", smf(0, 96, {timedTrack(ev)}));
  auto run = [&](int signal, const char* when) {
    std::string out;
    runCommand("dbus-run-session -- python3 '" FONIVAR_SOURCE_DIR "/tests/window_signals.py' '" + fonivar() + "' '" +
                   song + "' " + std::to_string(signal) + " " + when + " 2>/dev/null",
               &out);
    return out;
  };
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT})
    EXPECT_EQ(run(signal, ""), "exit " + std::to_string(128 + signal) + "\n") << signal;
  // Before the window owns the signals the default ends the program: the
  // audio library, started by then, must not have taken SIGTERM over.
  EXPECT_EQ(run(SIGTERM, "about"), "killed " + std::to_string(SIGTERM) + "\n");
}
}  // namespace
