/*
 * Registers the dialog's object on the bus and keeps its clients informed. A state change, a new
 * song or a modal block leads through aggiorna to invia, which compares the adaptors' current
 * properties with the last map kept and signals the differences. An empty nome_ marks a service
 * that is not on the bus. RispostaDifferita keeps a copy of the call, so an adaptor can answer it
 * after its slot has returned.
 */
#include "ui/mpris_servizio.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEvent>

#include "ui/main_dialog.h"
#include "ui/mpris_lettore.h"
#include "ui/mpris_radice.h"

RispostaDifferita::RispostaDifferita(QDBusContext* contesto) {
  if (!contesto || !contesto->calledFromDBus()) return;
  // Stops Qt from replying by itself when the slot returns; otherwise the caller would get a
  // success before the command had been checked.
  contesto->setDelayedReply(true);
  bus_ = contesto->connection();
  chiamata_ = contesto->message();
  daBus_ = true;
}

void RispostaDifferita::accetta() const {
  if (daBus_) bus_.send(chiamata_.createReply());
}

void RispostaDifferita::rifiuta(QDBusError::ErrorType tipo, const QString& testo) const {
  if (daBus_) bus_.send(chiamata_.createErrorReply(tipo, testo));
}

MprisServizio::MprisServizio(TMainDialog& dialogo, QDBusConnection bus)
    : bus_(bus),
      radice_(new MprisRadice(&oggetto_, dialogo, &oggetto_)),
      lettore_(new MprisLettore(&oggetto_, dialogo, &oggetto_)) {
  // The starting point for invia: the first signal carries only what has changed since
  // construction.
  inviate_ = lettore_->proprietaVariabili();
  inviateRadice_ = radice_->proprietaVariabili();
  // A modal window blocks the frame, and the frame passes that on to the dialog.
  dialogo.installEventFilter(this);
  connect(&dialogo, &TMainDialog::statoCambiato, this, &MprisServizio::aggiorna);
  connect(&dialogo, &TMainDialog::canzoneCambiata, this, [this] {
    // Counted before aggiorna, so the properties it reads already belong to the new track.
    lettore_->nuovaTraccia();
    aggiorna();
  });
  if (!bus_.isConnected() || !bus_.registerObject(QString::fromLatin1(kPercorso), &oggetto_)) return;
  QString nome = QString::fromLatin1(kNome);
  if (!bus_.registerService(nome)) {
    // Another window has the name: the protocol's name for a further instance.
    nome += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (!bus_.registerService(nome)) {
      // With both names refused the object is withdrawn, and nome_ stays empty, which keeps invia
      // and the destructor off the bus.
      bus_.unregisterObject(QString::fromLatin1(kPercorso));
      return;
    }
  }
  nome_ = nome;
}

MprisServizio::~MprisServizio() {
  if (nome_.isEmpty()) return;
  bus_.unregisterService(nome_);
  bus_.unregisterObject(QString::fromLatin1(kPercorso));
}

bool MprisServizio::eventFilter(QObject* oggetto, QEvent* evento) {
  if (evento->type() == QEvent::WindowBlocked || evento->type() == QEvent::WindowUnblocked) aggiorna();
  // The event is only observed: the base returns false, so the dialog still receives it.
  return QObject::eventFilter(oggetto, evento);
}

void MprisServizio::aggiorna() {
  invia(QStringLiteral("org.mpris.MediaPlayer2.Player"), lettore_->proprietaVariabili(), inviate_);
  invia(QStringLiteral("org.mpris.MediaPlayer2"), radice_->proprietaVariabili(), inviateRadice_);
}

void MprisServizio::invia(const QString& interfaccia, const QVariantMap& ora, QVariantMap& inviate) {
  QVariantMap cambiate;
  for (auto it = ora.cbegin(); it != ora.cend(); ++it)
    if (inviate.value(it.key()) != it.value()) cambiate.insert(it.key(), it.value());
  inviate = ora;
  if (cambiate.isEmpty() || nome_.isEmpty()) return;
  QDBusMessage segnale = QDBusMessage::createSignal(QString::fromLatin1(kPercorso),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("PropertiesChanged"));
  // The last argument lists properties invalidated without a value; it is empty because cambiate
  // carries the new values.
  segnale << interfaccia << cambiate << QStringList();
  bus_.send(segnale);
}
