#pragma once
// The root interface of the desktop's media-player protocol: who the player
// is, Raise and Quit. Quit ends the program as the end of the desktop session
// does: a performance stops first. While a modal window holds the dialog's
// controls, Quit is refused and CanQuit is false.
#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <QVariantMap>

class QDBusContext;
class TMainDialog;

class MprisRadice : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ canQuit)
  Q_PROPERTY(bool CanRaise READ canRaise)
  Q_PROPERTY(bool HasTrackList READ hasTrackList)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

 public:
  // oggetto: the exported object this interface belongs to.
  // oggetto: the exported object; contesto, when given, the call context the
  // bus sets on it, through which Quit is answered once it has been checked.
  MprisRadice(QObject* oggetto, TMainDialog& dialogo, QDBusContext* contesto = nullptr);

  bool canQuit() const;
  bool canRaise() const { return true; }
  bool hasTrackList() const { return false; }
  QString identity() const;
  QString desktopEntry() const;
  QStringList supportedUriSchemes() const;
  QStringList supportedMimeTypes() const;
  // The properties that change with the dialog's state, by name.
  QVariantMap proprietaVariabili() const;

 public slots:
  void Raise();
  // Answered from the event loop; then a performance stops and the window
  // closes.
  void Quit();

 private:
  TMainDialog& dialogo_;
  QDBusContext* const contesto_;
};
