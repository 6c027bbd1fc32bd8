#include "ui/dialog_units.h"

#include <QFontMetrics>

namespace {
// Windows' MulDiv for the non-negative and negative values of a layout:
// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  long long r = (p >= 0 ? p * 2 + c : p * 2 - c) / (2LL * c);
  return static_cast<int>(r);
}
}  // namespace

int UnitaDialogo::x(int unita) const { return mulDiv(unita, baseX, 4); }
int UnitaDialogo::y(int unita) const { return mulDiv(unita, baseY, 8); }

QRect UnitaDialogo::rettangolo(int px, int py, int larghezza, int altezza) const {
  return QRect(x(px), y(py), x(larghezza), y(altezza));
}

UnitaDialogo unitaDaMetriche(int larghezzaAlfabeto, int altezza) {
  // GetDialogBaseUnits' average: the alphabet's width over 26 letters, halved
  // and rounded.
  int media = (larghezzaAlfabeto / 26 + 1) / 2;
  return {media < 1 ? 1 : media, altezza < 1 ? 1 : altezza};
}

UnitaDialogo unitaDelFont(const QFont& font) {
  QFontMetrics fm(font);
  return unitaDaMetriche(fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                         fm.height());
}
