#include "ui/spia.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace {
// Assistive technologies see the square as an indicator, not a blank pane.
QAccessibleInterface* accessibileSpia(const QString&, QObject* oggetto) {
  if (auto* spia = qobject_cast<Spia*>(oggetto)) return new QAccessibleWidget(spia, QAccessible::Indicator);
  return nullptr;
}
}  // namespace

Spia::Spia(int canale, QWidget* parent) : QWidget(parent), colore_(192, 192, 192) {
  static const bool installata = (QAccessible::installFactory(&accessibileSpia), true);
  (void)installata;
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
