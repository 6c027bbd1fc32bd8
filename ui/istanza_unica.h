#pragma once
// One window per desktop session. The first fonivar takes the name
// org.fonivar.Fonivar on the session bus; a later one, instead of opening a
// window of its own, hands its files to the window that has the name and
// ends. The name is taken before anything else is shown, so of two started
// together only one gets it: the other hands over. Without a session bus
// each start is its own window.
//
// The interface org.fonivar.Fonivar at /org/fonivar/Fonivar has one method,
// Apri(as uris): file URIs of absolute paths (percent-encoded bytes, as
// OpenUri takes them), possibly none; it raises the window and gives it the
// files. It is answered at once: the window takes the files afterwards,
// from its event loop.
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class IstanzaUnica : public QObject, public QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.fonivar.Fonivar")

 public:
  static constexpr const char* kNome = "org.fonivar.Fonivar";
  static constexpr const char* kPercorso = "/org/fonivar/Fonivar";

  explicit IstanzaUnica(QDBusConnection bus = QDBusConnection::sessionBus());
  ~IstanzaUnica() override;

  enum class Esito {
    kPrima,       // the name is ours: this is the window
    kConsegnati,  // the running window has the files: end
    kDaSola,      // no bus, or a window that does not answer: a window of its own
  };
  // Takes the name, or else hands percorsi (absolute) to its owner. When
  // the owner goes away meanwhile, tries again to take it.
  Esito avvia(const QList<QByteArray>& percorsi);

  // Files received go to destinatario, after finestra (or the modal window
  // over it) has been raised; those received before are handed over now,
  // from the event loop.
  using Destinatario = std::function<void(const QList<QByteArray>&)>;
  void consegnaA(QWidget* finestra, Destinatario destinatario);
  // Gives the name up, and with it the window and destinatario: a later
  // start is the window.
  void rilascia();

  // path made absolute against cartella, the caller's working folder.
  static QByteArray assoluto(const QByteArray& path, const QByteArray& cartella);
  // The file URI of an absolute path, its bytes percent-encoded.
  static QString uri(const QByteArray& assoluto);

 public slots:
  void Apri(const QStringList& uris);

 private:
  // Raises the window, and over it the modal one that holds it.
  void alza() const;

  QDBusConnection bus_;
  bool nostro_ = false;
  QPointer<QWidget> finestra_;
  Destinatario destinatario_;
  QList<QList<QByteArray>> inAttesa_;  // received before consegnaA
};
