/*
 * Shortens the text only while painting, from the contents width of that moment; the tooltip is
 * worked out again on each resize and each text set through imposta.
 */
#include "ui/etichetta_elisa.h"

#include <QPainter>
#include <QStyle>

EtichettaElisa::EtichettaElisa(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void EtichettaElisa::imposta(const QString& testo) {
  setText(testo);
  aggiornaSuggerimento();
}

void EtichettaElisa::aggiornaSuggerimento() {
  // A text exactly as wide as the contents still fits and gets no tooltip.
  const bool entra = fontMetrics().horizontalAdvance(text()) <= contentsRect().width();
  setToolTip(entra ? QString() : text());
}

void EtichettaElisa::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  aggiornaSuggerimento();
}

void EtichettaElisa::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = contentsRect();
  const QString mostrato = fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width());
  style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), mostrato, foregroundRole());
}
