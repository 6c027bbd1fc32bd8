#include "ui/mpris_lettore.h"

#include <QDBusContext>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/main_dialog.h"
#include "ui/mpris_servizio.h"

MprisLettore::MprisLettore(QObject* oggetto, TMainDialog& dialogo, QDBusContext* contesto)
    : QDBusAbstractAdaptor(oggetto), dialogo_(dialogo), contesto_(contesto) {}


bool MprisLettore::inRiproduzione() const { return dialogo_.inEsecuzione() && !dialogo_.fermataInCorso(); }

QDBusObjectPath MprisLettore::idTraccia() const {
  if (!dialogo_.Caricato) return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
  return QDBusObjectPath(QStringLiteral("/org/fonivar/Track/%1").arg(traccia_));
}

QString MprisLettore::playbackStatus() const {
  if (inRiproduzione()) return QStringLiteral("Playing");
  return dialogo_.inPausa() ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QVariantMap MprisLettore::metadata() const {
  QVariantMap m;
  m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(idTraccia()));
  if (!dialogo_.Caricato) return m;
  const QFileInfo file(dialogo_.percorsoCanzone());
  m.insert(QStringLiteral("xesam:title"), file.fileName());
  // The path's bytes, percent-encoded, as OpenUri takes them back: a name
  // that is not UTF-8 keeps its bytes.
  QByteArray percorso(dialogo_.Canzone()->NomeFile);
  if (!percorso.startsWith('/')) percorso = QFile::encodeName(QDir::currentPath()) + '/' + percorso;
  m.insert(QStringLiteral("xesam:url"), QString::fromLatin1("file://" + percorso.toPercentEncoding("/")));
  const double durata = dialogo_.durataCanzone();
  m.insert(QStringLiteral("mpris:length"), qlonglong(durata > 0 ? std::llround(durata * 1e6) : 0));
  return m;
}

qlonglong MprisLettore::position() const { return qlonglong(dialogo_.posizioneMs()) * 1000; }

bool MprisLettore::canPlay() const { return dialogo_.Caricato != 0 && !dialogo_.comandiBloccati(); }

bool MprisLettore::canPause() const { return inRiproduzione() && !dialogo_.comandiBloccati(); }

bool MprisLettore::canSeek() const {
  return (inRiproduzione() || (dialogo_.inPausa() && !dialogo_.inEsecuzione())) && !dialogo_.comandiBloccati();
}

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
  // the call is answered first, from the event loop, where the state that
  // Play meets is checked.
  QTimer::singleShot(0, this, [this, risposta = RispostaDifferita(contesto_)] {
    if (dialogo_.comandiBloccati()) {
      risposta.rifiuta(QDBusError::Failed, QString::fromLatin1(kMprisBloccati));
    } else if (!dialogo_.Caricato) {
      risposta.rifiuta(QDBusError::Failed, QStringLiteral("No song is loaded"));
    } else if (inRiproduzione()) {
      risposta.accetta();  // already playing
    } else if (dialogo_.fermataInCorso()) {
      risposta.rifiuta(QDBusError::Failed, QStringLiteral("The performance is still stopping"));
    } else {
      risposta.accetta();
      dialogo_.PremutoBottonePlayStop();
    }
  });
}

void MprisLettore::Stop() {
  if (rifiutaSeBloccati()) return;
  // A stopped player stays so; a paused one forgets where it was.
  if (inRiproduzione())
    dialogo_.PremutoBottonePlayStop();
  else if (!dialogo_.inEsecuzione())
    dialogo_.DimenticaPausa();
}

void MprisLettore::Pause() {
  if (rifiutaSeBloccati()) return;
  // A paused or stopped player stays so.
  if (inRiproduzione()) dialogo_.Pausa();
}

void MprisLettore::PlayPause() {
  if (inRiproduzione())
    Pause();
  else
    Play();
}

void MprisLettore::Next() { rifiuta(QDBusError::NotSupported, QStringLiteral("There is one song: no next track")); }

void MprisLettore::Previous() {
  rifiuta(QDBusError::NotSupported, QStringLiteral("There is one song: no previous track"));
}

bool MprisLettore::puoCercare() {
  if (rifiutaSeBloccati()) return false;
  if (!canSeek()) return rifiuta(QDBusError::Failed, QStringLiteral("Not playing: nothing to seek in"));
  return true;
}

void MprisLettore::ricerca(int64_t us) {
  const int64_t lunghezza = metadata().value(QStringLiteral("mpris:length")).toLongLong();
  us = std::clamp<int64_t>(us, 0, lunghezza);
  dialogo_.VaiA(static_cast<uint32_t>(us / 1000));
  emit Seeked(position());
}

void MprisLettore::Seek(qlonglong Offset) {
  if (puoCercare() && Offset != 0) ricerca(position() + Offset);
}

void MprisLettore::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
  if (!puoCercare()) return;
  if (TrackId != idTraccia()) {
    rifiuta(QDBusError::InvalidArgs, QStringLiteral("Not the current track"));
    return;
  }
  if (Position < 0 || Position > metadata().value(QStringLiteral("mpris:length")).toLongLong()) {
    rifiuta(QDBusError::InvalidArgs, QStringLiteral("Position outside the track"));
    return;
  }
  ricerca(Position);
}

bool MprisLettore::rifiuta(QDBusError::ErrorType tipo, const QString& testo) {
  // The bus sets its call's context on the exported object, not on the adaptor.
  if (contesto_ && contesto_->calledFromDBus()) contesto_->sendErrorReply(tipo, testo);
  return false;
}

bool MprisLettore::rifiutaSeBloccati() {
  if (!dialogo_.comandiBloccati()) return false;
  rifiuta(QDBusError::Failed, QString::fromLatin1(kMprisBloccati));
  return true;
}

MprisLettore::FileUri MprisLettore::fileDaUri(const QString& uri) {
  const QUrl url(uri);
  if (!url.isValid()) return {{}, QDBusError::InvalidArgs, QStringLiteral("Not a valid URI")};
  // Another host's file is out of reach, as another scheme is.
  if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 ||
      !(url.host().isEmpty() || url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0))
    return {{}, QDBusError::NotSupported, QStringLiteral("Only file:// URIs of this host can be opened")};
  // A query or a fragment would cut the name short.
  if (url.hasQuery() || url.hasFragment())
    return {{}, QDBusError::InvalidArgs, QStringLiteral("A file URI has no query or fragment")};
  // The percent-encoding gives the path's bytes as the file system takes
  // them, whether they are UTF-8 or not.
  const QByteArray percorso = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  if (!percorso.startsWith('/')) return {{}, QDBusError::InvalidArgs, QStringLiteral("Not an absolute path")};
  if (percorso.contains('\0')) return {{}, QDBusError::InvalidArgs, QStringLiteral("The path holds a NUL byte")};
  return {percorso, QDBusError::NoError, {}};
}

void MprisLettore::OpenUri(const QString& Uri) {
  const FileUri file = fileDaUri(Uri);
  if (file.percorso.isEmpty()) {
    rifiuta(file.errore, file.perche);
    return;
  }
  // Loading runs without pumping and may ask questions: answered first.
  QTimer::singleShot(0, this, [this, percorso = file.percorso, risposta = RispostaDifferita(contesto_)] {
    // As a drop: only when the dialog takes one.
    if (dialogo_.comandiBloccati()) {
      risposta.rifiuta(QDBusError::Failed, QString::fromLatin1(kMprisBloccati));
    } else if (!dialogo_.acceptDrops()) {
      // During a performance the dialog takes no drop.
      risposta.rifiuta(QDBusError::Failed, QStringLiteral("Drag and Drop disabilitato"));
    } else if (dialogo_.inEsecuzione()) {
      risposta.rifiuta(QDBusError::Failed, QStringLiteral("The performance is still stopping"));
    } else {
      risposta.accetta();
      dialogo_.FileOpen(percorso);
    }
  });
}
