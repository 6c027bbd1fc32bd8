#include "ui/mpris_lettore.h"

#include <QDBusContext>
#include <QDBusError>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/main_dialog.h"

MprisLettore::MprisLettore(QObject* oggetto, TMainDialog& dialogo, QDBusContext* contesto)
    : QDBusAbstractAdaptor(oggetto), dialogo_(dialogo), contesto_(contesto) {}

int16_t MprisLettore::passoRicerca(int64_t offsetUs) {
  if (offsetUs == 0) return 0;
  const uint64_t ampiezza = offsetUs < 0 ? 0 - static_cast<uint64_t>(offsetUs) : static_cast<uint64_t>(offsetUs);
  int16_t passo = 60;
  if (ampiezza <= 20'000'000u)
    passo = 10;
  else if (ampiezza <= 45'000'000u)
    passo = 30;
  return offsetUs < 0 ? static_cast<int16_t>(-passo) : passo;
}

bool MprisLettore::inRiproduzione() const { return dialogo_.inEsecuzione() && !dialogo_.fermataInCorso(); }

QDBusObjectPath MprisLettore::idTraccia() const {
  if (!dialogo_.Caricato) return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
  return QDBusObjectPath(QStringLiteral("/org/fonivar/Track/%1").arg(traccia_));
}

QString MprisLettore::playbackStatus() const {
  return inRiproduzione() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisLettore::metadata() const {
  QVariantMap m;
  m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(idTraccia()));
  if (!dialogo_.Caricato) return m;
  const QFileInfo file(dialogo_.percorsoCanzone());
  m.insert(QStringLiteral("xesam:title"), file.fileName());
  m.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded));
  const double durata = dialogo_.durataCanzone();
  m.insert(QStringLiteral("mpris:length"), qlonglong(durata > 0 ? std::llround(durata * 1e6) : 0));
  return m;
}

qlonglong MprisLettore::position() const {
  const int16_t secondi = dialogo_.secondiTrascorsi();
  return secondi > 0 ? qlonglong(secondi) * 1'000'000 : 0;
}

bool MprisLettore::canPlay() const { return dialogo_.Caricato != 0; }

QVariantMap MprisLettore::proprietaVariabili() const {
  return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
          {QStringLiteral("Metadata"), metadata()},
          {QStringLiteral("CanPlay"), canPlay()},
          {QStringLiteral("CanPause"), canPause()},
          {QStringLiteral("CanSeek"), canSeek()},
          {QStringLiteral("Rate"), rate()},
          {QStringLiteral("LoopStatus"), loopStatus()}};
}

double MprisLettore::rate() const { return dialogo_.percentoTempo() / 100.0; }

void MprisLettore::setRate(double rate) {
  // A rate of 0 would mean a pause, which the program has not: refused.
  if (!(rate > 0.0)) return;
  dialogo_.impostaTempo(static_cast<int>(std::lround(std::clamp(rate, 0.25, 4.0) * 100.0)));
}

QString MprisLettore::loopStatus() const {
  return dialogo_.ripeti() ? QStringLiteral("Track") : QStringLiteral("None");
}

void MprisLettore::setLoopStatus(const QString& stato) {
  if (stato == QLatin1String("None"))
    dialogo_.impostaRipeti(false);
  else if (stato == QLatin1String("Track") || stato == QLatin1String("Playlist"))
    dialogo_.impostaRipeti(true);
}

void MprisLettore::Play() {
  // The performance runs inside the button's handler until the song ends:
  // the call is answered first.
  QTimer::singleShot(0, this, [this] {
    if (!dialogo_.comandiBloccati() && !inRiproduzione()) dialogo_.PremutoBottonePlayStop();
  });
}

void MprisLettore::Stop() {
  if (!dialogo_.comandiBloccati() && inRiproduzione()) dialogo_.PremutoBottonePlayStop();
}

// The program has no pause: Pause stops.
void MprisLettore::Pause() { Stop(); }

void MprisLettore::PlayPause() {
  if (inRiproduzione())
    Stop();
  else
    Play();
}

void MprisLettore::ricerca(int16_t secondi) {
  if (secondi == 0 || dialogo_.comandiBloccati() || !canSeek()) return;
  if (secondi > 0)
    dialogo_.PremutoFw(secondi);
  else
    dialogo_.PremutoBw(static_cast<int16_t>(-secondi));
  emit Seeked(position());
}

void MprisLettore::Seek(qlonglong Offset) { ricerca(passoRicerca(Offset)); }

void MprisLettore::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
  if (TrackId != idTraccia() || Position < 0) return;
  if (Position > metadata().value(QStringLiteral("mpris:length")).toLongLong()) return;
  ricerca(passoRicerca(Position - position()));
}

void MprisLettore::rifiuta(QDBusError::ErrorType tipo, const QString& testo) {
  // The bus sets its call's context on the exported object, not on the adaptor.
  if (contesto_ && contesto_->calledFromDBus()) contesto_->sendErrorReply(tipo, testo);
}

void MprisLettore::OpenUri(const QString& Uri) {
  const QUrl url(Uri);
  if (!url.isLocalFile()) {
    rifiuta(QDBusError::NotSupported, QStringLiteral("Only file:// URIs can be opened"));
    return;
  }
  if (!dialogo_.acceptDrops()) {
    // During a performance the dialog takes no drop.
    rifiuta(QDBusError::Failed, QStringLiteral("Drag and Drop disabilitato"));
    return;
  }
  // Loading runs without pumping and may ask questions: answered first.
  QTimer::singleShot(0, this, [this, url] {
    // As a drop: only when the dialog takes one.
    if (!dialogo_.comandiBloccati() && dialogo_.acceptDrops()) dialogo_.EvDropFiles({url});
  });
}
