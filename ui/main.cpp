// fonivar [--soundfont SF]... [--polyphony N] [FILE]: the desktop player.
// FILE, when given, is opened after the About box as if it had been dropped
// on the dialog. The SoundFont stack and the polyphony named are remembered
// for later runs that name none. On the session bus the window is a media
// player that media keys and playerctl control.
#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/catalogo.h"
#include "platform/errore.h"
#include "platform/midi/soundfont_search.h"
#include "platform/machine/real_platform.h"
#include "ui/fonivar_app.h"
#include "ui/icona.h"
#include "ui/main_dialog.h"
#include "ui/mpris_servizio.h"
#include "ui/qt_presenter.h"
#include "ui/qt_pump.h"
#include "ui/soundfont_ricordati.h"
#include "ui/traduzioni.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("fonivar"));
  QApplication::setDesktopFileName(QStringLiteral("fonivar"));
  const std::unique_ptr<QTranslator> traduzioni = installaTraduzioni(cartellaEseguibile());
  QApplication::setWindowIcon(iconaFonivar());
  applicaAspettoGrigio(app);
  QList<QByteArray> argomenti;
  for (int i = 1; i < argc; ++i) argomenti.append(QByteArray(argv[i]));
  std::vector<std::string> soundFonts;
  const char kUso[] = "usage: fonivar [--soundfont SF]... [--polyphony N] [FILE]\n";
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
      TFonivarApp fonivar(p);
      fonivar.InitMainWindow();
      presenter.setOwner(fonivar.frame());
      MprisServizio mpris(*fonivar.dialogo());
      if (!argomenti.isEmpty())
        QTimer::singleShot(0, fonivar.dialogo(), [&fonivar, argomenti] { fonivar.dialogo()->ApriArgomenti(argomenti); });
      risultato = app.exec();
      if (int segnale = fonivar.segnaleFine()) risultato = 128 + segnale;
      presenter.setOwner(nullptr);
    }
  }
  return risultato;
}
