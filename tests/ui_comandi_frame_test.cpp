// The frame's menu bar and the bar below the dialog, driven as a user drives
// them on the simulated machine: which entries are enabled in each of the
// dialog's states, their shortcuts beside the buttons' own keys, tempo,
// transposition and volume, and the position bar's seeks to the time under
// the pointer, compared with a performance that played to that time.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStyleOptionSlider>
#include <QTimer>
#include <functional>
#include <map>
#include <set>

#include "support/test_files.h"
#include "support/ui_dialog.h"
#include "ui/comandi_frame.h"

namespace {
using Texts = std::vector<std::string>;

// 120 beats per minute at 96 ticks a beat: a tick is 1/192 s.
constexpr uint32_t kTicksPerSecond = 192;

// A song of `seconds`: in second s, program s on channel 1 at its start,
// channel 2's volume 20 + s at 0.1 s and channel 1's bend at 0.6 s; a note on
// channel 1 from 0 to 0.5 s and one on channel 2 from 0.25 to 0.75 s. From
// 0.75 s to the next second nothing sounds.
std::string writeSong(const std::string& name, int seconds) {
  std::vector<Timed> ev;
  for (uint32_t s = 0; s < uint32_t(seconds); ++s) {
    const uint32_t t = s * kTicksPerSecond;
    const uint8_t key = uint8_t(60 + s % 12);
    ev.push_back({t, {0xC0, uint8_t(s)}});
    ev.push_back({t, {0x90, key, 100}});
    ev.push_back({t + kTicksPerSecond / 10, {0xB1, 7, uint8_t(20 + s)}});
    ev.push_back({t + kTicksPerSecond / 4, {0x91, uint8_t(key + 12), 90}});
    ev.push_back({t + kTicksPerSecond / 2, {0x80, key, 0}});
    ev.push_back({t + kTicksPerSecond * 6 / 10, {0xE0, 0, uint8_t(0x20 + s)}});
    ev.push_back({t + kTicksPerSecond * 3 / 4, {0x81, uint8_t(key + 12), 0}});
  }
  return writeTempFile(name, smf(1, 96, {cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, timedTrack({})}),
                                         timedTrack(ev)}));
}

void at(UiDialog& ui, uint32_t ms, std::function<void()> action) { ui.sim.time.at(ms, std::move(action)); }

QAction* voce(const UiDialog& ui, const char* nome) {
  auto* a = ui.frame->findChild<QAction*>(QString::fromLatin1(nome));
  if (!a) ADD_FAILURE() << "no entry " << nome;
  return a;
}

BarraFrame* barra(const UiDialog& ui) { return ui.frame->barra(); }

// A key press as a user makes it, on the widget with the focus.
void premi(const UiDialog& ui, QKeyCombination tasto) {
  ui.frame->activateWindow();
  QWidget* a = QApplication::focusWidget() ? QApplication::focusWidget() : ui.frame.get();
  QTest::keyClick(a, tasto.key(), tasto.keyboardModifiers());
}

// The transport entries that are enabled, as one comparable line.
std::string abilitate(const UiDialog& ui) {
  std::string s;
  for (const char* nome : {"menuApri", "menuEsci", "menuPlay", "menuPausa", "menuStop"})
    s += std::string(nome + 4) + (voce(ui, nome)->isEnabled() ? "+ " : "- ");
  int salti = 0;
  for (const char* nome : {"menuIndietro10", "menuAvanti10", "menuIndietro30", "menuAvanti30", "menuIndietro60",
                           "menuAvanti60"})
    salti += voce(ui, nome)->isEnabled() ? 1 : 0;
  s += salti == 6 ? "salti+" : salti == 0 ? "salti-" : "salti?";
  s += barra(ui)->posizione()->isEnabled() ? " barra+" : " barra-";
  return s;
}

// Every entry of the menu bar's menus, submenus included, but separators.
void voci(QMenu* menu, std::vector<QAction*>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (a->menu())
      voci(a->menu(), out);
    else
      out.push_back(a);
  }
}

// The state table's four states, as the menu and the bar follow them.
TEST(MenuFrame, EntriesAreEnabledAsTheDialogsButtonsAreAndTheBarWhereThereIsSomewhereToGo) {
  UiDialog ui;
  EXPECT_EQ(abilitate(ui), "Apri+ Esci+ Play- Pausa- Stop- salti- barra-");
  ui.dialog->FileOpen(writeSong("stati.mid", 10).c_str());
  EXPECT_EQ(abilitate(ui), "Apri+ Esci+ Play+ Pausa- Stop- salti- barra-");
  std::string suonando;
  at(ui, 500, [&] { suonando = abilitate(ui); });
  at(ui, 1000, [&] { ui.dialog->Pausa(); });
  ui.click(302);
  EXPECT_EQ(suonando, "Apri- Esci- Play- Pausa+ Stop+ salti+ barra+");
  // Paused: the dialog is idle, and its Play resumes.
  EXPECT_EQ(abilitate(ui), "Apri+ Esci+ Play+ Pausa+ Stop+ salti- barra+");
  voce(ui, "menuStop")->trigger();
  EXPECT_EQ(abilitate(ui), "Apri+ Esci+ Play+ Pausa- Stop- salti- barra-");
  EXPECT_EQ(ui.text(406), "0:00");
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

// Every entry shows a shortcut that takes Ctrl or Alt (or is a media key),
// so no bare key that a focused button or list takes is taken from it, and no two entries (nor
// the dialog's own Ctrl+L) share one, which would leave both dead.
TEST(MenuFrame, EveryEntryShowsAShortcutOfItsOwnWithCtrlOrAlt) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("scorciatoie.mid", 2).c_str());
  std::vector<QAction*> tutte;
  for (QAction* m : ui.frame->menuBar()->actions()) voci(m->menu(), tutte);
  ASSERT_GE(tutte.size(), 19u);
  std::set<int> viste;
  for (QShortcut* s : ui.dialog->findChildren<QShortcut*>()) viste.insert(s->key()[0].toCombined());
  for (QAction* a : tutte) {
    const std::string nome = a->objectName().toStdString();
    ASSERT_FALSE(a->shortcuts().isEmpty()) << nome;
    EXPECT_TRUE(a->isShortcutVisibleInContextMenu()) << nome;
    for (const QKeySequence& k : a->shortcuts()) {
      ASSERT_EQ(k.count(), 1) << nome;
      const bool media = k[0].key() == Qt::Key_MediaNext || k[0].key() == Qt::Key_MediaPrevious;
      EXPECT_TRUE(media || (k[0].keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier))) << nome;
      EXPECT_TRUE(viste.insert(k[0].toCombined()).second) << nome << " " << k.toString().toStdString();
    }
  }
}

// Play from the keyboard as a user without a mouse: Space presses the
// focused Play, Ctrl+Right seeks, Ctrl+Space pauses and resumes where it
// was, Ctrl+S stops, and Return presses the focused Stop.
TEST(MenuFrame, ShortcutsDriveThePerformanceAndTheButtonsKeepSpaceAndReturn) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("tasti.mid", 30).c_str());
  std::string statoSpazio, dopoSalto, statoRipresa, tempoRipresa, statoInvio;
  at(ui, 500, [&] {
    statoSpazio = ui.state();
    premi(ui, Qt::CTRL | Qt::Key_Right);  // >> 10 sec.
    dopoSalto = ui.text(406).toStdString();
  });
  at(ui, 1000, [&] { premi(ui, Qt::CTRL | Qt::Key_Space); });
  ui.item(302)->setFocus();
  QTest::keyClick(ui.item(302), Qt::Key_Space);
  EXPECT_EQ(statoSpazio, statoSuonando());
  EXPECT_EQ(dopoSalto, "0:10");
  ASSERT_TRUE(ui.dialog->inPausa());
  const uint32_t pausa = ui.dialog->posizioneMs();
  EXPECT_NEAR(double(pausa), 11000.0, 5.0);
  EXPECT_EQ(ui.text(406), "0:11");
  // Resumed from the paused point; the performance runs from the event loop.
  at(ui, 1700, [&] {
    statoRipresa = ui.state();
    tempoRipresa = BarraFrame::testoMs(ui.dialog->posizioneMs()).toStdString();
    premi(ui, Qt::CTRL | Qt::Key_S);
  });
  premi(ui, Qt::CTRL | Qt::Key_Space);
  QApplication::processEvents();
  EXPECT_EQ(statoRipresa, statoSuonando());
  EXPECT_EQ(tempoRipresa, "0:11");
  EXPECT_FALSE(ui.dialog->inPausa());
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_EQ(ui.text(406), "0:00");
  // Return on the focused button: Play, then Stop.
  at(ui, 2200, [&] {
    statoInvio = ui.state();
    QTest::keyClick(ui.item(302), Qt::Key_Return);
  });
  ui.item(302)->setFocus();
  QTest::keyClick(ui.item(302), Qt::Key_Return);
  EXPECT_EQ(statoInvio, statoSuonando());
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_LT(ui.sim.time.nowMs(), 2300u);
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

// Ctrl+O brings up the file dialog as Open does; Ctrl+Q closes the window
// through the dialog's CanClose, which refuses during a performance.
TEST(MenuFrame, CtrlOOpensTheFileDialogAndCtrlQClosesThroughCanClose) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("apri_esci.mid", 4).c_str());
  bool dialogoVisto = false;
  QTimer::singleShot(50, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      dialogoVisto = true;
      QMetaObject::invokeMethod(d, "reject");
    }
  });
  premi(ui, Qt::CTRL | Qt::Key_O);
  EXPECT_TRUE(dialogoVisto);
  EXPECT_EQ(ui.state(), statoCaricata(false));
  bool apertaSuonando = false;
  at(ui, 400, [&] {
    premi(ui, Qt::CTRL | Qt::Key_Q);
    voce(ui, "menuEsci")->setEnabled(true);  // even so, CanClose refuses
    voce(ui, "menuEsci")->trigger();
    apertaSuonando = ui.frame->isVisible();
    ui.click(302);
  });
  ui.click(302);
  EXPECT_TRUE(apertaSuonando);
  EXPECT_TRUE(ui.frame->isVisible());
  premi(ui, Qt::CTRL | Qt::Key_Q);
  EXPECT_FALSE(ui.frame->isVisible());
  EXPECT_EQ(ui.dialog->Caricato, 0) << "CanClose released the song";
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

// Tempo in 5 % steps, transposition in semitones and volume in 10 % steps,
// each with its reset or limits, shown in the bar; a transposition during a
// performance moves the notes that follow.
TEST(MenuFrame, TempoTranspositionAndVolumeStepResetAndShowInTheBar) {
  UiDialog ui;
  ui.chooseOutput(1);
  ui.dialog->FileOpen(writeSong("suono.mid", 4).c_str());
  auto* etichetta = barra(ui)->tempoTrasposizione();
  auto* volume = barra(ui)->findChild<QLabel*>(QStringLiteral("barraPercentoVolume"));
  ASSERT_NE(volume, nullptr);
  const struct Case {
    std::vector<QKeyCombination> tasti;
    int tempo, semitoni, volume;
    const char* mostrato;
  } casi[] = {
      {{Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal}, 110, 0, 100, "Tempo: 110%   Trasposizione: 0"},
      {{Qt::CTRL | Qt::Key_Minus}, 105, 0, 100, "Tempo: 105%   Trasposizione: 0"},
      {{Qt::CTRL | Qt::Key_0}, 100, 0, 100, "Tempo: 100%   Trasposizione: 0"},
      {std::vector<QKeyCombination>(20, Qt::CTRL | Qt::Key_Minus), 25, 0, 100, "Tempo: 25%   Trasposizione: 0"},
      {{Qt::CTRL | Qt::Key_0, Qt::CTRL | Qt::SHIFT | Qt::Key_Right, Qt::CTRL | Qt::SHIFT | Qt::Key_Right}, 100, 2, 100,
       "Tempo: 100%   Trasposizione: +2"},
      {std::vector<QKeyCombination>(30, Qt::CTRL | Qt::SHIFT | Qt::Key_Left), 100, -24, 100,
       "Tempo: 100%   Trasposizione: -24"},
      {{Qt::CTRL | Qt::SHIFT | Qt::Key_Home}, 100, 0, 100, "Tempo: 100%   Trasposizione: 0"},
      {{Qt::CTRL | Qt::SHIFT | Qt::Key_Down, Qt::CTRL | Qt::SHIFT | Qt::Key_Down}, 100, 0, 80,
       "Tempo: 100%   Trasposizione: 0"},
      {std::vector<QKeyCombination>(12, Qt::CTRL | Qt::SHIFT | Qt::Key_Up), 100, 0, 100,
       "Tempo: 100%   Trasposizione: 0"},
  };
  for (const Case& c : casi) {
    for (QKeyCombination k : c.tasti) premi(ui, k);
    const std::string caso = c.mostrato + std::to_string(c.volume);
    EXPECT_EQ(ui.dialog->Canzone()->PercentoTempo, c.tempo) << caso;
    EXPECT_EQ(ui.dialog->Canzone()->Semitoni, c.semitoni) << caso;
    EXPECT_EQ(ui.dialog->volume(), c.volume) << caso;
    EXPECT_FLOAT_EQ(ui.sim.midi.volume, c.volume / 100.0f) << caso;
    EXPECT_EQ(etichetta->text().toStdString(), c.mostrato) << caso;
    EXPECT_EQ(volume->text(), QStringLiteral("%1%").arg(c.volume)) << caso;
    EXPECT_EQ(barra(ui)->volume()->value(), c.volume) << caso;
  }
  // The bar's own volume control, from the keyboard.
  barra(ui)->volume()->setFocus();
  QTest::keyClick(barra(ui)->volume(), Qt::Key_PageDown);
  EXPECT_EQ(ui.dialog->volume(), 90);
  EXPECT_FLOAT_EQ(ui.sim.midi.volume, 0.9f);
  // A semitone up at 1.9 s: the notes from second 2 on sound a semitone higher.
  ui.item(302)->setFocus();
  at(ui, 1900, [&] { premi(ui, Qt::CTRL | Qt::SHIFT | Qt::Key_Right); });
  ui.click(302);
  std::vector<int> tasti;
  for (const auto& e : ui.sim.midi.log)
    if ((e.message & 0xF0) == 0x90 && (e.message >> 16) != 0) tasti.push_back(int(e.message >> 8 & 0x7F));
  EXPECT_EQ(tasti, (std::vector<int>{60, 72, 61, 73, 63, 75, 64, 76}));
  EXPECT_EQ(ui.dialog->trasposizione(), 1);
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

// The device's state that a point of a song leaves: programs, controllers,
// bends and sounding keys by channel; a pedal up is as no pedal.
struct StatoDevice {
  std::map<int, int> programmi, bend;
  std::map<std::pair<int, int>, int> controlli;
  std::set<std::pair<int, int>> tasti;
  void applica(uint32_t m) {
    const int s = m & 0xF0, c = m & 0x0F, a = (m >> 8) & 0x7F, b = (m >> 16) & 0x7F;
    if (s == 0xC0) programmi[c] = a;
    if (s == 0xE0) bend[c] = a | b << 7;
    if (s == 0x90 && b != 0) tasti.insert({c, a});
    if (s == 0x80 || (s == 0x90 && b == 0)) tasti.erase({c, a});
    if (s == 0xB0 && a == 123)
      for (int k = 0; k < 128; ++k) tasti.erase({c, k});
    if (s == 0xB0 && a < 120) controlli[{c, a}] = b;
    if (s == 0xB0 && a == 64 && b == 0) controlli.erase({c, a});  // a pedal up is no pedal
  }
  bool operator==(const StatoDevice& o) const {
    auto piegato = [](std::map<int, int> m) {
      for (auto it = m.begin(); it != m.end();) it = it->second == 8192 ? m.erase(it) : std::next(it);
      return m;
    };
    return programmi == o.programmi && controlli == o.controlli && piegato(bend) == piegato(o.bend) &&
           tasti == o.tasti;
  }
};

std::string descrivi(const StatoDevice& s) {
  std::string out = "programmi";
  for (auto [c, p] : s.programmi) out += " " + std::to_string(c) + ":" + std::to_string(p);
  out += " bend";
  for (auto [c, b] : s.bend) out += " " + std::to_string(c) + ":" + std::to_string(b);
  out += " controlli";
  for (auto [k, v] : s.controlli) out += " " + std::to_string(k.first) + "/" + std::to_string(k.second) + ":" + std::to_string(v);
  out += " tasti " + std::to_string(s.tasti.size());
  return out;
}

// The state at divisione and what follows it for durata ms, in ms from it.
struct Percorso {
  StatoDevice stato;
  Texts dopo;
};
Percorso dividi(const SimPlatform& sim, uint32_t divisione, uint32_t durata) {
  Percorso p;
  for (const auto& e : sim.midi.log) {
    if (!e.sysex.empty()) continue;
    if (e.ms <= divisione) {
      p.stato.applica(e.message);
    } else if (e.ms - divisione < durata) {
      char riga[32];
      std::snprintf(riga, sizeof riga, "%u %06x", e.ms - divisione, e.message);
      p.dopo.push_back(riga);
    }
  }
  return p;
}

// The pixel of the position bar's groove where value ms lies.
QPoint puntoDi(QSlider* s, int ms) {
  QStyleOptionSlider opt;
  opt.initFrom(s);
  opt.orientation = s->orientation();
  opt.minimum = s->minimum();
  opt.maximum = s->maximum();
  opt.sliderPosition = opt.sliderValue = s->value();
  const QRect solco = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, s);
  const QRect maniglia = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
  const int x = QStyle::sliderPositionFromValue(s->minimum(), s->maximum(), ms, solco.width() - maniglia.width());
  return {solco.x() + maniglia.width() / 2 + x, s->height() / 2};
}

// A click on the position bar, or a drag on it, goes to the time under the
// pointer where the button is released, with the catch-up of a jump: the
// device is as a performance that played to that time left it, and what
// follows is the same, message for message and millisecond for millisecond.
TEST(BarraFrame, APositionBarClickOrDragGoesToThatTimeAsPlayingToItWould) {
  constexpr uint32_t kMeta = 12875;  // nothing sounds from 12.75 s to 13 s
  for (bool trascina : {false, true}) {
    SCOPED_TRACE(trascina ? "drag" : "click");
    UiDialog ui({"Registratore MIDI"});
    ui.chooseOutput(1);
    const std::string path = writeSong(trascina ? "barra_trascina.mid" : "barra_clic.mid", 20);
    ui.dialog->FileOpen(path.c_str());
    QSlider* s = barra(ui)->posizione();
    uint32_t divisione = 0, primaDelRilascio = 0, dopo = 0;
    int valore = -1;
    std::string mostrato;
    if (!trascina) {
      at(ui, 1000, [&] {
        QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, puntoDi(s, kMeta));
        divisione = ui.sim.time.nowMs();
        valore = s->value();
        mostrato = barra(ui)->tempi()->text().toStdString();
      });
    } else {
      at(ui, 1000, [&] { QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, puntoDi(s, 6000)); });
      at(ui, 1200, [&] {
        QMouseEvent mossa(QEvent::MouseMove, QPointF(puntoDi(s, kMeta)), s->mapToGlobal(QPointF(puntoDi(s, kMeta))),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s, &mossa);
      });
      at(ui, 1400, [&] {
        primaDelRilascio = ui.dialog->posizioneMs();
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, puntoDi(s, kMeta));
        divisione = ui.sim.time.nowMs();
        valore = s->value();
        mostrato = barra(ui)->tempi()->text().toStdString();
      });
    }
    at(ui, 1450, [&] { dopo = ui.dialog->posizioneMs(); });
    at(ui, 5000, [&] { ui.click(302); });
    ui.click(302);
    ASSERT_GT(divisione, 0u);
    // Within a pixel of the time aimed at, clear of every note.
    ASSERT_GE(valore, 12780);
    ASSERT_LE(valore, 12970);
    if (trascina) {
      EXPECT_LT(primaDelRilascio, 2000u) << "no jump before the release";
    }
    EXPECT_NEAR(double(dopo), valore + 1450.0 - divisione, 2.0);
    EXPECT_EQ(mostrato, BarraFrame::testoMs(uint32_t(valore)).toStdString() + " / 0:19");
    const Percorso saltato = dividi(ui.sim, divisione, 3000);

    // The same song played from the start to that time.
    UiDialog riferimento({"Registratore MIDI"});
    riferimento.chooseOutput(1);
    riferimento.dialog->FileOpen(path.c_str());
    int64_t scarto = 0;  // simulated time less song time
    at(riferimento, 500, [&] { scarto = int64_t(riferimento.sim.time.nowMs()) - riferimento.dialog->posizioneMs(); });
    at(riferimento, uint32_t(valore + 4000), [&] { riferimento.click(302); });
    riferimento.click(302);
    const Percorso suonato = dividi(riferimento.sim, uint32_t(valore + scarto), 3000);
    ASSERT_FALSE(suonato.dopo.empty());
    EXPECT_TRUE(suonato.stato.tasti.empty());
    EXPECT_EQ(suonato.stato.programmi.at(0), 12);
    EXPECT_TRUE(saltato.stato == suonato.stato) << descrivi(saltato.stato) << "\n" << descrivi(suonato.stato);
    EXPECT_EQ(saltato.dopo, suonato.dopo);
    EXPECT_TRUE(ui.boxes.boxes.empty());
  }
}

// Paused, the bar moves the point the performance resumes from, and the
// elapsed time shows it; without a performance or a pause it is disabled.
TEST(BarraFrame, WhilePausedTheBarMovesWherePlayResumes) {
  UiDialog ui;
  ui.chooseOutput(1);
  ui.dialog->FileOpen(writeSong("barra_pausa.mid", 20).c_str());
  QSlider* s = barra(ui)->posizione();
  EXPECT_FALSE(s->isEnabled());
  EXPECT_EQ(barra(ui)->tempi()->text(), "0:00 / 0:19");
  at(ui, 800, [&] { ui.dialog->Pausa(); });
  ui.click(302);
  ASSERT_TRUE(ui.dialog->inPausa());
  ASSERT_TRUE(s->isEnabled());
  QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, puntoDi(s, 15875));
  const int valore = s->value();
  ASSERT_NEAR(valore, 15875, 100);
  EXPECT_EQ(ui.dialog->posizioneMs(), uint32_t(valore));
  EXPECT_EQ(ui.text(406), "0:15");
  EXPECT_TRUE(ui.dialog->inPausa());
  // From the keyboard: a step of a second back.
  s->setFocus();
  QTest::keyClick(s, Qt::Key_Left);
  EXPECT_EQ(ui.dialog->posizioneMs(), uint32_t(valore - 1000));
  uint32_t ripreso = 0;
  at(ui, ui.sim.time.nowMs() + 10, [&] { ripreso = ui.dialog->posizioneMs(); });
  ui.click(302);
  EXPECT_GE(ripreso, uint32_t(valore - 1000));
  EXPECT_LE(ripreso, uint32_t(valore - 1000 + 10));
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

}  // namespace
