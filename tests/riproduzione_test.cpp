// The playback both front ends stand on: what loading keeps, the settings
// every song takes, and the order and the stops of a performance's start.
#include "play/riproduzione.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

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

}  // namespace
