// fonivar [--soundfont SF]... [--polyphony N] [FILE...]: the desktop player;
// fonivar --help | --version.
// The FILEs, when given, are opened after the About box as if they had been
// dropped on the dialog: a queue, its first song loaded. The SoundFont stack
// and the polyphony named are remembered for later runs that name none. On
// the session bus the window is a media player that media keys and playerctl
// control, and the only one: a later start hands its files to it and ends.
#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "platform/catalogo.h"
#include "platform/errore.h"
#include "platform/midi/soundfont_search.h"
#include "platform/machine/real_platform.h"
#include "ui/fonivar_app.h"
#include "ui/icona.h"
#include "ui/istanza_unica.h"
#include "ui/main_dialog.h"
#include "ui/mpris_servizio.h"
#include "ui/qt_presenter.h"
#include "ui/qt_pump.h"
#include "ui/soundfont_ricordati.h"
#include "ui/traduzioni.h"

namespace {
// The working folder's bytes, as the file system names it.
QByteArray cartellaDiLavoro() {
  std::vector<char> b(4096);
  while (!::getcwd(b.data(), b.size())) {
    if (errno != ERANGE) return QByteArray();
    b.resize(b.size() * 2);
  }
  return QByteArray(b.data());
}

const char kUso[] = "usage: fonivar [--soundfont SF]... [--polyphony N] [FILE...]\n";

// --help, -h and --version, answered before the window and without a
// display: the exit status, or -1 when none was asked for.
int aiutoVersione(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const bool aiuto = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
    if (aiuto) {
      std::printf(
          "%s\n"
          "The desktop player of Standard MIDI Files (and RMI files). The FILEs, when\n"
          "given, are queued as if they had been dropped on the window (a folder adds\n"
          "its songs), and handed to the window already running, if there is one.\n"
          "\n"
          "Options:\n"
          "  --soundfont SF      a SoundFont of the synthesizer's stack, the first named\n"
          "                      first; repeatable, and remembered for later runs\n"
          "  --polyphony N       voices the synthesizer sounds at once (%d to %d),\n"
          "                      remembered for later runs\n"
          "  -h, --help          show this help and exit\n"
          "  --version           show the version and exit\n",
          kUso, kPolifoniaMinima, kPolifoniaMassima);
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("fonivar %s\n", FONIVAR_VERSION);
    } else {
      continue;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  if (int s = aiutoVersione(argc, argv); s >= 0) return s;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("fonivar"));
  QApplication::setDesktopFileName(QStringLiteral("fonivar"));
  const std::unique_ptr<QTranslator> traduzioni = installaTraduzioni(cartellaEseguibile());
  QApplication::setWindowIcon(iconaFonivar());
  applicaAspetto(app);
  QList<QByteArray> argomenti;
  for (int i = 1; i < argc; ++i) argomenti.append(QByteArray(argv[i]));
  std::vector<std::string> soundFonts;
  if (!togliSoundFont(argomenti, soundFonts)) {
    std::fprintf(stderr, "fonivar: --soundfont takes a file\n%s", kUso);
    return 2;
  }
  int polifonia = 0;
  if (!togliPolifonia(argomenti, polifonia)) {
    std::fprintf(stderr, "fonivar: --polyphony takes a number of voices from %d to %d\n%s", kPolifoniaMinima,
                 kPolifoniaMassima, kUso);
    return 2;
  }
  // A window already running takes the files, named from our folder.
  IstanzaUnica istanza;
  {
    const QByteArray cartella = cartellaDiLavoro();
    QList<QByteArray> assoluti;
    for (const QByteArray& a : argomenti) assoluti << IstanzaUnica::assoluto(a, cartella);
    if (istanza.avvia(assoluti) == IstanzaUnica::Esito::kConsegnati) return 0;
  }
  QSettings impostazioni(QStringLiteral("fonivar"), QStringLiteral("fonivar"));
  FluidSynthSource::Options synth;
  synth.stack = pilaSoundFont(soundFonts, soundFontList(std::getenv("FONIVAR_SOUNDFONT")), impostazioni);
  synth.polyphony = polifoniaScelta(polifonia, impostazioni);

  QtPresenter presenter;
  PresenterInUso inUso(presenter);
  int risultato = 0;
  {
    RealPlatform machine;
    machine.synth().setOptions(synth);
    QtPump pump;
    Platform p = machine.platform();
    p.pump = machine.usePump(pump);
    {
      TFonivarApp fonivar(p, &impostazioni);
      fonivar.InitMainWindow();
      presenter.setOwner(fonivar.frame());
      MprisServizio mpris(*fonivar.dialogo());
      if (!argomenti.isEmpty())
        QTimer::singleShot(0, fonivar.dialogo(), [&fonivar, argomenti] { fonivar.dialogo()->ApriArgomenti(argomenti); });
      istanza.consegnaA(fonivar.frame(), [&fonivar](const QList<QByteArray>& p) { fonivar.dialogo()->ApriDaFuori(p); });
      risultato = app.exec();
      istanza.rilascia();
      if (int segnale = fonivar.segnaleFine()) risultato = 128 + segnale;
      presenter.setOwner(nullptr);
    }
  }
  return risultato;
}
