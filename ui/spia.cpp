#include "ui/spia.h"

#include <QPainter>

Spia::Spia(int canale, QWidget* parent) : QWidget(parent), colore_(192, 192, 192) {
  setAccessibleName(QStringLiteral("Channel %1 activity").arg(canale));
  setAccessibleDescription(QStringLiteral("silent"));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Spia::imposta(const QColor& colore, const char* stato) {
  if (colore == colore_) return;
  colore_ = colore;
  setAccessibleDescription(QString::fromLatin1(stato));
  update();
}

void Spia::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colore_);
}
