#pragma once
// The main dialog on the session bus as a media player for the desktop's
// media keys, its shell and playerctl: the object /org/mpris/MediaPlayer2
// with the root and player interfaces, under org.mpris.MediaPlayer2.fonivar
// (a second window takes a name of its own), and PropertiesChanged whenever
// the dialog's state or song changes.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

class TMainDialog;
class MprisLettore;
class MprisRadice;

// The exported object: the adaptors hang from it, and a call's context is
// set on it.
class MprisOggetto : public QObject, public QDBusContext {
  Q_OBJECT
};

// The text of the error that answers a command while a modal window holds
// the dialog's controls.
inline constexpr const char* kMprisBloccati = "A message box is open";

// The bus call that an adaptor of oggetto is serving, to be answered later,
// once the command has been checked where it runs (the event loop). Outside
// a bus call, as in a direct call, nothing is answered.
class RispostaDifferita {
 public:
  explicit RispostaDifferita(QDBusContext* contesto);
  void accetta() const;
  void rifiuta(QDBusError::ErrorType tipo, const QString& testo) const;

 private:
  QDBusConnection bus_{QString()};
  QDBusMessage chiamata_;
  bool daBus_ = false;
};

class MprisServizio : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kNome = "org.mpris.MediaPlayer2.fonivar";
  static constexpr const char* kPercorso = "/org/mpris/MediaPlayer2";

  // Registers on bus; without a bus the dialog simply has no remote control.
  explicit MprisServizio(TMainDialog& dialogo, QDBusConnection bus = QDBusConnection::sessionBus());
  ~MprisServizio() override;

  // The bus name taken; empty when registration failed.
  QString nome() const { return nome_; }
  MprisLettore* lettore() const { return lettore_; }
  MprisRadice* radice() const { return radice_; }

 private:
  // A modal window opening or closing over the dialog changes what it takes.
  bool eventFilter(QObject* oggetto, QEvent* evento) override;
  // Sends the properties that differ from the last ones sent.
  void aggiorna();
  // Sends PropertiesChanged for those of ora that differ from inviate, then
  // keeps ora as sent.
  void invia(const QString& interfaccia, const QVariantMap& ora, QVariantMap& inviate);

  QDBusConnection bus_;
  MprisOggetto oggetto_;
  MprisRadice* radice_;
  MprisLettore* lettore_;
  QVariantMap inviate_;
  QVariantMap inviateRadice_;
  QString nome_;
};
