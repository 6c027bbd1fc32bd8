#pragma once
// Dialog units as Windows computes them: one horizontal unit is a quarter of
// the font's average character width, one vertical unit an eighth of its
// character height.
#include <QFont>
#include <QRect>

struct UnitaDialogo {
  int baseX;  // average character width in pixels (4 horizontal units)
  int baseY;  // character height in pixels (8 vertical units)

  int x(int unita) const;
  int y(int unita) const;
  // A template rectangle in dialog units as the dialog manager places it:
  // position and size converted separately, each rounded to the nearest pixel.
  QRect rettangolo(int x, int y, int larghezza, int altezza) const;
};

// The units of a font whose 52 letters "A".."Z", "a".."z" measure
// larghezzaAlfabeto pixels together and whose lines are altezza pixels high.
UnitaDialogo unitaDaMetriche(int larghezzaAlfabeto, int altezza);
UnitaDialogo unitaDelFont(const QFont& font);

// The units of the font the original layout was drawn with (8-point MS Sans
// Serif at 96 dpi); pixel sizes of that layout scale by the ratio to these.
constexpr UnitaDialogo kUnitaOriginali{6, 13};
