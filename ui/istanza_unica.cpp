#include "ui/istanza_unica.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <utility>

#include "ui/mpris_lettore.h"

namespace {
// How long a running window may take to answer: it answers from its event
// loop, which a file being loaded holds for a moment.
constexpr int kAttesaMs = 10000;
// Takes and hand-overs tried while the owner keeps going away.
constexpr int kProve = 3;
}  // namespace

IstanzaUnica::IstanzaUnica(QDBusConnection bus) : bus_(bus) {}

IstanzaUnica::~IstanzaUnica() { rilascia(); }

IstanzaUnica::Esito IstanzaUnica::avvia(const QList<QByteArray>& percorsi) {
  if (!bus_.isConnected()) return Esito::kDaSola;
  QStringList uris;
  for (const QByteArray& p : percorsi) uris << uri(p);
  // The object is there before the name, for a call that comes at once.
  if (!bus_.registerObject(QString::fromLatin1(kPercorso), this, QDBusConnection::ExportAllSlots))
    return Esito::kDaSola;
  for (int prova = 0; prova < kProve; ++prova) {
    // The bus gives the name to one caller only, and queues nobody.
    if (bus_.registerService(QString::fromLatin1(kNome))) {
      nostro_ = true;
      return Esito::kPrima;
    }
    QDBusMessage chiamata = QDBusMessage::createMethodCall(QString::fromLatin1(kNome), QString::fromLatin1(kPercorso),
                                                           QString::fromLatin1(kNome), QStringLiteral("Apri"));
    chiamata << uris;
    if (bus_.call(chiamata, QDBus::Block, kAttesaMs).type() == QDBusMessage::ReplyMessage) {
      bus_.unregisterObject(QString::fromLatin1(kPercorso));
      return Esito::kConsegnati;
    }
    // The owner ended meanwhile and the name is free: take it. Still owned,
    // it is a window that does not take the files.
    if (bus_.interface()->isServiceRegistered(QString::fromLatin1(kNome)).value()) break;
  }
  bus_.unregisterObject(QString::fromLatin1(kPercorso));
  return Esito::kDaSola;
}

void IstanzaUnica::consegnaA(QWidget* finestra, Destinatario destinatario) {
  finestra_ = finestra;
  destinatario_ = std::move(destinatario);
  if (inAttesa_.isEmpty()) return;
  QTimer::singleShot(0, this, [this] {
    const QList<QList<QByteArray>> ricevuti = std::exchange(inAttesa_, {});
    for (const QList<QByteArray>& p : ricevuti)
      if (destinatario_) destinatario_(p);
  });
}

void IstanzaUnica::rilascia() {
  if (!nostro_) return;
  nostro_ = false;
  destinatario_ = nullptr;
  finestra_ = nullptr;
  bus_.unregisterService(QString::fromLatin1(kNome));
  bus_.unregisterObject(QString::fromLatin1(kPercorso));
}

QByteArray IstanzaUnica::assoluto(const QByteArray& path, const QByteArray& cartella) {
  if (path.startsWith('/')) return path;
  return cartella.endsWith('/') ? cartella + path : cartella + '/' + path;
}

QString IstanzaUnica::uri(const QByteArray& assoluto) {
  return QString::fromLatin1("file://" + assoluto.toPercentEncoding("/"));
}

void IstanzaUnica::Apri(const QStringList& uris) {
  QList<QByteArray> percorsi;
  for (const QString& u : uris) {
    const MprisLettore::FileUri file = MprisLettore::fileDaUri(u);
    if (file.percorso.isEmpty()) {
      if (calledFromDBus()) sendErrorReply(file.errore, file.perche);
      return;
    }
    percorsi << file.percorso;
  }
  // Loading runs without pumping and may ask questions: answered first.
  QTimer::singleShot(0, this, [this, percorsi] {
    alza();
    if (destinatario_)
      destinatario_(percorsi);
    else
      inAttesa_ << percorsi;
  });
}

void IstanzaUnica::alza() const {
  if (finestra_) {
    if (finestra_->isMinimized()) finestra_->showNormal();
    finestra_->raise();
    finestra_->activateWindow();
  }
  // The About box, or a message box over the window.
  if (QWidget* modale = QApplication::activeModalWidget()) {
    modale->raise();
    modale->activateWindow();
  }
}
