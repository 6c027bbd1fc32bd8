#include "ui/mpris_radice.h"

#include <QWidget>
#include <QTimer>

#include "ui/main_dialog.h"
#include "ui/mpris_servizio.h"

MprisRadice::MprisRadice(QObject* oggetto, TMainDialog& dialogo, QDBusContext* contesto)
    : QDBusAbstractAdaptor(oggetto), dialogo_(dialogo), contesto_(contesto) {}

bool MprisRadice::canQuit() const { return !dialogo_.comandiBloccati(); }

QVariantMap MprisRadice::proprietaVariabili() const { return {{QStringLiteral("CanQuit"), canQuit()}}; }

QString MprisRadice::identity() const { return QStringLiteral("Fonivar"); }

// The installed fonivar.desktop, named without its extension.
QString MprisRadice::desktopEntry() const { return QStringLiteral("fonivar"); }

QStringList MprisRadice::supportedUriSchemes() const { return {QStringLiteral("file")}; }

// Those of the desktop entry, which the build passes on with commas.
QStringList MprisRadice::supportedMimeTypes() const {
  return QString::fromLatin1(FONIVAR_TIPI_MIME).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void MprisRadice::Raise() {
  QWidget* finestra = dialogo_.window();
  finestra->showNormal();
  finestra->raise();
  finestra->activateWindow();
}

void MprisRadice::Quit() {
  QTimer::singleShot(0, this, [d = &dialogo_, risposta = RispostaDifferita(contesto_)] {
    // As at the end of the session: a performance is stopped, then the
    // window closes. Not under a modal window, which holds every command.
    if (d->comandiBloccati()) {
      risposta.rifiuta(QDBusError::Failed, QString::fromLatin1(kMprisBloccati));
      return;
    }
    risposta.accetta();
    d->FineSessione();
  });
}
