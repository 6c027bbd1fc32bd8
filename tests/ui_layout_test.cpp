// Dialog units and the main dialog's layout: conversions as Windows makes
// them, every item at its rectangle at two font sizes, and no clipped text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <set>

#include "support/ui_dialog.h"
#include "ui/dialog_units.h"
#include "ui/interfaccia_qt.h"
#include "ui/layout.h"

namespace {

TEST(DialogUnits, AverageWidthFromTheAlphabetRounded) {
  struct Case {
    int alphabet, height, baseX, baseY;
  } cases[] = {
      {312, 13, 6, 13},  // 6.0 a letter
      {338, 13, 7, 13},  // 6.5 rounds up
      {337, 16, 6, 16},  // just below 6.5
      {10, 0, 1, 1},     // never zero
  };
  for (const Case& c : cases) {
    UnitaDialogo u = unitaDaMetriche(c.alphabet, c.height);
    EXPECT_EQ(u.baseX, c.baseX) << c.alphabet;
    EXPECT_EQ(u.baseY, c.baseY) << c.height;
  }
}

TEST(DialogUnits, PositionsAndSizesRoundToTheNearestPixel) {
  const UnitaDialogo u{6, 13};
  struct Case {
    int units, x, y;
  } cases[] = {{0, 0, 0}, {1, 2, 2}, {2, 3, 3}, {3, 5, 5}, {4, 6, 7}, {8, 12, 13}, {323, 485, 525}, {-3, -5, -5}};
  for (const Case& c : cases) {
    EXPECT_EQ(u.x(c.units), c.x) << c.units;
    EXPECT_EQ(u.y(c.units), c.y) << c.units;
  }
  // Position and size are converted apart: 3 + 3 units are 5 + 5 pixels, not 9.
  EXPECT_EQ(u.rettangolo(3, 3, 3, 3), QRect(5, 5, 5, 5));
}

// The dialog at a font of the given pixel size.
class DialogLayout : public ::testing::TestWithParam<int> {
 protected:
  QFont font() const {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(GetParam());
    return f;
  }
};

TEST_P(DialogLayout, EveryItemAtItsDialogUnitRectangle) {
  QFont f = font();
  UiDialog ui({"Registratore MIDI"}, &f);
  const UnitaDialogo u = ui.dialog->unita();
  const UnitaDialogo windows = unitaDelFont(f);
  EXPECT_EQ(u.baseY, QFontMetrics(f).height());
  EXPECT_EQ(u.baseY, windows.baseY);
  EXPECT_GE(u.baseX, windows.baseX);  // widened only where texts need it
  EXPECT_EQ(ui.dialog->size(), QSize(u.x(323), u.y(260)));
  std::set<int> seen;
  for (const Elemento& e : elementiDialogo()) {
    if (!e.id) continue;
    seen.insert(e.id);
    QRect want = u.rettangolo(e.x, e.y, e.larghezza, e.altezza);
    QRect got = ui.item(e.id)->geometry();
    if (e.tipo == TipoElemento::Lista) {
      EXPECT_EQ(got.topLeft(), want.topLeft());
      EXPECT_EQ(got.width(), want.width());
      EXPECT_LE(got.height(), want.height());
    } else {
      EXPECT_EQ(got, want) << e.id;
    }
  }
  EXPECT_EQ(seen.size(), 33u - 7u + 64u);  // the table's numbered items and the channel rows
  // A few rectangles written out: Play, channel 16's check box, item 405.
  EXPECT_EQ(ui.item(302)->geometry(), QRect(u.x(140), u.y(238), u.x(41), u.y(16)));
  EXPECT_EQ(ui.item(216)->geometry(), QRect(u.x(175), u.y(210), u.x(143), u.y(10)));
  EXPECT_EQ(ui.item(232)->geometry(), QRect(u.x(149), u.y(211), u.x(9), u.y(7)));
  EXPECT_EQ(ui.item(405)->geometry(), QRect(u.x(3), u.y(3), u.x(316), u.y(8)));
}

TEST_P(DialogLayout, NoTextIsClipped) {
  QFont f = font();
  UiDialog ui({"Registratore MIDI"}, &f);
  QFontMetrics fm(f);
  for (const Elemento& e : elementiDialogo()) {
    if (!e.id || e.id == 405) continue;
    QWidget* w = ui.item(e.id);
    if (e.tipo == TipoElemento::Casella) {
      // The longest caption an instrument gives.
      for (int p = 0; p < 128; ++p) {
        ui.dialog->Interf->SendProgramChange(uint8_t(e.id - 201), uint8_t(p));
        EXPECT_LE(fm.horizontalAdvance(ui.text(e.id)), TMainDialog::spazioTesto(w)) << e.id << " " << p;
      }
    } else if (*e.testo) {
      EXPECT_LE(fm.horizontalAdvance(QString::fromLatin1(e.testo)), TMainDialog::spazioTesto(w)) << e.id;
    }
  }
  // The texts the program writes, at their longest.
  ui.dialog->Interf->SendTempoChange(200000, 499);  // "499) 300": the last entry, a fast tempo
  EXPECT_LE(fm.horizontalAdvance(ui.text(400)), TMainDialog::spazioTesto(ui.item(400)));
  ui.dialog->Interf->SendPanChange(0, 0);
  EXPECT_LE(fm.horizontalAdvance(ui.text(901)), TMainDialog::spazioTesto(ui.item(901)));
  ui.item<QLabel>(406)->setText(QStringLiteral("60:00"));
  EXPECT_LE(fm.horizontalAdvance(ui.text(406)), TMainDialog::spazioTesto(ui.item(406)));
  EXPECT_LE(fm.horizontalAdvance(QStringLiteral("Drag and Drop disabilitato")), TMainDialog::spazioTesto(ui.item(407)));
  EXPECT_LE(fm.horizontalAdvance(QStringLiteral("Stop")), TMainDialog::spazioTesto(ui.item(302)));
}

INSTANTIATE_TEST_SUITE_P(FontPixels, DialogLayout, ::testing::Values(11, 17));

}  // namespace
