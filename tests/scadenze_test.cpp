// What the players tell the platform's deadlines (Platform::scadenze), on
// simulated time: the due time of every message, tone and cue they hand
// over, and the ends of their waits. The pump here honours those ends as the
// console pump does, never returning before one, so that the due times can
// be checked against the times things were handed over.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/scadenze.h"
#include "play/midisong_blaster.h"
#include "play/midisong_speaker.h"
#include "support/random_script.h"
#include "support/sim_platform.h"
#include "support/test_files.h"
#include "support/wav_images.h"
#include "tools/script.h"

namespace {

// One thing handed to an output: when (simulated µs), what, and the due
// time told for it (µs, negative when none).
struct Invio {
  uint64_t us;
  std::string cosa;
  double dovuto;
};

// Simulated time with a pump that jumps to the end of the wait it is told,
// and outputs that record what they are handed with the due time told.
struct Puntuale : Pump, Scadenze {
  SimPlatform sim;
  std::vector<Invio> inviati;
  double scadenza = -1;  // the end told for the next pump
  double dovuto = -1;    // the due time told for the next send

  struct Midi : RecorderMidiOutputs {
    explicit Midi(Puntuale& p) : RecorderMidiOutputs(p.sim.time), p_(p) {}
    void shortMsg(Handle h, uint32_t m) override {
      char t[16];
      std::snprintf(t, sizeof t, "%02x %02x %02x", m & 0xFF, (m >> 8) & 0xFF, (m >> 16) & 0xFF);
      p_.registra(t);
      RecorderMidiOutputs::shortMsg(h, m);
    }
    void longMsg(Handle h, const uint8_t* m, size_t n) override {
      p_.registra("sysex " + std::to_string(n));
      RecorderMidiOutputs::longMsg(h, m, n);
    }
    Puntuale& p_;
  } midi{*this};
  struct Tono : SimToneGenerator {
    explicit Tono(Puntuale& p) : SimToneGenerator(p.sim.time), p_(p) {}
    void setAction(int a) override {
      if (a == 1) p_.registra("tone");
      SimToneGenerator::setAction(a);
    }
    Puntuale& p_;
  } tono{*this};
  struct Campioni : SimSamplePlayer {
    explicit Campioni(Puntuale& p) : SimSamplePlayer(p.sim.time), p_(p) {}
    using SimSamplePlayer::play;
    bool play(const std::shared_ptr<const PreparedSample>& s, bool w) override {
      p_.registra("wav");
      return SimSamplePlayer::play(s, w);
    }
    Puntuale& p_;
  } campioni{*this};

  Platform platform() { return {&sim.time, this, &midi, &tono, &campioni, this}; }

  void registra(const std::string& cosa) {
    inviati.push_back({sim.time.nowUs(), cosa, dovuto});
    dovuto = -1;
  }
  void attesa(uint32_t origineMs, double dopoUs) override {
    scadenza = origineMs * 1000.0 + dopoUs;
  }
  void invio(uint32_t origineMs, double dopoUs) override { dovuto = origineMs * 1000.0 + dopoUs; }
  void pumpOne() override {
    if (scadenza > double(sim.time.nowUs())) sim.time.setNowUs(uint64_t(std::ceil(scadenza)));
    scadenza = -1;
    sim.time.pumpOne();
  }
};

Bytes tempo(uint32_t us) { return {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}; }

// Default tempo, 96 ticks per quarter; from tick 100 a quarter lasts 400 ms.
// Every entry counts from its own tick, entry 0 from tick 0. Ticks chosen so
// that no due time but tick 0's falls on a whole millisecond.
const uint32_t kCambio = 100;
double secondiDi(uint32_t tick) {
  if (tick < kCambio) return tick * 0.5 / 96;
  return kCambio * 0.5 / 96 + (tick - kCambio) * 0.4 / 96;
}

// The first whole millisecond of the clock at which a wait's own test for
// tick passes at percento: song milliseconds run percento/100 as fast as the
// clock's, and the due time is truncated to whole milliseconds.
double limiteMs(uint32_t tick, int percento) {
  return std::ceil(std::floor(secondiDi(tick) * 1000) * 100 / percento);
}

class ScadenzeBlaster : public ::testing::TestWithParam<int> {};

// The blaster: each event's message, system-exclusive message and cue is
// told due at its tick's time on the tempo map, scaled by the tempo; the
// reset and the stop are not. A pump that never returns before a wait's end
// gets every one of them handed over at its due time, never before.
TEST_P(ScadenzeBlaster, BlasterTellsEachEventsDueTimeAndNeverSendsBeforeIt) {
  const int percento = GetParam();
  std::string dir = tempDir() + "/scadenze-blaster-" + std::to_string(percento);
  ASSERT_EQ(runCommand("mkdir -p '" + dir + "'", nullptr), 0);
  std::vector<Timed> ev = {{0, {0x90, 60, 100}},
                           {7, {0xB0, 7, 90}},
                           {50, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
                           {61, {0x80, 60, 0}},
                           {kCambio, tempo(400000)},
                           {133, {0x91, 64, 80}},
                           {133, {0xE1, 0, 70}},
                           {250, {0x81, 64, 0}}};
  {
    Bytes b = smf(0, 96, {timedTrack(ev)});
    std::ofstream(dir + "/s.mid", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    Bytes w = wavtest::image(1, 8000, 1, 16, std::vector<int32_t>(80, 1000));
    std::ofstream(dir + "/c.wav", std::ios::binary).write(reinterpret_cast<const char*>(w.data()), std::streamsize(w.size()));
    std::ofstream(dir + "/s.suo") << "77 c.wav\n";
  }
  Puntuale p;
  int8_t errore = 9;
  MidiSongBlaster song((dir + "/s.mid").c_str(), errore, nullptr, p.platform());
  ASSERT_EQ(errore, 0);
  ASSERT_EQ(song.CaricaWave(), 0);
  song.CambiaTempo(percento);
  song.DevicioScelto = 1;
  ASSERT_EQ(song.Reset(), 0);
  ASSERT_EQ(song.Suona(), 0);

  // Expected: what each event hands over and its tick, in order.
  const std::vector<std::pair<std::string, uint32_t>> eventi = {
      {"90 3c 64", 0}, {"b0 07 5a", 7}, {"sysex 6", 50}, {"80 3c 00", 61}, {"wav", 77},
      {"91 40 50", 133}, {"e1 00 46", 133}, {"81 40 00", 250}};
  const size_t kReset = 96, kStop = 32;
  ASSERT_EQ(p.inviati.size(), kReset + eventi.size() + kStop);
  for (size_t i = 0; i < kReset; ++i) EXPECT_LT(p.inviati[i].dovuto, 0) << "reset message " << i << " has a due time";
  for (size_t i = 0; i < kStop; ++i)
    EXPECT_LT(p.inviati[kReset + eventi.size() + i].dovuto, 0) << "stop message " << i << " has a due time";
  // Song time 0 is the millisecond of the reset: no time passes before it.
  const double origine = std::floor(p.inviati[kReset - 1].us / 1000.0) * 1000;
  for (size_t k = 0; k < eventi.size(); ++k) {
    const Invio& v = p.inviati[kReset + k];
    EXPECT_EQ(v.cosa, eventi[k].first) << k;
    ASSERT_GE(v.dovuto, 0) << v.cosa << " has no due time";
    double atteso = origine + secondiDi(eventi[k].second) * 1e6 * 100 / percento;
    EXPECT_NEAR(v.dovuto, atteso, 0.5) << v.cosa;
    EXPECT_GE(double(v.us), v.dovuto) << v.cosa << " handed over before it was due";
    // As soon as both the due time and the wait's whole millisecond passed.
    double pronto = std::max(v.dovuto, origine + limiteMs(eventi[k].second, percento) * 1000);
    EXPECT_LT(double(v.us), pronto + 2 * SimTime::kStepUs + 1) << v.cosa;
  }
}

INSTANTIATE_TEST_SUITE_P(Tempi, ScadenzeBlaster, ::testing::Values(100, 75, 25, 400),
                         [](const auto& info) { return "tempo" + std::to_string(info.param); });

// The speaker: a note added to an empty set starts a chain of tones, each
// told due at that note's time (a tone generator plays one tone at a time,
// so a later one falls due when the one before it ends); its first tone is
// handed over at that time, never before. A note after the set emptied
// starts a new chain at its own time.
TEST(ScadenzeSpeaker, EachChainOfTonesIsDueAtTheNoteThatStartedIt) {
  std::vector<Timed> ev = {{0, {0x90, 60, 100}}, {30, {0x90, 64, 100}}, {60, {0x80, 60, 0}},
                           {60, {0x80, 64, 0}},  {90, {0x90, 67, 100}}, {120, {0x80, 67, 0}}};
  std::string path = writeTempFile("scadenze-speaker.mid", smf(0, 96, {timedTrack(ev)}));
  Puntuale p;
  int8_t errore = 9;
  MidiSongSpeaker song(path.c_str(), errore, nullptr, p.platform());
  ASSERT_EQ(errore, 0);
  ASSERT_EQ(song.Suona(), 0);

  ASSERT_FALSE(p.inviati.empty());
  const double primo = secondiDi(0) * 1e6, secondo = secondiDi(90) * 1e6;
  size_t catena2 = 0;
  for (size_t i = 0; i < p.inviati.size(); ++i) {
    const Invio& v = p.inviati[i];
    ASSERT_EQ(v.cosa, "tone") << i;
    ASSERT_GE(v.dovuto, 0) << "tone " << i << " has no due time";
    if (v.us < secondo) {
      EXPECT_NEAR(v.dovuto, primo, 0.5) << "tone " << i;
    } else {
      if (catena2 == 0) catena2 = i;
      EXPECT_NEAR(v.dovuto, secondo, 0.5) << "tone " << i;
    }
  }
  ASSERT_GT(catena2, 1u) << "the second note's chain never started";
  for (size_t i : {size_t(0), catena2}) {
    EXPECT_GE(double(p.inviati[i].us), p.inviati[i].dovuto) << "tone " << i << " handed over before it was due";
    EXPECT_LT(double(p.inviati[i].us), p.inviati[i].dovuto + 4 * SimTime::kStepUs + 1) << "tone " << i;
  }
}

class ScadenzeSpeakerCue : public ::testing::TestWithParam<int> {};

// The speaker's sample cues: each told due at its tick's time, scaled by the
// tempo, and handed over then, never before: in a rest as soon as that time
// and the wait's whole millisecond have passed (the wait's told end has the
// pump sleep until then), while a note is held at the end of the tone that
// sounds at that time. The tones keep the due time of their chain.
TEST_P(ScadenzeSpeakerCue, EachCueIsDueAtItsTickAndHandedOverThen) {
  const int percento = GetParam();
  std::string dir = tempDir() + "/scadenze-speaker-" + std::to_string(percento);
  ASSERT_EQ(runCommand("mkdir -p '" + dir + "'", nullptr), 0);
  std::vector<Timed> ev = {{0, {0x90, 60, 100}}, {30, {0x80, 60, 0}}, {40, {0xFF, 0x01, 0x01, 'x'}},
                           {70, {0x90, 64, 100}}, {kCambio, tempo(400000)}, {133, {0x80, 64, 0}}};
  {
    Bytes b = smf(0, 96, {timedTrack(ev)});
    std::ofstream(dir + "/s.mid", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    Bytes w = wavtest::image(1, 8000, 1, 16, std::vector<int32_t>(80, 1000));
    std::ofstream(dir + "/c.wav", std::ios::binary).write(reinterpret_cast<const char*>(w.data()), std::streamsize(w.size()));
    std::ofstream(dir + "/s.suo") << "50 c.wav\n85 c.wav";
  }
  Puntuale p;
  int8_t errore = 9;
  MidiSongSpeaker song((dir + "/s.mid").c_str(), errore, nullptr, p.platform());
  ASSERT_EQ(errore, 0);
  ASSERT_EQ(song.CaricaWave(), 0);
  song.CambiaTempo(percento);
  ASSERT_EQ(song.Suona(), 0);

  auto dovuto = [&](uint32_t tick) { return secondiDi(tick) * 1e6 * 100 / percento; };
  std::vector<const Invio*> cue;
  for (const Invio& v : p.inviati) {
    ASSERT_GE(v.dovuto, 0) << v.cosa << " at " << v.us << " has no due time";
    if (v.cosa == "wav") {
      cue.push_back(&v);
    } else {
      EXPECT_NEAR(v.dovuto, dovuto(v.us < dovuto(70) ? 0 : 70), 0.5) << "tone at " << v.us;
      EXPECT_TRUE(v.us < dovuto(30) + 15000 || v.us >= dovuto(70)) << "a tone in the rest, at " << v.us;
    }
  }
  ASSERT_EQ(cue.size(), 2u);
  const uint32_t tick[2] = {50, 85};
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(cue[k]->dovuto, dovuto(tick[k]), 0.5) << "cue " << k;
    EXPECT_GE(double(cue[k]->us), cue[k]->dovuto) << "cue " << k << " handed over before it was due";
  }
  double pronto = std::max(cue[0]->dovuto, limiteMs(50, percento) * 1000);
  EXPECT_LT(double(cue[0]->us), pronto + 2 * SimTime::kStepUs + 1) << "the cue in the rest";
  EXPECT_LT(double(cue[1]->us), limiteMs(85, percento) * 1000 + 14000 + 4 * SimTime::kStepUs)
      << "the cue during the note";
}

INSTANTIATE_TEST_SUITE_P(Tempi, ScadenzeSpeakerCue, ::testing::Values(100, 50, 200),
                         [](const auto& info) { return "tempo" + std::to_string(info.param); });

// One performance on SimTime, as fonivar-cli log runs it: every message,
// tone and sample call with its millisecond, and how many pumps it took.
struct Registrata {
  std::vector<std::string> righe;
  uint64_t pumps = 0;
};

Registrata registra(const std::string& path, bool speaker, const std::string& script, bool scadenze) {
  SimPlatform sim;
  Platform p = sim.platform();
  if (scadenze) p.scadenze = &sim.time;
  int8_t errore = 9;
  std::unique_ptr<MidiSongWave> song;
  if (speaker)
    song = std::make_unique<MidiSongSpeaker>(path.c_str(), errore, nullptr, p);
  else
    song = std::make_unique<MidiSongBlaster>(path.c_str(), errore, nullptr, p);
  EXPECT_EQ(errore, 0);
  std::vector<Comando> comandi;
  std::string sbaglio;
  EXPECT_TRUE(leggiScript(script, comandi, sbaglio)) << sbaglio;
  programma(comandi, sim.time, *song);
  song->ConsegnaOutput(speaker ? 0 : 1, &sim.tone);
  if (song->Reset() == 0) song->Suona();
  Registrata r;
  r.righe = sim.log();
  for (const auto& t : sim.tone.tones)
    r.righe.push_back(std::to_string(t.startMs) + " tone " + std::to_string(t.frequency) + " " +
                      std::to_string(t.length));
  for (const auto& c : sim.samples.calls) r.righe.push_back(std::to_string(c.ms) + (c.stop ? " stop" : " wav"));
  r.pumps = sim.time.pumps();
  return r;
}

// Told the players' deadlines, the simulated clock goes from one to the next
// instead of stepping 10 µs at a time, and nothing the players do changes:
// the same messages, tones and cues at the same milliseconds, through seeks,
// mutes and stops; in far fewer pumps when the song has rests.
TEST(ScadenzeSimTime, TheClockJumpsToEachDeadlineAndThePerformanceIsTheSame) {
  // Ten notes over three minutes, a tempo change among them.
  std::vector<Timed> rado;
  for (uint32_t i = 0; i < 10; ++i) {
    rado.push_back({i * 3456 + 7, {0x90, uint8_t(60 + i), 100}});
    rado.push_back({i * 3456 + 1500, {0x80, uint8_t(60 + i), 0}});
  }
  rado.push_back({10000, tempo(612345)});
  const std::string radoPath = writeTempFile("scadenze-rado.mid", smf(0, 96, {timedTrack(rado)}));
  const std::string demo = std::string(FONIVAR_SOURCE_DIR) + "/demo/demo.mid";
  std::mt19937 rng(1919);
  struct Case {
    std::string what, path;
    bool speaker;
    std::string script;
    uint64_t meno;  // at least this many times fewer pumps
  } cases[] = {
      {"sparse, blaster", radoPath, false, "", 10000},
      {"sparse, speaker", radoPath, true, "", 100},
      {"sparse, blaster, scripted", radoPath, false, randomScript(rng, 150000), 10000},
      {"sparse, speaker, scripted", radoPath, true, randomScript(rng, 150000), 100},
      {"demo, blaster, scripted", demo, false, randomScript(rng, 60000, ScriptShape{12, 8, true}), 100},
      {"demo, speaker, scripted", demo, true, randomScript(rng, 60000, ScriptShape{12, 8, true}), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.script);
    Registrata passi = registra(c.path, c.speaker, c.script, false);
    Registrata salti = registra(c.path, c.speaker, c.script, true);
    ASSERT_GT(passi.righe.size(), 20u);
    EXPECT_EQ(salti.righe, passi.righe);
    EXPECT_LE(salti.pumps * c.meno, passi.pumps) << salti.pumps << " against " << passi.pumps;
  }
}

}  // namespace
