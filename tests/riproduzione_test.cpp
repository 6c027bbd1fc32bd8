// The playback both front ends stand on: what loading keeps, the settings
// every song takes, and the order and the stops of a performance's start.
#include "play/riproduzione.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_interfaccia.h"
#include "support/recording_presenter.h"
#include "support/sim_platform.h"
#include "support/test_files.h"

namespace {

Bytes noteSong() {
  return smf(0, 96, {timedTrack({{0, {0x90, 0x3C, 0x64}}, {96, {0x80, 0x3C, 0x00}}})});
}

// A song whose track ends before its length says, with a one-sample list.
std::string damagedSongWithSample(const std::string& name) {
  mkdir((tempDir() + "/" + name).c_str(), 0700);
  Bytes song = cat({header(0, 1, 96), Bytes{'M', 'T', 'r', 'k'}, be32(40), Bytes{0x00, 0x90, 0x3C, 0x64}});
  std::string path = writeTempFile(name + "/song.mid", song);
  writeTempFile(name + "/song.suo", std::string("0 a.wav\n"));
  writeTempFile(name + "/a.wav", Bytes{'R', 'I', 'F', 'F'});
  return path;
}

// Preparativi that log when they run, and may stop the performance there.
struct PreparativiAnnotati : Preparativi {
  std::vector<std::string>* passi = nullptr;
  RecorderMidiOutputs* midi = nullptr;
  std::function<void()> durante;
  void prima(Pump&, const std::function<bool()>& fermato) override {
    passi->push_back("prima after " + std::to_string(midi->log.size()) + " messages");
    if (durante) durante();
    if (fermato && fermato()) passi->push_back("prima saw the stop");
  }
  void dopo() override { passi->push_back("dopo"); }
};

// A loaded song on a simulated machine whose preparativi log when they run.
struct ConPreparativi {
  SimPlatform sim;
  RecordingPresenter boxes;
  std::vector<std::string> passi;
  PreparativiAnnotati preparativi;
  Platform p;
  std::unique_ptr<Riproduzione> r;

  explicit ConPreparativi(const std::string& name) {
    preparativi.passi = &passi;
    preparativi.midi = &sim.midi;
    p = sim.platform();
    p.preparativi = &preparativi;
    std::string path = writeTempFile(name, noteSong());
    r = std::make_unique<Riproduzione>(p, &sim.tone);
    int8_t errore = 0;
    caricata = r->carica(path.c_str(), 1, nullptr, errore, Riproduzione::SeDanneggiata::kChiedi);
  }
  bool caricata = false;
};

TEST(Riproduzione, TheSettingsGoToTheSongLoadedAndToEveryLaterOne) {
  SimPlatform sim;
  RecordingPresenter boxes;
  std::string path = writeTempFile("riproduzione_settings.mid", noteSong());
  Riproduzione r(sim.platform(), &sim.tone);
  int8_t errore = 9;
  ASSERT_TRUE(r.carica(path.c_str(), 1, nullptr, errore, Riproduzione::SeDanneggiata::kChiedi));
  EXPECT_EQ(errore, 0);
  r.impostaTempo(50);
  r.impostaTrasposizione(-3);
  r.impostaRipeti(true);
  EXPECT_EQ(r.canzone()->PercentoTempo, 50);
  EXPECT_EQ(r.canzone()->Semitoni, -3);
  EXPECT_EQ(r.canzone()->Ripeti, 1);
  for (int devicio : {0, 1}) {
    ASSERT_TRUE(r.carica(path.c_str(), devicio, nullptr, errore, Riproduzione::SeDanneggiata::kChiedi));
    EXPECT_EQ(r.canzone()->PercentoTempo, 50) << devicio;
    EXPECT_EQ(r.canzone()->Semitoni, -3) << devicio;
    EXPECT_EQ(r.canzone()->Ripeti, 1) << devicio;
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(Riproduzione, ADamagedSongIsKeptAsReadAskedForOrDropped) {
  struct Case {
    const char* name;
    Riproduzione::SeDanneggiata se;
    std::vector<bool> answers;
    bool loaded;
    int samples;
    int questions;
  } cases[] = {
      {"kept_without_asking", Riproduzione::SeDanneggiata::kTieni, {}, true, 0, 0},
      {"yes_keeps_it_with_its_samples", Riproduzione::SeDanneggiata::kChiedi, {true}, true, 1, 1},
      {"no_drops_it", Riproduzione::SeDanneggiata::kChiedi, {false}, false, 0, 1},
  };
  for (const Case& c : cases) {
    SimPlatform sim;
    RecordingPresenter boxes;
    boxes.answers.assign(c.answers.begin(), c.answers.end());
    std::string path = damagedSongWithSample(std::string("riproduzione_") + c.name);
    Riproduzione r(sim.platform(), &sim.tone);
    int8_t errore = 0;
    EXPECT_EQ(r.carica(path.c_str(), 1, nullptr, errore, c.se), c.loaded) << c.name;
    EXPECT_NE(errore, 0) << c.name;
    EXPECT_EQ(r.canzone() != nullptr, c.loaded) << c.name;
    if (r.canzone()) {
      EXPECT_EQ(r.canzone()->NumeroWav, c.samples) << c.name;
    }
    int questions = 0;
    for (const auto& b : boxes.boxes) questions += b.question ? 1 : 0;
    EXPECT_EQ(questions, c.questions) << c.name;
  }
}

TEST(Riproduzione, AFileThatDidNotOpenIsNeverOffered) {
  SimPlatform sim;
  RecordingPresenter boxes;
  boxes.answers = {true};
  Riproduzione r(sim.platform(), &sim.tone);
  int8_t errore = 0;
  EXPECT_FALSE(r.carica("/nowhere/song.mid", 1, nullptr, errore, Riproduzione::SeDanneggiata::kChiedi));
  EXPECT_EQ(r.canzone(), nullptr);
  for (const auto& b : boxes.boxes) EXPECT_FALSE(b.question) << b.text;
}

// The two front ends' orders: the terminal readies the machine before the
// reset (its trace counts the reset in), the window after it.
TEST(Riproduzione, ThePreparativiComeBeforeOrAfterTheResetAndPerformanceAsAsked) {
  for (bool primaDelReset : {true, false}) {
    ConPreparativi f("riproduzione_order.mid");
    ASSERT_TRUE(f.caricata);
    SimPlatform& sim = f.sim;
    std::vector<std::string>& passi = f.passi;
    Riproduzione& r = *f.r;
    Riproduzione::Avvio avvio;
    avvio.devicio = 1;
    avvio.preparativiPrimaDelReset = primaDelReset;
    avvio.pronti = [&] { passi.push_back("pronti after " + std::to_string(sim.midi.log.size()) + " messages"); };
    EXPECT_EQ(r.suona(avvio), 0);
    // The reset sends 96 messages; the song's note and its note-off follow.
    const std::vector<std::string> atteso =
        primaDelReset ? std::vector<std::string>{"prima after 0 messages", "pronti after 0 messages", "dopo"}
                      : std::vector<std::string>{"prima after 96 messages", "pronti after 96 messages", "dopo"};
    EXPECT_EQ(passi, atteso) << primaDelReset;
    EXPECT_GT(sim.midi.log.size(), 96u);
    EXPECT_TRUE(f.boxes.boxes.empty());
  }
}

// A stop while the machine gets ready (from the controller or from the
// front end's own flag) plays nothing, and nothing is reported.
TEST(Riproduzione, AStopWhileTheMachineGetsReadyPlaysNothing) {
  for (bool fromFrontEnd : {false, true}) {
    ConPreparativi f("riproduzione_stop.mid");
    ASSERT_TRUE(f.caricata);
    SimPlatform& sim = f.sim;
    std::vector<std::string>& passi = f.passi;
    PreparativiAnnotati& preparativi = f.preparativi;
    Riproduzione& r = *f.r;
    bool fermato = false;
    preparativi.durante = [&] {
      if (fromFrontEnd)
        fermato = true;
      else
        r.ferma();
    };
    Riproduzione::Avvio avvio;
    avvio.devicio = 1;
    avvio.fermato = [&] { return fermato; };
    avvio.preparativiPrimaDelReset = true;
    bool pronti = false;
    avvio.pronti = [&] { pronti = true; };
    EXPECT_EQ(r.suona(avvio), 0) << fromFrontEnd;
    EXPECT_FALSE(pronti) << fromFrontEnd;
    EXPECT_TRUE(sim.midi.log.empty()) << fromFrontEnd << ": " << sim.midi.log.size() << " messages sent";
    EXPECT_EQ(passi, (std::vector<std::string>{"prima after 0 messages", "prima saw the stop", "dopo"}));
    EXPECT_TRUE(f.boxes.boxes.empty());
    // The next performance is not held back by the stop before it.
    fermato = false;
    preparativi.durante = nullptr;
    EXPECT_EQ(r.suona(avvio), 0);
    EXPECT_GT(sim.midi.log.size(), 96u) << fromFrontEnd;
  }
}

// A device that does not open: the terminal ends at the failed reset, the
// window leaves it for the performance to report again; both end on the
// performance's own message.
TEST(Riproduzione, AFailedResetEndsTheStartOrIsLeftToThePerformance) {
  for (bool resetFallitoFerma : {true, false}) {
    SimPlatform sim;
    RecordingPresenter boxes;
    sim.midi.failOpen(0, MidiOutputs::kAllocated);
    std::string path = writeTempFile("riproduzione_fail.mid", noteSong());
    Riproduzione r(sim.platform(), &sim.tone);
    int8_t errore = 0;
    ASSERT_TRUE(r.carica(path.c_str(), 1, nullptr, errore, Riproduzione::SeDanneggiata::kChiedi));
    boxes.clear();
    Riproduzione::Avvio avvio;
    avvio.devicio = 1;
    avvio.preparativiPrimaDelReset = true;
    avvio.resetFallitoFerma = resetFallitoFerma;
    EXPECT_EQ(r.suona(avvio), 1);
    std::vector<std::string> texts = boxes.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Errore mentre stavo suonando");
    EXPECT_EQ(texts.size(), resetFallitoFerma ? 2u : 3u) << "one report per failed open, then the performance's";
  }
}


// A song of 4.5 s, one tick a millisecond up to 3 s and half a millisecond
// after: programs, controllers, bends, the pedal, a GM reset, two master
// volumes and a text before 3.3 s, where nothing sounds, and notes, a bend,
// a controller and a text after it.
Bytes statoSong() {
  const Bytes gmOn = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  auto volume = [](uint8_t msb) { return Bytes{0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, msb, 0xF7}; };
  return smf(0, 1000,
             {timedTrack({{0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}},
                          {0, gmOn},
                          {0, {0xC0, 0x05}},
                          {0, {0xB0, 0x07, 0x64}},
                          {0, {0xE0, 0x00, 0x30}},
                          {100, {0x90, 0x3C, 0x64}},
                          {400, {0x80, 0x3C, 0x00}},
                          {600, volume(0x50)},
                          {800, {0xB1, 0x0A, 0x14}},
                          {900, {0xC1, 0x28}},
                          {1000, {0xE1, 0x10, 0x50}},
                          {1100, {0xFF, 0x01, 0x02, 'l', 'a'}},
                          {1200, {0x91, 0x40, 0x50}},
                          {1500, {0x81, 0x40, 0x00}},
                          {1800, volume(0x30)},
                          {2000, {0xE0, 0x7F, 0x7F}},
                          {2000, {0xB0, 0x40, 0x7F}},
                          {2200, {0x90, 0x48, 0x64}},
                          {2400, {0x80, 0x48, 0x00}},
                          {2600, {0xB0, 0x40, 0x00}},
                          {3000, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                          {3700, {0x90, 0x3C, 0x50}},
                          {4000, {0xE0, 0x00, 0x40}},
                          {4200, {0x80, 0x3C, 0x00}},
                          {4400, {0xB0, 0x07, 0x50}},
                          {4600, {0xFF, 0x01, 0x02, 'l', 'o'}},
                          {5000, {0x91, 0x43, 0x60}},
                          {6000, {0x81, 0x43, 0x00}}})});
}
constexpr uint32_t kPunto = 3300;  // song ms where the song is taken to

// What a device holds after a run of messages: each channel's program,
// controllers (the pedal up and the channel mode messages as no state) and
// bend, the keys down, the system-exclusive reset and master volume.
struct StatoDevice {
  std::map<int, int> programmi;
  std::map<std::pair<int, int>, int> controlli;
  std::map<int, int> bend;
  std::set<std::pair<int, int>> tasti;
  std::vector<uint8_t> reset, volume;

  void applica(const RecorderMidiOutputs::Entry& e) {
    if (!e.sysex.empty()) {
      if (e.sysex.size() > 4 && e.sysex[1] == 0x7F && e.sysex[3] == 0x04) {
        volume = e.sysex;
      } else {
        reset = e.sysex;
        volume.clear();
      }
      return;
    }
    const int s = e.message & 0xF0, c = e.message & 0x0F, a = (e.message >> 8) & 0x7F, b = (e.message >> 16) & 0x7F;
    if (s == 0xC0) programmi[c] = a;
    if (s == 0xE0) bend[c] = a | b << 7;
    if (s == 0x90 && b != 0) tasti.insert({c, a});
    if (s == 0x80 || (s == 0x90 && b == 0)) tasti.erase({c, a});
    if (s == 0xB0 && a == 123)
      for (int k = 0; k < 128; ++k) tasti.erase({c, k});
    if (s == 0xB0 && a < 120) controlli[{c, a}] = b;
    if (s == 0xB0 && a == 64 && b == 0) controlli.erase({c, a});
  }
  bool operator==(const StatoDevice& o) const {
    auto piegato = [](std::map<int, int> m) {
      for (auto it = m.begin(); it != m.end();) it = it->second == 8192 ? m.erase(it) : std::next(it);
      return m;
    };
    return programmi == o.programmi && controlli == o.controlli && piegato(bend) == piegato(o.bend) &&
           tasti == o.tasti && reset == o.reset && volume == o.volume;
  }
};

// One performance of statoSong on a player, taken to kPunto as come says:
// the device's state at the moment song time read kPunto, what the device
// was sent after it (MIDI messages, or the speaker's tones, in ms from that
// moment), the notes and texts shown after it and the last tempo shown.
struct Percorso {
  StatoDevice stato;
  std::vector<std::string> dopo;
  std::vector<std::string> mostrati;
  std::string tempo;
};
enum class Come { kDallInizio, kInizioDato, kAvanti, kIndietro, kPausa };

Percorso percorri(int devicio, Come come) {
  SimPlatform sim;
  RecordingPresenter boxes;
  RecordingInterfaccia schermo;
  Platform p = sim.platform();
  p.scadenze = &sim.time;
  static int n = 0;
  std::string path = writeTempFile("riproduzione_punto" + std::to_string(n++) + ".mid", statoSong());
  Riproduzione r(p, &sim.tone);
  int8_t errore = 0;
  EXPECT_TRUE(r.carica(path.c_str(), devicio, &schermo, errore, Riproduzione::SeDanneggiata::kTieni));
  Riproduzione::Avvio avvio;
  avvio.devicio = devicio;
  uint32_t divisione = 0;
  size_t chiamate = 0;
  auto segna = [&] {
    divisione = sim.time.nowMs();
    chiamate = schermo.calls.size();
  };
  switch (come) {
    case Come::kDallInizio: sim.time.at(kPunto, segna); break;
    case Come::kInizioDato: r.vaiA(kPunto); break;
    case Come::kAvanti: sim.time.at(1300, [&] { segna(); r.vaiA(kPunto); }); break;
    case Come::kIndietro: sim.time.at(4200, [&] { segna(); r.vaiA(kPunto); }); break;
    case Come::kPausa: sim.time.at(kPunto, [&] { r.pausa(); }); break;
  }
  EXPECT_EQ(r.suona(avvio), 0);
  if (come == Come::kPausa) {
    EXPECT_TRUE(r.inPausa());
    EXPECT_EQ(r.posizione(), kPunto);
    EXPECT_EQ(r.canzone()->Suonando, 0);
    sim.time.advanceMs(5000);
    segna();
    EXPECT_EQ(r.riprendi(avvio), 0);
    EXPECT_FALSE(r.inPausa());
  }
  Percorso out;
  for (const auto& e : sim.midi.log) {
    if (e.ms <= divisione) {
      out.stato.applica(e);
      continue;
    }
    char riga[48];
    std::snprintf(riga, sizeof riga, "%u %06x", e.ms - divisione, e.message);
    out.dopo.push_back(e.sysex.empty() ? riga : std::to_string(e.ms - divisione) + " sysex");
  }
  for (const auto& t : sim.tone.tones)
    if (t.startMs >= divisione)
      out.dopo.push_back(std::to_string(t.startMs - divisione) + " tone " + std::to_string(t.frequency) + " " +
                         std::to_string(t.length));
  for (const std::string& c : schermo.calls)
    if (c.rfind("tempo ", 0) == 0) out.tempo = c;
  for (size_t i = chiamate; i < schermo.calls.size(); ++i)
    if (schermo.calls[i].rfind("noteon ", 0) == 0 || (schermo.calls[i].size() > 6 && schermo.calls[i].rfind("testo ", 0) == 0))
      out.mostrati.push_back(schermo.calls[i]);
  EXPECT_TRUE(boxes.boxes.empty());
  return out;
}

// Starting at a time, jumping there ahead or back, and pausing there and
// resuming leave the device as a performance that played to that point
// left it, and what follows is the same, message for message and
// millisecond for millisecond, on both players.
TEST(RiproduzionePunto, EveryWayToAPointLeavesTheDeviceAsPlayingToItDid) {
  for (int devicio : {1, 0}) {
    const Percorso riferimento = percorri(devicio, Come::kDallInizio);
    ASSERT_FALSE(riferimento.dopo.empty());
    EXPECT_EQ(riferimento.mostrati, (std::vector<std::string>{"noteon 0 60 80 1", "testo lo", "noteon 1 67 96 1"}));
    EXPECT_TRUE(riferimento.stato.tasti.empty());
    EXPECT_EQ(riferimento.tempo, "tempo 500000 2");
    if (devicio == 1) {
      EXPECT_EQ(riferimento.stato.programmi, (std::map<int, int>{{0, 5}, {1, 40}}));
      EXPECT_EQ(riferimento.stato.bend.at(0), 0x3FFF);
      EXPECT_FALSE(riferimento.stato.volume.empty());
    }
    for (Come come : {Come::kInizioDato, Come::kAvanti, Come::kIndietro, Come::kPausa}) {
      const Percorso p = percorri(devicio, come);
      const int caso = static_cast<int>(come);
      EXPECT_TRUE(p.stato == riferimento.stato) << devicio << " " << caso;
      EXPECT_EQ(p.dopo, riferimento.dopo) << devicio << " " << caso;
      EXPECT_EQ(p.mostrati, riferimento.mostrati) << devicio << " " << caso;
      EXPECT_EQ(p.tempo, riferimento.tempo) << devicio << " " << caso;
    }
  }
}

// A pause ends the sound with the pedal up and All Notes Off on every
// channel; a stop after it forgets the position, and the next performance
// starts from the beginning.
TEST(RiproduzionePunto, APauseSilencesAndAStopForgetsWhereItWas) {
  SimPlatform sim;
  RecordingPresenter boxes;
  std::string path = writeTempFile("riproduzione_pausa.mid", statoSong());
  Riproduzione r(sim.platform(), &sim.tone);
  int8_t errore = 0;
  ASSERT_TRUE(r.carica(path.c_str(), 1, nullptr, errore, Riproduzione::SeDanneggiata::kTieni));
  Riproduzione::Avvio avvio;
  avvio.devicio = 1;
  r.pausa();  // nothing plays: nothing to pause
  EXPECT_FALSE(r.inPausa());
  sim.time.at(2100, [&] { r.pausa(); });
  EXPECT_EQ(r.suona(avvio), 0);
  ASSERT_TRUE(r.inPausa());
  EXPECT_EQ(r.posizione(), 2100u);
  StatoDevice stato;
  for (const auto& e : sim.midi.log) stato.applica(e);
  EXPECT_TRUE(stato.tasti.empty());
  EXPECT_EQ(stato.controlli.count({0, 64}), 0u) << "the pedal that held the note is up";
  // While paused a move changes where it resumes, and it stays a pause.
  r.vaiA(500);
  EXPECT_TRUE(r.inPausa());
  EXPECT_EQ(r.posizione(), 500u);
  r.ferma();
  EXPECT_FALSE(r.inPausa());
  EXPECT_EQ(r.posizione(), 0u);
  const size_t prima = sim.midi.log.size();
  EXPECT_EQ(r.riprendi(avvio), 0);
  EXPECT_EQ(sim.midi.log.size(), prima) << "riprendi without a pause plays nothing";
  sim.midi.log.clear();
  const uint32_t zero = sim.time.nowMs();
  EXPECT_EQ(r.suona(avvio), 0);
  bool primaNota = false;
  for (const auto& e : sim.midi.log)
    if (e.message == 0x643C90) {
      EXPECT_EQ(e.ms - zero, 100u);
      primaNota = true;
      break;
    }
  EXPECT_TRUE(primaNota) << "the song's first note is played, at its time";
}

}  // namespace
