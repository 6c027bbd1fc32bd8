// The window's display bridge: what each report of the song and the players
// shows in the dialog.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>

#include "support/tavolozze.h"
#include "support/ui_dialog.h"
#include "ui/colori.h"
#include "ui/interfaccia_qt.h"
#include "ui/spia.h"

namespace {

TEST(BridgeInstrument, LabelsByProgramAndChannel) {
  UiDialog ui;
  InterfacciaQt& b = *ui.dialog->Interf;
  struct Case {
    uint8_t channel, program;
    int item;
    const char* label;
  } cases[] = {
      {0, 0, 201, "0 Acoustic Grand Piano"},  // the most common program has its name too
      {15, 127, 216, "127 Gunshot"},
      {9, 1, 210, "1 Bright Acoustic Piano"},  // channel 10 is like any other
      {2, 81, 203, "81 Synth Lead 2 Sawtooth Wave Lead"},
      {4, 200, 205, "200 "},  // a damaged file: no name from outside the table
  };
  for (const Case& c : cases) {
    b.SendProgramChange(c.channel, c.program);
    EXPECT_EQ(ui.text(c.item), c.label) << int(c.program);
  }
}

TEST(BridgeTempo, BeatsPerMinuteByEntry) {
  struct Case {
    int32_t tempo;
    int index;
    const char* label;
  } cases[] = {{500000, 0, "0) 120"}, {400000, 3, "3) 150"}, {0, 2, "2) 0"}, {60000001, 1, "1) 0"}};
  UiDialog ui;
  for (const Case& c : cases) {
    ui.dialog->Interf->SendTempoChange(c.tempo, c.index);
    EXPECT_EQ(ui.text(400), c.label) << c.tempo;
  }
}

TEST(BridgePanVolume, ValuesPerChannel) {
  UiDialog ui;
  InterfacciaQt& b = *ui.dialog->Interf;
  b.SendPanChange(0, 64);
  b.SendPanChange(1, 0);
  b.SendPanChange(15, 127);
  b.SendVolChange(2, 110);
  b.SendVolChange(3, 0);
  EXPECT_EQ(ui.text(901), "0");
  EXPECT_EQ(ui.text(902), "-64");
  EXPECT_EQ(ui.text(916), "63");
  EXPECT_EQ(ui.text(703), "110");
  EXPECT_EQ(ui.text(704), "0");
}

TEST(BridgeTexts, NewestBelowPreviousAbove) {
  UiDialog ui;
  InterfacciaQt& b = *ui.dialog->Interf;
  b.SendTesto("A");
  b.SendTesto("B");
  b.SendTesto("C");
  EXPECT_EQ(ui.text(409), "B");
  EXPECT_EQ(ui.text(410), "C");
  b.SendTesto("");
  EXPECT_EQ(ui.text(409), "C");
  EXPECT_EQ(ui.text(410), "");
  b.SendTesto("");
  EXPECT_EQ(ui.text(409), "");
  EXPECT_EQ(ui.text(410), "");
}

TEST(BridgeTexts, LongTextWholeBelowCutTo79CharactersAbove) {
  UiDialog ui;
  InterfacciaQt& b = *ui.dialog->Interf;
  std::string lungo;
  for (int i = 0; i < 100; ++i) lungo += char('a' + i % 26);
  b.SendTesto(lungo.c_str());
  EXPECT_EQ(ui.text(410).toStdString(), lungo);
  b.SendTesto("x");
  EXPECT_EQ(ui.text(409).toStdString(), lungo.substr(0, 79));
  // Characters, not bytes: 80 two-byte letters keep 79 whole letters.
  std::string accenti;
  for (int i = 0; i < 80; ++i) accenti += "\xC3\xA8";
  b.SendTesto(accenti.c_str());
  b.SendTesto("y");
  EXPECT_EQ(ui.text(409), QString(79, QChar(0xE8)));
}

TEST(BridgeTexts, EncodingsControlsAndMarkupShownLiterally) {
  UiDialog ui;
  InterfacciaQt& b = *ui.dialog->Interf;
  struct Case {
    const char* bytes;
    QString shown;
  } cases[] = {
      {"perch\xC3\xA9", QStringLiteral("perch\u00E9")},     // UTF-8
      {"perch\xE9 \x80", QStringLiteral("perch\u00E9 \u20AC")},  // Windows-1252
      {"a\rb\nc\td", QStringLiteral("a b c d")},
      {"<img src=x.png>", QStringLiteral("<img src=x.png>")},
      {"<a href=\"http://x\">y</a>", QStringLiteral("<a href=\"http://x\">y</a>")},
  };
  auto* lower = ui.item<QLabel>(410);
  for (const Case& c : cases) {
    b.SendTesto(c.bytes);
    EXPECT_EQ(lower->text(), c.shown) << c.bytes;
    EXPECT_EQ(lower->textFormat(), Qt::PlainText);
  }
  b.SendInfo("<b>caf\xE9</b>");
  EXPECT_EQ(ui.text(405), QStringLiteral("<b>caf\u00E9</b>"));
  EXPECT_EQ(ui.item<QLabel>(405)->textFormat(), Qt::PlainText);
}

// Counts the paint events a widget receives.
struct Paints : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

TEST(BridgeInfo, ShownAtOnceWithoutWaitingForTheEventLoop) {
  UiDialog ui;
  QApplication::processEvents();
  Paints paints;
  ui.item(405)->installEventFilter(&paints);
  ui.dialog->Interf->SendInfo("Loading wav 1");  // loading does not pump
  EXPECT_GE(paints.count, 1);
  EXPECT_EQ(ui.text(405), "Loading wav 1");
}

TEST(BridgeIndicators, ColoursOfNotesBendsAndMutedNotes) {
  UiDialog ui;
  InterfacciaQt& b = *ui.dialog->Interf;
  auto colour = [&](int c) { return b.spia(c)->colore(); };
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(colour(c), QColor(192, 192, 192));
  b.SendNoteOn(0, 60, 100, 1);
  EXPECT_EQ(colour(1), QColor(0, 0, 255));
  b.SendNoteOn(1, 60, 100, 0);
  EXPECT_EQ(colour(2), QColor(255, 0, 0));
  b.SendPitchBend(2, 0, 0);
  EXPECT_EQ(colour(3), QColor(0, 255, 0));
  b.SendNoteOff(0, 0, 0);
  EXPECT_EQ(colour(1), QColor(192, 192, 192));
  EXPECT_EQ(colour(3), QColor(0, 255, 0));  // green until the next note event
  b.SendNoteOn(2, 60, 1, 1);
  EXPECT_EQ(colour(3), QColor(0, 0, 255));
  EXPECT_EQ(b.spia(2)->accessibleDescription(), "muted note");
}

// On every palette but the grey dialog's (which keeps the bridge's own
// brushes), each lit colour stands out from the window and from the silent
// square by at least 3 to 1, keeps its hue, and differs from the others.
TEST(BridgeIndicatorColours, LegibleOnLightAndDarkPalettes) {
  const ColoriSpia grigi = coloriSpia(tavolozzaGrigia());
  EXPECT_EQ(grigi.nota, InterfacciaQt::PennelloNota);
  EXPECT_EQ(grigi.spenta, InterfacciaQt::PennelloSpento);
  EXPECT_EQ(grigi.bend, InterfacciaQt::PennelloBend);
  EXPECT_EQ(grigi.muta, InterfacciaQt::PennelloMuto);
  struct Case {
    const char* name;
    QPalette palette;
  } cases[] = {{"Qt light", QPalette(QColor(239, 239, 239))}, {"Breeze", breeze()},
               {"Breeze Dark", breezeScuro()},                {"dark", tavolozzaScura()},
               {"black", QPalette(QColor(0, 0, 0))},          {"white", QPalette(QColor(255, 255, 255))},
               {"mid grey", QPalette(QColor(118, 118, 118))}};
  for (const Case& c : cases) {
    const ColoriSpia k = coloriSpia(c.palette);
    const QColor window = c.palette.color(QPalette::Window);
    EXPECT_NE(k.spenta, window) << c.name;  // the silent square's place shows
    EXPECT_LT(rapportoContrasto(k.spenta, window), 1.6) << c.name;  // and stays quiet
    struct Lit {
      const char* what;
      QColor colour;
      int hue;  // 0 red, 1 green, 2 blue: the channel that leads
    } lit[] = {{"note", k.nota, 2}, {"bend", k.bend, 1}, {"muted", k.muta, 0}};
    for (const Lit& l : lit) {
      EXPECT_GE(rapportoContrasto(l.colour, window), 3.0) << c.name << " " << l.what;
      EXPECT_GE(rapportoContrasto(l.colour, k.spenta), 3.0) << c.name << " " << l.what;
      const int rgb[] = {l.colour.red(), l.colour.green(), l.colour.blue()};
      for (int other = 0; other < 3; ++other) {
        if (other == l.hue) continue;
        EXPECT_GT(rgb[l.hue], rgb[other]) << c.name << " " << l.what;
      }
    }
  }
}

// A square paints with its palette's colours, so it follows the window's
// palette when the desktop changes it.
TEST(BridgeIndicatorColours, FollowThePaletteOfTheWindow) {
  UiDialog ui;
  InterfacciaQt& b = *ui.dialog->Interf;
  b.SendNoteOn(0, 60, 100, 1);
  b.SendPitchBend(1, 0, 0);
  EXPECT_EQ(b.spia(1)->colore(), InterfacciaQt::PennelloNota);
  ui.dialog->setPalette(tavolozzaScura());
  EXPECT_EQ(b.spia(1)->colore(), coloriSpia(tavolozzaScura()).nota);
  EXPECT_EQ(b.spia(2)->colore(), coloriSpia(tavolozzaScura()).bend);
  EXPECT_EQ(b.spia(3)->colore(), coloriSpia(tavolozzaScura()).spenta);
  EXPECT_NE(coloriSpia(tavolozzaScura()).nota, InterfacciaQt::PennelloNota);
  // What is painted is that colour.
  const QImage shot = b.spia(1)->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), coloriSpia(tavolozzaScura()).nota);
}

// At two font sizes: each square sits left of its check box, scaled from
// the original's 20 and 2 pixels, and never covers the channel's Solo button.
class BridgeIndicatorPlace : public ::testing::TestWithParam<int> {};

TEST_P(BridgeIndicatorPlace, BesideTheCheckBoxClearOfTheSoloButton) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(GetParam());
  UiDialog ui({"Registratore MIDI"}, &font);
  const UnitaDialogo u = ui.dialog->unita();
  for (int c = 1; c <= 16; ++c) {
    const QRect spia = ui.dialog->Interf->spia(c)->geometry();
    const QRect check = ui.item(200 + c)->geometry();
    const QRect solo = ui.item(216 + c)->geometry();
    EXPECT_EQ(spia.left(), check.left() - (20 * u.baseX + 3) / 6) << c;
    EXPECT_EQ(spia.top(), check.top() + (2 * u.baseY + 6) / 13) << c;
    EXPECT_EQ(spia.left(), ui.dialog->Interf->SpiaX[c]);
    EXPECT_FALSE(spia.intersects(solo)) << c;
    EXPECT_FALSE(spia.intersects(check)) << c;
    EXPECT_GE(spia.width(), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(FontPixels, BridgeIndicatorPlace, ::testing::Values(8, 11, 20));

TEST(BridgeElapsed, MinutesAndTwoDigitSeconds) {
  struct Case {
    int seconds;
    const char* text;
  } cases[] = {{0, "0:00"}, {9, "0:09"}, {75, "1:15"}, {605, "10:05"}, {3600, "60:00"}, {32767, "546:07"}, {-5, "0:00"}};
  for (const Case& c : cases) EXPECT_EQ(testoSecondi(c.seconds), c.text) << c.seconds;
}

TEST(BridgeAccessibility, ButtonsWithoutCaptionIndicatorsAndLabelsAreNamed) {
  UiDialog ui;
  auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  auto description = [](QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
  };
  QAccessibleInterface* solo = QAccessible::queryAccessibleInterface(ui.item(219));
  EXPECT_EQ(solo->role(), QAccessible::Button);
  EXPECT_EQ(name(ui.item(219)), "Solo 3");
  EXPECT_EQ(name(ui.dialog->Interf->spia(3)), "Channel 3 activity");
  // A status bar: AT-SPI has no role for Qt's Indicator and reads it as unknown.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(ui.dialog->Interf->spia(3))->role(), QAccessible::StatusBar);
  ui.dialog->Interf->SendVolChange(2, 99);
  EXPECT_EQ(name(ui.item(703)), "99");
  EXPECT_EQ(description(ui.item(703)), "Volume, channel 3");
  EXPECT_EQ(description(ui.item(903)), "Pan, channel 3");
  QAccessibleInterface* check = QAccessible::queryAccessibleInterface(ui.item(203));
  EXPECT_EQ(check->role(), QAccessible::CheckBox);
  EXPECT_FALSE(check->state().checked);
  EXPECT_EQ(name(ui.item(302)), "Play");
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(ui.item(302))->state().disabled);
  EXPECT_EQ(name(ui.dialog), "Player");
}

// The check box's name says its channel and follows its caption, which
// stays the instrument alone.
TEST(BridgeAccessibility, CheckBoxNamesFollowTheInstrument) {
  UiDialog ui;
  InterfacciaQt& b = *ui.dialog->Interf;
  auto name = [&](int c) { return QAccessible::queryAccessibleInterface(ui.item(200 + c))->text(QAccessible::Name); };
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(name(c), QStringLiteral("Channel %1").arg(c));
  struct Case {
    uint8_t channel, program;
    const char* name;
  } cases[] = {
      {0, 73, "Channel 1, 73 Flute"},
      {0, 0, "Channel 1, 0 Acoustic Grand Piano"},  // a second change renames
      {9, 1, "Channel 10, 1 Bright Acoustic Piano"},
      {15, 200, "Channel 16, 200 "},
  };
  for (const Case& c : cases) {
    b.SendProgramChange(c.channel, c.program);
    EXPECT_EQ(name(c.channel + 1), c.name) << int(c.program);
    EXPECT_EQ(ui.text(201 + c.channel), etichettaStrumento(c.program));
  }
  ui.dialog->CancellaSchermo();
  EXPECT_EQ(name(1), "Channel 1");
  EXPECT_EQ(name(10), "Channel 10");
}

}  // namespace
