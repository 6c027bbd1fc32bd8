#pragma once
// The main dialog on the session bus as a media player for the desktop's
// media keys, its shell and playerctl: the object /org/mpris/MediaPlayer2
// with the root and player interfaces, under org.mpris.MediaPlayer2.fonivar
// (a second window takes a name of its own), and PropertiesChanged whenever
// the dialog's state or song changes.
#include <QDBusConnection>
#include <QDBusContext>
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
  // Sends the player properties that differ from the last ones sent.
  void aggiorna();

  QDBusConnection bus_;
  MprisOggetto oggetto_;
  MprisRadice* radice_;
  MprisLettore* lettore_;
  QVariantMap inviate_;
  QString nome_;
};
