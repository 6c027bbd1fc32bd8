/*
 * Mirrors the dialog's queue in a list and hands the user's choices back to the dialog, which
 * keeps the queue and its actions. Activating a row asks the dialog for the song of the same
 * index, and the dialog's signals bring aggiorna, which reads the queue afresh.
 */
#include "ui/finestra_coda.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/azioni_coda.h"
#include "ui/main_dialog.h"

FinestraCoda::FinestraCoda(TMainDialog* dialogo, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogo_(dialogo) {
  setObjectName(QStringLiteral("finestraCoda"));
  setWindowTitle(tr("Coda"));
  lista_ = new QListWidget(this);
  lista_->setObjectName(QStringLiteral("listaCoda"));
  lista_->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(lista_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { dialogo_->SuonaBrano(lista_->row(item)); });

  auto* bottoni = new QHBoxLayout;
  AzioniCoda* azioni = dialogo->azioniCoda();
  for (QAction* a : {azioni->precedente(), azioni->successiva(), azioni->ripetiBrano(), azioni->ripetiTutto(),
                     azioni->casuale()}) {
    auto* b = new QToolButton(this);
    // The button takes its text, icon, enabled and checked state from the action and follows its
    // changes.
    b->setDefaultAction(a);
    b->setObjectName(QStringLiteral("bottone_") + a->objectName());
    bottoni->addWidget(b);
  }
  bottoni->addStretch();
  auto* colonna = new QVBoxLayout(this);
  colonna->addWidget(lista_);
  colonna->addLayout(bottoni);
  // The shortcuts work here too.
  addActions(azioni->azioni());

  connect(dialogo, &TMainDialog::canzoneCambiata, this, &FinestraCoda::aggiorna);
  connect(dialogo, &TMainDialog::statoCambiato, this, &FinestraCoda::aggiorna);
  // With a base of 6 by 13 pixels this gives 200 * 6 / 4 = 300 by 160 * 13 / 8 = 260.
  resize(dialogo->unita().x(200), dialogo->unita().y(160));
  aggiorna();
}

void FinestraCoda::aggiorna() {
  const Coda& coda = dialogo_->coda();
  const std::vector<std::string>& brani = coda.brani();
  // Rows are rebuilt only when the number of songs differs. Three songs replaced by three others
  // reuse the same items, and the loop below rewrites their texts.
  if (lista_->count() != int(brani.size())) {
    lista_->clear();
    for (size_t i = 0; i < brani.size(); ++i) lista_->addItem(QString());
  }
  // With no song loaded, -1 matches no row: nothing is bold and the selection is left alone.
  const int corrente = dialogo_->Caricato ? coda.corrente() : -1;
  for (int i = 0; i < lista_->count(); ++i) {
    QListWidgetItem* item = lista_->item(i);
    const QString percorso = QFile::decodeName(QByteArray::fromStdString(brani[size_t(i)]));
    item->setText(QFileInfo(percorso).fileName());
    item->setToolTip(percorso);
    QFont f = item->font();
    f.setBold(i == corrente);
    item->setFont(f);
  }
  if (corrente >= 0) lista_->setCurrentRow(corrente);
}

void FinestraCoda::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  dialogo_->azioniCoda()->riempi(&menu);
  menu.exec(e->globalPos());
}
