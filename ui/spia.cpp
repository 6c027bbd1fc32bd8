/*
 * Paints an activity light as one filled rectangle and describes its state to assistive
 * technology. On the classic grey window coloriSpia takes the fixed colours of InterfacciaQt; on
 * others it derives them from the palette, with distinta shifting each tint until contrasto finds
 * it clear of both the window and the silent colour.
 */
#include "ui/spia.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/interfaccia_qt.h"

namespace {
// Over AT-SPI a status bar is what presents changing status; Qt's Indicator
// role has no AT-SPI counterpart and reads as "unknown".
QAccessibleInterface* accessibileSpia(const QString&, QObject* oggetto) {
  if (auto* spia = qobject_cast<Spia*>(oggetto)) return new QAccessibleWidget(spia, QAccessible::StatusBar);
  // Null lets Qt go on to its other accessibility factories.
  return nullptr;
}

const QColor kGrigio(192, 192, 192);

// Relative luminance, 0 for black to 1 for white; the sRGB channels are made linear before they
// are weighted.
double luminanza(const QColor& c) {
  auto lineare = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lineare(c.redF()) + 0.7152 * lineare(c.greenF()) + 0.0722 * lineare(c.blueF());
}

// quota 0 gives da and 1 gives verso: from 255 to 0 at 0.12 is 224.4, rounded to 224.
QColor mescola(const QColor& da, const QColor& verso, double quota) {
  auto m = [quota](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * quota)); };
  return QColor(m(da.red(), verso.red()), m(da.green(), verso.green()), m(da.blue(), verso.blue()));
}

// tinta, moved towards white on a dark window and towards black on a light
// one, by the least step that stands out from both fondi.
QColor distinta(const QColor& tinta, const QColor& fondo, const QColor& spenta) {
  // Near 0.18 black and white contrast equally with fondo: 1.05 / 0.23 and 0.23 / 0.05 are both
  // about 4.6.
  const QColor verso = luminanza(fondo) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  QColor c = tinta;
  // Each step mixes from tinta, not from the last c, so step 5 is a 25% shift. Pure green on white
  // starts at 1.05 / 0.7652, about 1.4, and is darkened; step 20 ends at plain black or white.
  for (int passo = 1; passo <= 20 && std::min(contrasto(c, fondo), contrasto(c, spenta)) < 3.5; ++passo)
    c = mescola(tinta, verso, passo / 20.0);
  return c;
}
}  // namespace

double contrasto(const QColor& a, const QColor& b) {
  const double la = luminanza(a), lb = luminanza(b);
  // The larger goes on top, so the order of a and b does not matter; black on white gives 1.05 /
  // 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ColoriSpia::di(Luce l) const {
  switch (l) {
    case Luce::Nota:
      return nota;
    case Luce::Bend:
      return bend;
    case Luce::Muta:
      return muta;
    case Luce::Spenta:
      break;
  }
  return spenta;
}

ColoriSpia coloriSpia(const QPalette& tavolozza) {
  const QColor fondo = tavolozza.color(QPalette::Window);
  if (fondo == kGrigio)
    return {InterfacciaQt::PennelloSpento, InterfacciaQt::PennelloNota, InterfacciaQt::PennelloBend,
            InterfacciaQt::PennelloMuto};
  // Silent: a well a little apart from the window, towards its text.
  const QColor spenta = mescola(fondo, tavolozza.color(QPalette::WindowText), 0.12);
  return {spenta, distinta(QColor(0, 0, 255), fondo, spenta), distinta(QColor(0, 255, 0), fondo, spenta),
          distinta(QColor(255, 0, 0), fondo, spenta)};
}

Spia::Spia(int canale, QWidget* parent) : QWidget(parent) {
  // A static local, so the factory is installed once, however many lights are built.
  static const bool installata = (QAccessible::installFactory(&accessibileSpia), true);
  (void)installata;
  setAccessibleName(tr("Channel %1 activity").arg(canale));
  setAccessibleDescription(tr("silent"));
  // Qt skips erasing the background, which holds only while paintEvent fills the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Spia::imposta(Luce luce) {
  if (luce == luce_) return;
  luce_ = luce;
  switch (luce) {
    case Luce::Spenta:
      setAccessibleDescription(tr("silent"));
      break;
    case Luce::Nota:
      setAccessibleDescription(tr("sounding"));
      break;
    case Luce::Bend:
      setAccessibleDescription(tr("pitch bend"));
      break;
    case Luce::Muta:
      setAccessibleDescription(tr("muted note"));
      break;
  }
  update();
}

void Spia::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colore());
}
