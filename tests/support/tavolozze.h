#pragma once
// Desktop palettes for the colour tests, and the contrast ratio they are
// judged by.
#include <QColor>
#include <QPalette>
#include <algorithm>
#include <cmath>

// The contrast ratio of two colours by their relative luminance (sRGB), from
// 1 to 21, computed here apart from the code under test.
inline double rapportoContrasto(const QColor& a, const QColor& b) {
  auto luminanza = [](const QColor& c) {
    auto lineare = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
    return 0.2126 * lineare(c.redF()) + 0.7152 * lineare(c.greenF()) + 0.0722 * lineare(c.blueF());
  };
  const double la = luminanza(a), lb = luminanza(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A desktop palette as KDE's theme gives Qt one from kdeglobals: window,
// text, fields, buttons and selection.
inline QPalette kde(QColor finestra, QColor testo, QColor campo, QColor pulsante, QColor selezione) {
  QPalette p(pulsante, finestra);
  p.setColor(QPalette::WindowText, testo);
  p.setColor(QPalette::ButtonText, testo);
  p.setColor(QPalette::Text, testo);
  p.setColor(QPalette::Base, campo);
  p.setColor(QPalette::Highlight, selezione);
  return p;
}
inline QPalette breeze() { return kde({239, 240, 241}, {35, 38, 41}, {252, 252, 252}, {239, 240, 241}, {61, 174, 233}); }
inline QPalette breezeScuro() { return kde({49, 54, 59}, {239, 240, 241}, {35, 38, 41}, {49, 54, 59}, {61, 174, 233}); }

