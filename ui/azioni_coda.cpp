/*
 * Turns menu choices and shortcuts into calls on the dialog, and the dialog's state back into
 * enabled and checked marks. Choices go out through triggered; the dialog's two change signals
 * bring in aggiorna(), which reads everything afresh. The dialog holds the modes and the actions
 * merely show them, so nothing here has to be kept in step by hand.
 */
#include "ui/azioni_coda.h"

#include <QAction>
#include <QMenu>

#include "ui/main_dialog.h"

namespace {
// The action belongs to padre, which deletes it. The first key of tasti is the primary shortcut,
// the one a menu shows; an empty list leaves the action without any.
QAction* azione(QObject* padre, const char* nome, const QString& testo, QList<QKeySequence> tasti = {}) {
  auto* a = new QAction(testo, padre);
  a->setObjectName(QString::fromLatin1(nome));
  a->setShortcuts(tasti);
  return a;
}
}  // namespace

AzioniCoda::AzioniCoda(TMainDialog& dialogo) : QObject(&dialogo), dialogo_(dialogo) {
  // Alt with the arrows, as other players go from song to song; the media
  // keys too. Neither reaches the dialog's buttons.
  successiva_ = azione(this, "azioneSuccessiva", tr("Successiva"),
                       {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_MediaNext)});
  precedente_ = azione(this, "azionePrecedente", tr("Precedente"),
                       {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_MediaPrevious)});
  ripetiBrano_ = azione(this, "azioneRipetiBrano", tr("Ripeti brano"), {QKeySequence(Qt::CTRL | Qt::Key_R)});
  ripetiTutto_ =
      azione(this, "azioneRipetiTutto", tr("Ripeti tutto"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)});
  casuale_ = azione(this, "azioneCasuale", tr("Casuale"), {QKeySequence(Qt::CTRL | Qt::Key_M)});
  mostraCoda_ = azione(this, "azioneMostraCoda", tr("Mostra coda"), {QKeySequence(Qt::CTRL | Qt::Key_U)});
  // Being checkable makes triggered carry the new mark: true when just checked, false when
  // cleared.
  for (QAction* a : {ripetiBrano_, ripetiTutto_, casuale_}) a->setCheckable(true);
  for (QAction* a : azioni()) a->setShortcutVisibleInContextMenu(true);

  connect(successiva_, &QAction::triggered, &dialogo, &TMainDialog::Successiva);
  connect(precedente_, &QAction::triggered, &dialogo, &TMainDialog::Precedente);
  // Both repetitions write the dialog's one setting, so choosing one replaces the other; clearing
  // the checked one sends kNo.
  connect(ripetiBrano_, &QAction::triggered, this, [this](bool si) {
    dialogo_.impostaRipetizione(si ? Coda::Ripetizione::kUna : Coda::Ripetizione::kNo);
  });
  connect(ripetiTutto_, &QAction::triggered, this, [this](bool si) {
    dialogo_.impostaRipetizione(si ? Coda::Ripetizione::kTutte : Coda::Ripetizione::kNo);
  });
  connect(casuale_, &QAction::triggered, &dialogo, &TMainDialog::impostaCasuale);
  connect(mostraCoda_, &QAction::triggered, &dialogo, &TMainDialog::MostraCoda);
  connect(&dialogo, &TMainDialog::statoCambiato, this, &AzioniCoda::aggiorna);
  connect(&dialogo, &TMainDialog::canzoneCambiata, this, &AzioniCoda::aggiorna);
  // Sets the first marks without waiting for a signal.
  aggiorna();
}

QList<QAction*> AzioniCoda::azioni() const {
  return {successiva_, precedente_, ripetiBrano_, ripetiTutto_, casuale_, mostraCoda_};
}

void AzioniCoda::riempi(QMenu* menu) const {
  menu->addAction(successiva_);
  menu->addAction(precedente_);
  menu->addSeparator();
  menu->addAction(ripetiBrano_);
  menu->addAction(ripetiTutto_);
  menu->addAction(casuale_);
  menu->addSeparator();
  menu->addAction(mostraCoda_);
}

// setChecked() emits toggled and not triggered, so refreshing the marks sends no command back to
// the dialog. This holds only while the handlers above stay on triggered.
void AzioniCoda::aggiorna() {
  successiva_->setEnabled(dialogo_.puoSuccessiva());
  // While playing, Previous on the first song plays it again.
  precedente_->setEnabled(dialogo_.puoPrecedente() ||
                          (dialogo_.inEsecuzione() && !dialogo_.fermataInCorso() && !dialogo_.coda().vuota()));
  ripetiBrano_->setChecked(dialogo_.ripetizione() == Coda::Ripetizione::kUna);
  ripetiTutto_->setChecked(dialogo_.ripetizione() == Coda::Ripetizione::kTutte);
  casuale_->setChecked(dialogo_.casuale());
}
