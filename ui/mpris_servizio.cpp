#include "ui/mpris_servizio.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "ui/main_dialog.h"
#include "ui/mpris_lettore.h"
#include "ui/mpris_radice.h"

MprisServizio::MprisServizio(TMainDialog& dialogo, QDBusConnection bus)
    : bus_(bus),
      radice_(new MprisRadice(&oggetto_, dialogo)),
      lettore_(new MprisLettore(&oggetto_, dialogo, &oggetto_)) {
  inviate_ = lettore_->proprietaVariabili();
  connect(&dialogo, &TMainDialog::statoCambiato, this, &MprisServizio::aggiorna);
  connect(&dialogo, &TMainDialog::canzoneCambiata, this, [this] {
    lettore_->nuovaTraccia();
    aggiorna();
  });
  if (!bus_.isConnected() || !bus_.registerObject(QString::fromLatin1(kPercorso), &oggetto_)) return;
  QString nome = QString::fromLatin1(kNome);
  if (!bus_.registerService(nome)) {
    // Another window has the name: the protocol's name for a further instance.
    nome += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (!bus_.registerService(nome)) {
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

void MprisServizio::aggiorna() {
  const QVariantMap ora = lettore_->proprietaVariabili();
  QVariantMap cambiate;
  for (auto it = ora.cbegin(); it != ora.cend(); ++it)
    if (inviate_.value(it.key()) != it.value()) cambiate.insert(it.key(), it.value());
  inviate_ = ora;
  if (cambiate.isEmpty() || nome_.isEmpty()) return;
  QDBusMessage segnale = QDBusMessage::createSignal(QString::fromLatin1(kPercorso),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("PropertiesChanged"));
  segnale << QStringLiteral("org.mpris.MediaPlayer2.Player") << cambiate << QStringList();
  bus_.send(segnale);
}
