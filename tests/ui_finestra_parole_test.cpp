// The lyrics window on the simulated machine: opened from the dialog, the
// words laid out under their title, and the syllable highlighted as the
// performance sings it, through seeks, stops and new songs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>

#include "support/test_files.h"
#include "support/ui_dialog.h"
#include "ui/finestra_parole.h"

namespace {

// 120 beats per minute at 96 ticks a beat: a tick is 1/192 s.
constexpr uint32_t kTicksPerSecond = 192;

// The tick paired with the event goes to timedTrack, so none is written here. The length is
// counted in bytes and coded as a variable-length quantity: meta(0x01, "s1 ") gives FF 01 03 73 31
// 20.
Bytes meta(uint8_t tipo, const std::string& testo) {
  Bytes b{0xFF, tipo};
  Bytes n = vlq(uint32_t(testo.size()));
  b.insert(b.end(), n.begin(), n.end());
  b.insert(b.end(), testo.begin(), testo.end());
  return b;
}

// seconds long, a note each quarter second on channel 1, and a words track
// with syllable "sN " at each second N, a new line every fourth second.
Bytes karaoke(int seconds) {
  std::vector<Timed> note;
  for (uint32_t t = 0; t < uint32_t(seconds) * kTicksPerSecond; t += kTicksPerSecond / 4) {
    note.push_back({t, {0x90, 60, 100}});
    note.push_back({t + kTicksPerSecond / 8, {0x80, 60, 0}});
  }
  // The "@T" and "@I" texts share tick 0 with syllable s0, but the window shows them as title and
  // information, not among the words.
  std::vector<Timed> parole = {{0, meta(0x03, "Words")}, {0, meta(0x01, "@TCanzone di prova")},
                               {0, meta(0x01, "@IFonivar")}};
  // The slash opens a new line. Second 4 gives "/s4 ", while second 0 gets none, as the first line
  // needs no break before it.
  for (int s = 0; s < seconds; ++s)
    parole.push_back({uint32_t(s) * kTicksPerSecond, meta(0x01, (s % 4 == 0 && s ? "/s" : "s") + std::to_string(s) + " ")});
  // The tempo stands alone in the first track: 07 A1 20 is 500000 microseconds a beat, which makes
  // 192 ticks a second.
  return smf(1, 96, {cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, timedTrack({})}), timedTrack(note),
                     timedTrack(parole)});
}

// Null until the window is first opened. Afterwards the dialog keeps it as a child, even while
// closed.
FinestraParole* finestra(const UiDialog& ui) { return ui.dialog->findChild<FinestraParole*>(); }

// The action runs when the simulated clock reaches ms, during the performance, so it must be
// scheduled before the click that starts playing. What it captures by reference must live until
// then.
void at(UiDialog& ui, uint32_t ms, std::function<void()> action) { ui.sim.time.at(ms, std::move(action)); }

TEST(FinestraParole, CtrlLOpensAWindowOfItsOwnThatShowsTheSongLoaded) {
  UiDialog ui;
  EXPECT_EQ(finestra(ui), nullptr);
  QTest::keyClick(ui.dialog, Qt::Key_L, Qt::ControlModifier);
  FinestraParole* f = finestra(ui);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isWindow());
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(ui.dialog->isVisible());
  EXPECT_TRUE(f->vista()->toPlainText().isEmpty());

  // Opened before the song, it lays the song out when it loads.
  ui.dialog->FileOpen(writeTempFile("parole_finestra.mid", karaoke(9)).c_str());
  EXPECT_EQ(f->titolo()->text(), QStringLiteral("Canzone di prova"));
  EXPECT_EQ(f->informazioni()->text(), QStringLiteral("Fonivar"));
  EXPECT_EQ(f->vista()->toPlainText(), QStringLiteral("s0 s1 s2 s3 \ns4 s5 s6 s7 \ns8 "));
  // Loading alone highlights nothing: -1 stands for no current syllable until the song is played.
  EXPECT_EQ(f->sillabaCorrente(), -1);

  // Opening again shows the same window; a song without words says so.
  f->close();
  ui.dialog->MostraParole();
  // The same pointer proves that closing only hid the window.
  EXPECT_EQ(finestra(ui), f);
  EXPECT_TRUE(f->isVisible());
  ui.dialog->FileOpen(writeTempFile("parole_senza.mid", smf(0, 96, {timedTrack({{0, meta(0x01, "solo testo")}})})).c_str());
  EXPECT_EQ(f->vista()->toPlainText(), QStringLiteral("Nessun testo"));
  // isVisibleTo asks whether the label itself is hidden, whatever the state of the windows above
  // it.
  EXPECT_FALSE(f->titolo()->isVisibleTo(f));
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

TEST(FinestraParole, ParagraphsAreSetApartByABlankLineAndKeysChangeTheTextSize) {
  UiDialog ui;
  // Lyric events (0x05) this time: "\r" ends a line and "\n" a paragraph, shown as a blank line.
  // The byte E9 is Latin-1 and must reach the view as an accented e, C3 A9 in UTF-8.
  ui.dialog->FileOpen(writeTempFile("parole_paragrafi.mid",
                                    smf(0, 96, {timedTrack({{0, meta(0x05, "Uno ")},
                                                            {10, meta(0x05, "due\r")},
                                                            {20, meta(0x05, "tre\n")},
                                                            {30, meta(0x05, "quat\xE9")}})}))
                          .c_str());
  ui.dialog->MostraParole();
  FinestraParole* f = finestra(ui);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->vista()->toPlainText(), QString::fromUtf8("Uno due\ntre\n\nquat\xC3\xA9"));
  const qreal normale = f->vista()->font().pointSizeF();
  QTest::keyClick(f, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_GT(f->vista()->font().pointSizeF(), normale);
  // Back to the normal size first, so that the smaller size checked next is measured from it and
  // not from the enlarged one.
  QTest::keyClick(f, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(f->vista()->font().pointSizeF(), normale);
  QTest::keyClick(f, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_LT(f->vista()->font().pointSizeF(), normale);
  QTest::keyClick(f, Qt::Key_Escape);
  EXPECT_FALSE(f->isVisible());
}

class FinestraParolePerformance : public ::testing::TestWithParam<int> {};

// Syllable N is sung at second N; >> 10 sec. at 2 s goes to 12 s, << 10 sec.
// at 14.5 s back to 4 s (the seeks' whole seconds).
TEST_P(FinestraParolePerformance, TheSyllableSungIsHighlightedThroughSeeksAndStop) {
  UiDialog ui;
  ui.chooseOutput(GetParam());
  ui.dialog->FileOpen(writeTempFile("parole_suona" + std::to_string(GetParam()) + ".mid", karaoke(20)).c_str());
  ui.dialog->MostraParole();
  FinestraParole* f = finestra(ui);
  ASSERT_NE(f, nullptr);
  std::vector<std::string> visti;
  auto guarda = [&](uint32_t ms) {
    // ms is copied because guarda has returned by the time the action runs. The time goes into the
    // entry so that a mismatch names its moment.
    at(ui, ms, [&, ms] { visti.push_back(std::to_string(ms) + ":" + f->testoEvidenziato().toStdString()); });
  };
  guarda(1);
  guarda(500);
  guarda(1500);
  // The change must not clear or move the highlight: s1 is still expected one millisecond later.
  at(ui, 1600, [&] { ui.dialog->impostaRipeti(false); });  // a change of state within the performance
  guarda(1601);
  // From here the song runs ten seconds ahead of the clock: 2600 is second 12.6, still s12, and
  // 3100 is second 13.1, so s13.
  at(ui, 2000, [&] { ui.click(237); });  // >> 10 sec.
  guarda(2001);
  guarda(2600);
  guarda(3100);
  // The song is at 14.5 and lands on 4, not 4.5, so it now runs half a second behind the clock:
  // 5100 is second 4.6, still s4.
  at(ui, 4500, [&] { ui.click(239); });  // << 10 sec.
  guarda(4501);
  guarda(5100);
  // Second 5 begins at 5500 on the clock, the 500 being the half second lost in the seek back. One
  // millisecond later s5 must be lit.
  guarda(5001 + 500);
  at(ui, 6000, [&] { ui.click(302); });  // Stop
  // The same button starts and stops. This click returns only when the performance has ended, here
  // by the Stop at 6000, so visti is complete below.
  ui.click(302);
  EXPECT_EQ(visti, (std::vector<std::string>{"1:s0", "500:s0", "1500:s1", "1601:s1", "2001:s12", "2600:s12", "3100:s13", "4501:s4",
                                             "5100:s4", "5501:s5"}));
  EXPECT_EQ(f->sillabaCorrente(), -1);
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

// The parameter is the index given to chooseOutput; the names replace the bare numbers in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Outputs, FinestraParolePerformance, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Speaker" : "Midi"; });

TEST(FinestraParole, OpenedDuringAPerformanceItShowsTheTimeReachedAndClearsAtStop) {
  UiDialog ui;
  ui.chooseOutput(1);
  ui.dialog->FileOpen(writeTempFile("parole_durante.mid", karaoke(9)).c_str());
  std::string aperta, dopo;
  // Halfway through s2, which began at 2000: the window must find the syllable already being sung,
  // not wait for the next one.
  at(ui, 2500, [&] {
    ui.dialog->MostraParole();
    aperta = finestra(ui)->testoEvidenziato().toStdString();
  });
  at(ui, 3100, [&] { dopo = finestra(ui)->testoEvidenziato().toStdString(); });
  at(ui, 3500, [&] { ui.click(302); });
  ui.click(302);
  EXPECT_EQ(aperta, "s2");
  EXPECT_EQ(dopo, "s3");
  ASSERT_NE(finestra(ui), nullptr);
  EXPECT_EQ(finestra(ui)->sillabaCorrente(), -1);
}

// Whether the highlighted syllable lies inside the view's visible part.
bool inVista(const FinestraParole* f) {
  QTextCursor c(f->vista()->document());
  // The trailing space keeps "s1" from matching inside "s18 ". A syllable must be highlighted when
  // this is called, since an empty text would find the first space of the song.
  c.setPosition(f->vista()->document()->toPlainText().indexOf(f->testoEvidenziato() + " "));
  // cursorRect is in the viewport's coordinates, so it is compared with the viewport's rectangle
  // and not the widget's. Only the start of the syllable is tested.
  return f->vista()->viewport()->rect().contains(f->vista()->cursorRect(c));
}

TEST(FinestraParole, TheViewScrollsToTheSyllableSungAndBackAfterASeek) {
  UiDialog ui;
  ui.chooseOutput(1);
  ui.dialog->FileOpen(writeTempFile("parole_lunga.mid", karaoke(200)).c_str());
  ui.dialog->MostraParole();
  FinestraParole* f = finestra(ui);
  ASSERT_NE(f, nullptr);
  QScrollBar* barra = f->vista()->verticalScrollBar();
  // Were there nothing to scroll, the syllables would be in view without the window ever following
  // them.
  ASSERT_GT(barra->maximum(), 0) << "50 lines fit in the view";
  EXPECT_EQ(barra->value(), 0) << "a song loaded shows its first lines";
  std::vector<std::string> visti;
  auto guarda = [&](uint32_t ms) {
    at(ui, ms, [&, ms] {
      visti.push_back(std::to_string(ms) + ":" + f->testoEvidenziato().toStdString() + (inVista(f) ? " in vista" : ""));
    });
  };
  guarda(500);
  // Three seeks from second 1 add 180 seconds, hence s181 at 1500, far below the lines first
  // shown.
  at(ui, 1000, [&] { ui.click(236); });  // >> 60 sec.
  at(ui, 1001, [&] { ui.click(236); });
  at(ui, 1002, [&] { ui.click(236); });
  guarda(1500);
  at(ui, 1600, [&] { EXPECT_GT(barra->value(), 0); });
  // As many seeks back return to the first line, which holds s0 to s3, so the view must scroll up
  // as well as down.
  at(ui, 2000, [&] { ui.click(241); });  // << 60 sec.
  at(ui, 2001, [&] { ui.click(241); });
  at(ui, 2002, [&] { ui.click(241); });
  guarda(2500);
  at(ui, 3000, [&] { ui.click(302); });
  ui.click(302);
  EXPECT_EQ(visti, (std::vector<std::string>{"500:s0 in vista", "1500:s181 in vista", "2500:s2 in vista"}));
}

TEST(FinestraParole, TheCorpusKaraokeFileIsSungSyllableBySyllableToItsEnd) {
  UiDialog ui;
  ui.chooseOutput(1);
  ui.dialog->FileOpen(FONIVAR_CORPUS_DIR "/test-midi-files/test-karaoke-kar.mid");
  ui.dialog->MostraParole();
  FinestraParole* f = finestra(ui);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->parole().sillabe.size(), 26u);
  EXPECT_EQ(f->titolo()->text(), QStringLiteral("Mary Was A Little Lame"));
  // Every text the bridge shows, after the window has followed it.
  QStringList cantate;
  // Connected after MostraParole, since Qt calls slots in the order of connection and the window
  // must move its highlight before it is read here.
  QObject::connect(ui.dialog, &TMainDialog::testoMostrato, f, [&] {
    // A text that leaves the highlight where it was adds nothing. An empty highlight would be
    // added, and so would break the comparison with attese.
    if (cantate.isEmpty() || cantate.back() != f->testoEvidenziato()) cantate << f->testoEvidenziato();
  });
  // No Stop is scheduled: the song plays to its end before the lists are compared.
  ui.click(302);
  QStringList attese;
  // Trimmed because testoEvidenziato gives the syllable without the spaces around it, as "s2" for
  // "s2 ".
  for (const Sillaba& s : f->parole().sillabe) attese << QString::fromStdString(s.testo).trimmed();
  EXPECT_EQ(cantate, attese);
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

}  // namespace
