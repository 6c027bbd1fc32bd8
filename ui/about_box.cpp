/*
 * Fills the dialog in one pass: the widgets are made as children of the dialog, which deletes
 * them, then nested layouts set the icon beside the texts and the separator and button below. No
 * field is kept, because the click on OK needs only the dialog's own accept().
 */
#include "ui/about_box.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/icona.h"

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("item10"));
  setWindowTitle(QStringLiteral("Fonivar for Windows"));
  setWindowIcon(iconaFonivar());

  auto* icona = new QLabel(this);
  icona->setPixmap(disegnaIcona(48));
  icona->setAccessibleName(QCoreApplication::translate("AboutBox", "Fonivar icon"));
  auto* nome = new QLabel(QStringLiteral("Fonivar for Windows"), this);
  // font() gives a copy, so the label turns bold only when setFont() hands it back.
  QFont grassetto = nome->font();
  grassetto.setBold(true);
  nome->setFont(grassetto);
  auto* crediti = new QLabel(QCoreApplication::translate("AboutBox", "A player for Standard MIDI Files\n"
                                                           "on MIDI outputs and the PC speaker\n"
                                                           "Written by the Fonivar developers"),
                             this);
  // Plain text keeps the line breaks of the credits and stops a translation from being taken for
  // rich text.
  for (QLabel* l : {nome, crediti}) l->setTextFormat(Qt::PlainText);
  auto* separatore = new QFrame(this);
  separatore->setFrameShape(QFrame::HLine);
  separatore->setFrameShadow(QFrame::Sunken);
  auto* ok = new QPushButton(QCoreApplication::translate("AboutBox", "OK"), this);
  ok->setObjectName(QStringLiteral("item1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* testi = new QVBoxLayout;
  testi->addWidget(nome);
  testi->addWidget(crediti);
  auto* alto = new QHBoxLayout;
  alto->addWidget(icona, 0, Qt::AlignTop);
  alto->addSpacing(12);
  alto->addLayout(testi);
  auto* tutto = new QVBoxLayout(this);
  tutto->addLayout(alto);
  tutto->addWidget(separatore);
  tutto->addWidget(ok, 0, Qt::AlignHCenter);
  // The box keeps the size its contents ask for, and the user cannot resize it.
  tutto->setSizeConstraint(QLayout::SetFixedSize);
}
