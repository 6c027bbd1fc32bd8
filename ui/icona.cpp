/*
 * Paints the icon from shapes laid out on a 64 by 64 grid and scaled to the side asked for, so one
 * set of coordinates serves each size that iconaFonivar gathers.
 */
#include "ui/icona.h"

#include <QPainter>
#include <QPainterPath>

QPixmap disegnaIcona(int lato) {
  QPixmap pm(lato, lato);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(lato / 64.0, lato / 64.0);
  // Tile.
  QLinearGradient sfondo(0, 0, 0, 64);
  sfondo.setColorAt(0, QColor(40, 90, 200));
  sfondo.setColorAt(1, QColor(15, 40, 120));
  p.setPen(QPen(QColor(10, 25, 80), 2));
  p.setBrush(sfondo);
  p.drawRoundedRect(QRectF(3, 3, 58, 58), 10, 10);
  // Two note heads joined by a beam.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.save();
  // Moving the origin to the head's centre first makes the tilt turn about that centre.
  p.translate(17, 45);
  p.rotate(-20);
  p.drawEllipse(QRectF(-7, -5, 14, 10));
  p.restore();
  p.save();
  p.translate(37, 40);
  p.rotate(-20);
  p.drawEllipse(QRectF(-7, -5, 14, 10));
  p.restore();
  p.drawRect(QRectF(21.5, 18, 3.5, 26));
  p.drawRect(QRectF(41.5, 13, 3.5, 26));
  QPainterPath trave;
  trave.moveTo(21.5, 18);
  trave.lineTo(45, 13);
  trave.lineTo(45, 20);
  trave.lineTo(21.5, 25);
  trave.closeSubpath();
  p.drawPath(trave);
  // Sound wave.
  p.setPen(QPen(QColor(255, 210, 60), 3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree: the arc runs from -60 through 0 to 60, bulging right.
  p.drawArc(QRectF(44, 22, 12, 18), -60 * 16, 120 * 16);
  return pm;
}

QIcon iconaFonivar() {
  QIcon icona;
  for (int lato : {16, 22, 32, 48, 64, 128}) icona.addPixmap(disegnaIcona(lato));
  return icona;
}
