// Dialog units and the main dialog's layout: conversions as Windows makes
// them, every item at its rectangle and apart from the others at several font
// sizes and font DPIs, and no clipped text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <set>

#include "support/test_files.h"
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

// Every numbered item at its dialog-unit rectangle (the closed output list
// within the room its template leaves it), and no two visible items
// overlapping unless their template rectangles do. where names the font in
// the messages.
void controllaRettangoli(const UiDialog& ui, const std::string& where) {
  const UnitaDialogo u = ui.dialog->unita();
  EXPECT_EQ(ui.dialog->size(), QSize(u.x(323), u.y(260))) << where;
  struct Posto {
    const Elemento* e;
    QRect unita;  // the template rectangle, closed for the list
    QRect pixel;
  };
  std::vector<Posto> posti;
  std::set<int> seen;
  for (const Elemento& e : elementiDialogo()) {
    if (!e.id) continue;
    seen.insert(e.id);
    const int altezza = e.tipo == TipoElemento::Lista ? altezzaChiusa(e) : e.altezza;
    QRect want = u.rettangolo(e.x, e.y, e.larghezza, altezza);
    QRect got = ui.item(e.id)->geometry();
    if (e.tipo == TipoElemento::Lista) {
      EXPECT_EQ(got.topLeft(), want.topLeft()) << where;
      EXPECT_EQ(got.width(), want.width()) << where;
      EXPECT_LE(got.height(), want.height())
          << where << ": the closed list reaches " << got.bottom() - want.bottom() << " px below its rectangle";
    } else {
      EXPECT_EQ(got, want) << where << ", item " << e.id;
    }
    if (ui.item(e.id)->isVisibleTo(ui.dialog)) posti.push_back({&e, QRect(e.x, e.y, e.larghezza, altezza), got});
  }
  EXPECT_EQ(seen.size(), 33u - 7u + 64u) << where;  // the table's numbered items and the channel rows
  for (size_t i = 0; i < posti.size(); ++i) {
    for (size_t j = i + 1; j < posti.size(); ++j) {
      if (posti[i].unita.intersects(posti[j].unita)) continue;
      const QRect comune = posti[i].pixel.intersected(posti[j].pixel);
      EXPECT_TRUE(comune.isEmpty()) << where << ": items " << posti[i].e->id << " and " << posti[j].e->id
                                    << " overlap by " << comune.width() << " x " << comune.height() << " px";
    }
  }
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
  controllaRettangoli(ui, std::to_string(GetParam()) + " px");
  // A few rectangles written out: Play, channel 16's check box, item 405.
  EXPECT_EQ(ui.item(302)->geometry(), QRect(u.x(140), u.y(238), u.x(41), u.y(16)));
  EXPECT_EQ(ui.item(216)->geometry(), QRect(u.x(175), u.y(210), u.x(143), u.y(10)));
  EXPECT_EQ(ui.item(232)->geometry(), QRect(u.x(149), u.y(211), u.x(9), u.y(7)));
  EXPECT_EQ(ui.item(405)->geometry(), QRect(u.x(3), u.y(3), u.x(316), u.y(8)));
}

// The dialog at the application's own font, at the font DPI this process
// runs with (QT_FONT_DPI); DialogLayoutAtFontDpi runs it at several.
TEST(DialogLayoutHere, EveryItemAtItsDialogUnitRectangle) {
  UiDialog ui({"Registratore MIDI"});
  const int dpi = ui.dialog->logicalDpiY();
  if (qEnvironmentVariableIsSet("QT_FONT_DPI")) {
    EXPECT_EQ(dpi, qEnvironmentVariableIntValue("QT_FONT_DPI"));
  }
  controllaRettangoli(ui, "font DPI " + std::to_string(dpi));
}

class DialogLayoutAtFontDpi : public ::testing::TestWithParam<int> {};

// Qt scales the whole window for font DPIs above 96 unless told not to;
// unscaled, the fonts grow against the style's fixed margins.
TEST_P(DialogLayoutAtFontDpi, EveryItemAtItsDialogUnitRectangle) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string out;
  const int status = runCommand("QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=" +
                                    std::to_string(GetParam()) + " '" + self +
                                    "' --gtest_filter=DialogLayoutHere.* 2>&1",
                                &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Dpi, DialogLayoutAtFontDpi, ::testing::Values(72, 96, 120, 144));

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

INSTANTIATE_TEST_SUITE_P(FontPixels, DialogLayout, ::testing::Values(9, 11, 13, 17, 24));

}  // namespace
