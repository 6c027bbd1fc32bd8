// The queue window and the queue's actions on the simulated machine: the
// songs listed with the one loaded marked, a double-click that plays one,
// the buttons, the context menu and the shortcuts that reach the queue.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <functional>

#include "support/test_files.h"
#include "support/ui_dialog.h"
#include "ui/azioni_coda.h"
#include "ui/finestra_coda.h"

namespace {

// 120 beats per minute at 96 ticks a beat: a tick is 1/192 s.
constexpr uint32_t kTicksPerSecond = 192;

// A song of seconds on one key, a note each half second.
std::string oneKey(const std::string& name, uint8_t key, int seconds) {
  std::vector<Timed> ev;
  for (uint32_t t = 0; t < uint32_t(seconds) * kTicksPerSecond; t += kTicksPerSecond / 2) {
    ev.push_back({t, {0x90, key, 100}});
    ev.push_back({t + kTicksPerSecond / 4, {0x80, key, 0}});
  }
  return writeTempFile(name, smf(0, 96, {cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, timedTrack(ev)})}));
}

void at(UiDialog& ui, uint32_t ms, std::function<void()> action) { ui.sim.time.at(ms, std::move(action)); }

void playOn() {
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
}

// The rows of the list, the bold one in brackets.
std::vector<std::string> rows(const FinestraCoda* f) {
  std::vector<std::string> r;
  for (int i = 0; i < f->lista()->count(); ++i) {
    const QListWidgetItem* item = f->lista()->item(i);
    const std::string t = item->text().toStdString();
    r.push_back(item->font().bold() ? "[" + t + "]" : t);
  }
  return r;
}

std::vector<int> keysPlayed(const SimPlatform& sim) {
  std::vector<int> k;
  for (const auto& e : sim.midi.log)
    if ((e.message & 0xF0) == 0x90 && (e.message >> 16) != 0 && (k.empty() || k.back() != int(e.message >> 8 & 0x7F)))
      k.push_back(int(e.message >> 8 & 0x7F));
  return k;
}

struct ConCoda {
  UiDialog ui;
  FinestraCoda* f = nullptr;
  ConCoda() {
    ui.chooseOutput(1);
    ui.dialog->ApriArgomenti({QByteArray::fromStdString(oneKey("fc-uno.mid", 60, 30)),
                              QByteArray::fromStdString(oneKey("fc-due.mid", 62, 30)),
                              QByteArray::fromStdString(oneKey("fc-tre.mid", 64, 30))});
    QTest::keyClick(ui.dialog, Qt::Key_U, Qt::ControlModifier);
    f = ui.dialog->findChild<FinestraCoda*>();
  }
  void doubleClick(int row) const {
    QListWidget* l = f->lista();
    const QPoint p = l->visualItemRect(l->item(row)).center();
    // As a mouse sends it: the first click, then the second as a double-click.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  }
};

TEST(FinestraCoda, CtrlUShowsTheSongsWithTheOneLoadedAndADoubleClickPlaysOne) {
  ConCoda c;
  ASSERT_NE(c.f, nullptr);
  EXPECT_TRUE(c.f->isWindow());
  EXPECT_TRUE(c.f->isVisible());
  EXPECT_EQ(rows(c.f), (std::vector<std::string>{"[fc-uno.mid]", "fc-due.mid", "fc-tre.mid"}));
  EXPECT_EQ(c.f->lista()->item(1)->toolTip().toStdString(), tempDir() + "/fc-due.mid");

  std::vector<std::vector<std::string>> during;
  at(c.ui, 1000, [&] {
    during.push_back(rows(c.f));
    c.doubleClick(0);  // the song playing, from its start
  });
  at(c.ui, 3000, [&] {
    during.push_back(rows(c.f));
    c.ui.click(302);
  });
  c.doubleClick(2);
  EXPECT_EQ(c.ui.state(), statoCaricata(false)) << "the double-click plays from the event loop";
  playOn();
  EXPECT_EQ(during, (std::vector<std::vector<std::string>>{{"fc-uno.mid", "fc-due.mid", "[fc-tre.mid]"},
                                                           {"[fc-uno.mid]", "fc-due.mid", "fc-tre.mid"}}));
  EXPECT_EQ(keysPlayed(c.ui.sim), (std::vector<int>{64, 60}));
  EXPECT_EQ(c.ui.state(), statoCaricata(false));

  // A new queue replaces the list.
  c.ui.dialog->FileOpen(QByteArray::fromStdString(tempDir() + "/fc-due.mid"));
  EXPECT_EQ(rows(c.f), std::vector<std::string>{"[fc-due.mid]"});
  c.ui.dialog->FileOpen(QByteArray::fromStdString(tempDir() + "/fc-nowhere.mid"));
  EXPECT_EQ(rows(c.f), std::vector<std::string>{"fc-nowhere.mid"}) << "nothing loaded: nothing marked";
}

// The actions, built once: the menu they fill (as a menu bar will list
// them), the buttons of the window and the shortcuts reach the same
// commands, and follow the dialog's state.
TEST(FinestraCoda, TheQueuesActionsFillAMenuAndDriveTheQueueFromButtonsAndKeys) {
  ConCoda c;
  ASSERT_NE(c.f, nullptr);
  AzioniCoda* a = c.ui.dialog->azioniCoda();
  QMenu menu;
  a->riempi(&menu);
  std::vector<std::string> voci;
  for (QAction* v : menu.actions())
    voci.push_back(v->isSeparator() ? "-" : (v->text() + " " + v->shortcut().toString()).trimmed().toStdString());
  EXPECT_EQ(voci, (std::vector<std::string>{"Successiva Alt+Right", "Precedente Alt+Left", "-", "Ripeti brano Ctrl+R",
                                            "Ripeti tutto Ctrl+Shift+R", "Casuale Ctrl+M", "-", "Mostra coda Ctrl+U"}));
  EXPECT_TRUE(a->successiva()->isEnabled());
  EXPECT_FALSE(a->precedente()->isEnabled());

  const auto bottone = [&](QAction* azione) {
    return c.f->findChild<QToolButton*>(QStringLiteral("bottone_") + azione->objectName());
  };
  ASSERT_NE(bottone(a->successiva()), nullptr);
  QTest::mouseClick(bottone(a->successiva()), Qt::LeftButton);
  EXPECT_EQ(rows(c.f), (std::vector<std::string>{"fc-uno.mid", "[fc-due.mid]", "fc-tre.mid"}));
  EXPECT_TRUE(a->precedente()->isEnabled());
  QTest::keyClick(c.ui.dialog, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(c.ui.dialog->coda().corrente(), 2);
  EXPECT_FALSE(a->successiva()->isEnabled());
  QTest::keyClick(c.f->lista(), Qt::Key_Left, Qt::AltModifier);  // the window's keys too
  EXPECT_EQ(c.ui.dialog->coda().corrente(), 1);

  // The repetitions exclude each other; the MPRIS side sees the same.
  QTest::mouseClick(bottone(a->ripetiTutto()), Qt::LeftButton);
  EXPECT_EQ(c.ui.dialog->ripetizione(), Coda::Ripetizione::kTutte);
  EXPECT_TRUE(a->successiva()->isEnabled()) << "repeat all goes round";
  QTest::mouseClick(bottone(a->ripetiBrano()), Qt::LeftButton);
  EXPECT_EQ(c.ui.dialog->ripetizione(), Coda::Ripetizione::kUna);
  EXPECT_FALSE(a->ripetiTutto()->isChecked());
  EXPECT_EQ(c.ui.dialog->Canzone()->Ripeti, 1);
  c.ui.dialog->impostaRipetizione(Coda::Ripetizione::kNo);
  EXPECT_FALSE(a->ripetiBrano()->isChecked());
  QTest::mouseClick(bottone(a->casuale()), Qt::LeftButton);
  EXPECT_TRUE(c.ui.dialog->casuale());
  EXPECT_EQ(c.ui.dialog->coda().corrente(), 1) << "shuffled from the song loaded";
  EXPECT_EQ(c.ui.dialog->coda().posto(), 1u);
  c.ui.dialog->impostaCasuale(false);
  EXPECT_FALSE(a->casuale()->isChecked());
  EXPECT_TRUE(c.ui.boxes.boxes.empty());
}
}  // namespace
