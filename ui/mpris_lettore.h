#pragma once
// The player interface of the desktop's media-player protocol, on the main
// dialog's commands: each method does what the matching button does, with
// its checks and messages, and only when the button could be pressed; Pause
// and the seeks to a time, which no button has, use the dialog's pause and
// VaiA.
// Methods that start a performance answer first and start it from the event
// loop, so no caller waits for a song to end. A command that the dialog
// cannot take now is answered with an error that says why, and the Can*
// properties say so beforehand.
#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QVariantMap>
#include <cstdint>

class QDBusContext;
class TMainDialog;

class MprisLettore : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate WRITE setRate)
  Q_PROPERTY(double MinimumRate READ minimumRate)
  Q_PROPERTY(double MaximumRate READ maximumRate)
  Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
  Q_PROPERTY(double Volume READ volume)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ no)
  Q_PROPERTY(bool CanGoPrevious READ no)
  Q_PROPERTY(bool CanPlay READ canPlay)
  Q_PROPERTY(bool CanPause READ canPause)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ canControl)

 public:
  // oggetto: the exported object; contesto, when given, the call context the
  // bus sets on it, through which calls that cannot be served are answered
  // with an error.
  MprisLettore(QObject* oggetto, TMainDialog& dialogo, QDBusContext* contesto = nullptr);

  // True while a performance runs and Stop has not been pressed: the Play
  // button reads "Stop".
  bool inRiproduzione() const;
  // The local file that uri names, as the bytes of its path: only file URIs
  // of this host with an absolute path and no NUL. percorso is empty when
  // the URI is refused, with the error's kind and text.
  struct FileUri {
    QByteArray percorso;
    QDBusError::ErrorType errore = QDBusError::NoError;
    QString perche;
  };
  static FileUri fileDaUri(const QString& uri);

  // A new song: the next track id.
  void nuovaTraccia() { ++traccia_; }
  // The track id of the loaded song, NoTrack without one.
  QDBusObjectPath idTraccia() const;
  // The properties that change with the dialog's state, by name.
  QVariantMap proprietaVariabili() const;

  QString playbackStatus() const;
  // The tempo as a rate: 1.0 is the song's own, 0.25 to 4.
  double rate() const;
  void setRate(double rate);
  double minimumRate() const { return 0.25; }
  double maximumRate() const { return 4.0; }
  // "Track" repeats the song until stopped, "None" plays it once; "Playlist"
  // is taken as "Track", as there is one song.
  QString loopStatus() const;
  void setLoopStatus(const QString& stato);
  double volume() const { return 1.0; }
  QVariantMap metadata() const;
  qlonglong position() const;
  bool no() const { return false; }
  bool canPlay() const;
  // Pause only while playing; a seek while playing or paused.
  bool canPause() const;
  bool canSeek() const;
  bool canControl() const { return true; }

 public slots:
  // There is one song: refused.
  void Next();
  void Previous();
  void Play();
  void Pause();
  void PlayPause();
  void Stop();
  void Seek(qlonglong Offset);
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
  void OpenUri(const QString& Uri);

 signals:
  void Seeked(qlonglong Position);

 private:
  // To song time us (clamped to the song), then Seeked.
  void ricerca(int64_t us);
  // False, with the call refused, unless a performance runs or is paused.
  bool puoCercare();
  // Refuses the call being served, when it came from the bus; false.
  bool rifiuta(QDBusError::ErrorType tipo, const QString& testo);
  // Refuses the call when a modal window holds the dialog's controls.
  bool rifiutaSeBloccati();

  TMainDialog& dialogo_;
  QDBusContext* const contesto_;
  uint32_t traccia_ = 0;
};
