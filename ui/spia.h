#pragma once
// A channel's note indicator: a small square that keeps its light. Its
// colours follow the palette, so that it stays legible on light and dark
// windows alike.
#include <QColor>
#include <QPalette>
#include <QWidget>
#include <cstdint>

// What a square shows: nothing, a sounding note, a pitch bend, a note on a
// muted channel.
enum class Luce : uint8_t { Spenta, Nota, Bend, Muta };

// The four colours of the squares on a palette.
struct ColoriSpia {
  QColor spenta, nota, bend, muta;
  QColor di(Luce l) const;
};

// On the grey dialog (window 192, 192, 192) the bridge's own brushes: light
// blue, grey, light green and light red. On any other window, shades of the
// same hues, moved towards white or black until they stand out by 3.5 to 1
// (3 at the least) from the window and from the silent square, which is a
// shade of the window itself.
ColoriSpia coloriSpia(const QPalette& tavolozza);
// The contrast ratio of two colours by their relative luminance, from 1
// (the same) to 21 (black on white).
double contrasto(const QColor& a, const QColor& b);

class Spia : public QWidget {
  Q_OBJECT

 public:
  Spia(int canale, QWidget* parent);
  // Sets the light; repaints, and tells assistive technologies, only when it
  // changes.
  void imposta(Luce luce);
  Luce luce() const { return luce_; }
  // The colour painted now, on the square's palette.
  QColor colore() const { return coloriSpia(palette()).di(luce_); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Luce luce_ = Luce::Spenta;
};
