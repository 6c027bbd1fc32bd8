#include "play/midisong_blaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "support/recording_interfaccia.h"
#include "support/recording_presenter.h"
#include "support/dense_tempo_song.h"
#include "support/sim_platform.h"
#include "support/stuck_notes.h"
#include "support/test_files.h"

namespace {
using Lines = std::vector<std::string>;
const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};

struct Player {
  SimPlatform sim;
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  int8_t errore = 9;
  std::unique_ptr<MidiSongBlaster> song;

  explicit Player(const Bytes& file, std::vector<std::string> devices = {"Registratore MIDI"}) : sim(devices) {
    static int n = 0;
    std::string path = writeTempFile("blaster" + std::to_string(n++) + ".mid", file);
    song = std::make_unique<MidiSongBlaster>(path.c_str(), errore, &bridge, sim.platform());
    EXPECT_EQ(errore, 0);
    bridge.calls.clear();
  }

  // As the Play command: choose the device, reset, perform.
  uint8_t play(int8_t device = 1) {
    song->DevicioScelto = device;
    song->Reset();
    sim.midi.log.clear();
    return song->Suona();
  }

  // Log lines without the closing silence (sustain off + all notes off on
  // every channel).
  Lines music() const {
    Lines l = sim.log();
    if (l.size() >= 32) l.resize(l.size() - 32);
    return l;
  }

  bool has(const std::string& call) const {
    return std::find(bridge.calls.begin(), bridge.calls.end(), call) != bridge.calls.end();
  }
};

Bytes song1(const Bytes& body, int division = 96) { return smf(0, division, {cat({body, kEot})}); }

// Ticks are milliseconds: 1000 per quarter note at one second each, from
// tick 0.
Bytes msSongOf(std::vector<Timed> events) {
  events.insert(events.begin(), Timed{0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}});
  return smf(0, 1000, {timedTrack(events)});
}

TEST(BlasterPlay, EmptySongReportsTheTempoAndSilencesEveryChannel) {
  Player p(song1({}));
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.bridge.calls.front(), "tempo 500000 0");
  Lines log = p.sim.log();
  ASSERT_EQ(log.size(), 32u);
  for (int c = 0; c < 16; ++c) {
    char sustain[16], off[16];
    std::snprintf(sustain, sizeof sustain, "0 b%x 40 00", c);
    std::snprintf(off, sizeof off, "0 b%x 7b 00", c);
    EXPECT_EQ(log[2 * c], sustain);
    EXPECT_EQ(log[2 * c + 1], off);
  }
  EXPECT_FALSE(p.sim.midi.isOpen(0));
  EXPECT_EQ(p.song->Suonando, 0);
  EXPECT_EQ(p.song->TickTempi[0], 0);
}

TEST(BlasterPlay, ResetSendsItsSixPassesAndClosesTheDevice) {
  Player p(song1({}));
  p.song->DevicioScelto = 1;
  EXPECT_EQ(p.song->Reset(), 0);
  Lines log = p.sim.log();
  ASSERT_EQ(log.size(), 96u);
  const char* passes[6] = {"b%x 7b 00", "b%x 07 6e", "b%x 01 00", "b%x 0b 7f", "b%x 0a 41", "e%x 00 40"};
  for (int pass = 0; pass < 6; ++pass)
    for (int c = 0; c < 16; ++c) {
      char expected[24];
      std::snprintf(expected, sizeof expected, passes[pass], c);
      EXPECT_EQ(log[pass * 16 + c], std::string("0 ") + expected);
    }
  EXPECT_FALSE(p.sim.midi.isOpen(0));
  EXPECT_TRUE(p.bridge.calls.empty());
}

struct TimingCase {
  const char* name;
  Bytes body;
  int division;
  Lines expected;
};

class BlasterTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(BlasterTiming, EventsAreSentAtTheirTempoMapTime) {
  Player p(song1(GetParam().body, GetParam().division));
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.music(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlasterTiming,
    ::testing::Values(
        // Entry 0 counts from tick 0: the first event goes at once.
        TimingCase{"first_event_at_once", {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}, 96,
                   {"0 90 3c 40", "500 80 3c 00"}},
        TimingCase{"tempo_at_tick_zero_plays_at_once",
                   {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}, 96,
                   {"0 90 3c 40", "500 80 3c 00"}},
        TimingCase{"tempo_change_mid_song",
                   {0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0x80, 0x3C, 0x00,
                    0x83, 0x60, 0x90, 0x3E, 0x40},
                   480, {"0 90 3c 40", "500 80 3c 00", "750 90 3e 40"}},
        // Tempos 1000000 and 250000 both at tick 96: the later one rules from there.
        TimingCase{"two_tempos_between_two_events_time_with_the_last",
                   {0x00, 0x90, 0x3C, 0x40, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x51, 0x03, 0x03,
                    0xD0, 0x90, 0x60, 0x80, 0x3C, 0x00, 0x60, 0x90, 0x3C, 0x40},
                   96, {"0 90 3c 40", "750 80 3c 00", "1000 90 3c 40"}},
        TimingCase{"smpte_division", {0x00, 0x90, 0x3C, 0x40, 0x87, 0x68, 0x80, 0x3C, 0x00}, 0xE728,
                   {"0 90 3c 40", "1000 80 3c 00"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Note-ons sent from log entry `from` on, as (ms, key).
std::vector<std::pair<uint32_t, int>> noteOns(const Player& p, size_t from = 0) {
  std::vector<std::pair<uint32_t, int>> out;
  for (size_t i = from; i < p.sim.midi.log.size(); ++i) {
    uint32_t m = p.sim.midi.log[i].message;
    if ((m & 0xF0) == 0x90 && (m >> 16) != 0) out.push_back({p.sim.midi.log[i].ms, int((m >> 8) & 0x7F)});
  }
  return out;
}

// Each sent note-on against the notes expected, due at inizio + their map time.
void expectNotesAt(const std::vector<std::pair<uint32_t, int>>& sent,
                   const std::vector<DenseTempoSong::Nota>& expected, double inizio) {
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].second, expected[i].key) << "note " << i;
    EXPECT_NEAR(double(sent[i].first), inizio + expected[i].ms, 1.0) << "note " << i << " at tick " << expected[i].tick;
  }
}

TEST(BlasterTempo, TwoChangesBetweenEventsAreBothPassedAndShown) {
  DenseTempoSong d(120);
  Player p(d.file);
  EXPECT_EQ(p.play(), 0);
  expectNotesAt(noteOns(p), d.notes, 0);
  // Every change up to the last event (the last note-off) is shown once, in order.
  EXPECT_EQ(DenseTempoSong::tempoCalls(p.bridge.calls), d.temposShown());
}

TEST(BlasterTempo, CatchUpAfterASeekStepsOverEveryChange) {
  // Two changes between notes, and twenty (2,001 in the song).
  const DenseTempoSong songs[] = {DenseTempoSong(120), DenseTempoSong(100, 24)};
  struct Case {
    const char* name;
    bool forward;
    int secondi;
    uint32_t from;
  };
  const Case cases[] = {{"forward", true, 10, 5000}, {"backward", false, 10, 25000}};
  for (const DenseTempoSong& d : songs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(d.tempi.size()) + " tempos");
      Player p(d.file);
      uint32_t at =
          d.quietMoment(c.from, [&](uint32_t t) { return DenseTempoSong::salto(t, c.forward, c.secondi); });
      size_t mark = 0;
      double inizio = 0, landed = 0;
      p.sim.time.at(at, [&] {
        mark = p.sim.midi.log.size();
        if (c.forward)
          p.song->Forward(c.secondi);
        else
          p.song->Backward(c.secondi);
        landed = double(p.sim.time.nowMs() - p.song->Inizio);
        inizio = p.sim.time.nowMs() - landed;  // before the start after a forward jump
      });
      EXPECT_EQ(p.play(), 0);
      ASSERT_GT(landed, 1000.0) << c.name;
      // The notes not yet past on the moved clock play, each at its map time.
      std::vector<DenseTempoSong::Nota> rest = d.notesAfter(landed);
      SCOPED_TRACE(c.name);
      expectNotesAt(noteOns(p, mark), rest, inizio);
    }
  }
}

TEST(BlasterPlay, DispatchOnEnabledAndMutedChannels) {
  // Channel 1 is muted: its notes stay unsent but are shown; controllers,
  // programs, pressures and bends are sent.
  Player p(song1({0x00, 0xC1, 0x05, 0x00, 0xB1, 0x07, 0x64, 0x00, 0xB1, 0x0A, 0x20, 0x00, 0x91, 0x3C, 0x40,
                  0x00, 0xA1, 0x3C, 0x10, 0x00, 0xD1, 0x10, 0x00, 0xE1, 0x00, 0x50, 0x00, 0x90, 0x3E, 0x40,
                  0x10, 0x91, 0x3C, 0x00, 0x00, 0x90, 0x3E, 0x00}));
  p.song->ToggleChan(1, 0);
  p.bridge.calls.clear();
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.music(), (Lines{"0 c1 05 00", "0 b1 07 64", "0 b1 0a 20", "0 a1 3c 10", "0 d1 10 00", "0 90 3e 40",
                              "0 e1 00 50", "83 90 3e 00"}));
  EXPECT_EQ(p.bridge.calls, (Lines{"tempo 500000 0", "program 1 5", "vol 1 100", "pan 1 32", "noteon 1 60 64 0",
                                   "noteon 0 62 64 1", "bend 1 0 0", "noteoff 1 0 0", "noteoff 0 0 0"}));
}

TEST(BlasterPlay, TextsAndCuesAreReported) {
  Player p(song1({0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x10, 0xFF, 0x05, 0x01, 'x'}));
  EXPECT_EQ(p.play(), 0);
  EXPECT_TRUE(p.has("testo hi"));
  EXPECT_TRUE(p.has("testo x"));
}

TEST(BlasterPlay, NoDeviceChosenIsRefused) {
  Player p(song1({0x00, 0x90, 0x3C, 0x40}));
  EXPECT_EQ(p.song->Suona(), 1);
  EXPECT_EQ(p.boxes.texts(), Lines{"Errore, device non selezionata"});
  EXPECT_TRUE(p.sim.log().empty());
}

// A platform without one service: those the device player requires refuse
// the reset and the performance before anything is opened or waited for;
// the others are not needed.
struct MissingCase {
  const char* name;
  void (*togli)(Platform&);
  bool required;
};

class BlasterPlatform : public ::testing::TestWithParam<MissingCase> {};

TEST_P(BlasterPlatform, RequiresClockPumpAndMidiOutputs) {
  const MissingCase& c = GetParam();
  SimPlatform sim;
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  Platform macchina = sim.platform();
  c.togli(macchina);
  std::string path = writeTempFile(std::string("missing_") + c.name + ".mid", song1({0x00, 0x90, 0x3C, 0x40}));
  int8_t errore = 9;
  MidiSongBlaster song(path.c_str(), errore, &bridge, macchina);
  ASSERT_EQ(errore, 0);
  bridge.calls.clear();
  song.DevicioScelto = 1;
  uint8_t reset = song.Reset(), suona = song.Suona();
  if (c.required) {
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(suona, 1);
    EXPECT_EQ(boxes.texts(), (Lines{"Errore, piattaforma incompleta", "Errore, piattaforma incompleta"}));
    EXPECT_TRUE(sim.log().empty());
    EXPECT_EQ(sim.time.pumps(), 0u);
    EXPECT_TRUE(bridge.calls.empty());
  } else {
    EXPECT_EQ(reset, 0);
    EXPECT_EQ(suona, 0);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(sim.log().size(), 96u + 1u + 32u) << "reset, the note, the closing silence";
  }
  EXPECT_EQ(song.Suonando, 0);
  EXPECT_EQ(song.MidiAperto, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, BlasterPlatform,
                         ::testing::Values(MissingCase{"clock", [](Platform& m) { m.clock = nullptr; }, true},
                                           MissingCase{"pump", [](Platform& m) { m.pump = nullptr; }, true},
                                           MissingCase{"midi", [](Platform& m) { m.midi = nullptr; }, true},
                                           MissingCase{"tone", [](Platform& m) { m.tone = nullptr; }, false},
                                           MissingCase{"samples", [](Platform& m) { m.samples = nullptr; }, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OpenErrorCase {
  MidiOutputs::OpenResult code;
  const char* text;
};

class BlasterOpenErrors : public ::testing::TestWithParam<OpenErrorCase> {};

TEST_P(BlasterOpenErrors, ShowTheCodeAndTheListNumber) {
  Player p(song1({0x00, 0x90, 0x3C, 0x40}), {"A", "B"});
  p.sim.midi.failOpen(1, GetParam().code);
  p.song->DevicioScelto = 2;
  EXPECT_EQ(p.song->Reset(), 1);
  EXPECT_EQ(p.song->Suona(), 1);
  EXPECT_EQ(p.boxes.texts(), (Lines{GetParam().text, GetParam().text}));
  EXPECT_EQ(p.boxes.boxes[0].caption, "Errore");
  EXPECT_EQ(p.song->Suonando, 0);
  EXPECT_EQ(p.song->MidiAperto, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlasterOpenErrors,
    ::testing::Values(
        OpenErrorCase{MidiOutputs::kBadDeviceId, "Errore Apertura Midi (2) Devicio (2) Bad Device ID"},
        OpenErrorCase{MidiOutputs::kAllocated, "Errore Apertura Midi (4) Devicio (2) Already Allocated"},
        OpenErrorCase{MidiOutputs::OpenResult(5), "Errore Apertura Midi (5) Devicio (2) "},
        OpenErrorCase{MidiOutputs::kNoMemory, "Errore Apertura Midi (7) Devicio (2) No Memory for Device"},
        OpenErrorCase{MidiOutputs::kNoDriver, "Errore Apertura Midi (66) Devicio (2) No Map"},
        OpenErrorCase{MidiOutputs::kNoDevice, "Errore Apertura Midi (68) Devicio (2) No Device"}));

TEST(BlasterOpenErrors, AnOutputThatSaidWhyItCannotOpenIsNotReportedAgain) {
  Player p(song1({0x00, 0x90, 0x3C, 0x40}), {"A", "B"});
  p.sim.midi.failOpen(1, MidiOutputs::kRiferito);
  p.song->DevicioScelto = 2;
  EXPECT_EQ(p.song->Reset(), 1);
  EXPECT_EQ(p.song->Suona(), 1);
  EXPECT_TRUE(p.boxes.boxes.empty()) << p.boxes.texts()[0];
  EXPECT_EQ(p.song->Suonando, 0);
  EXPECT_EQ(p.song->MidiAperto, 0);
}

// Each second s of 30: a note on channel 0 (off half a second later), a
// volume of s and program s on channel 2, a bend on channel 0; a text every
// 5 s. Division 96 with a tempo of 500000 at tick 0: 192 ticks a second.
Bytes steadySong() {
  std::vector<Timed> ev = {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}};
  for (uint32_t s = 0; s < 30; ++s) {
    uint32_t t = s * 192;
    ev.push_back({t, {0x90, 0x3C, 0x40}});
    ev.push_back({t, {0xB2, 0x07, uint8_t(s)}});
    ev.push_back({t, {0xC2, uint8_t(s)}});
    ev.push_back({t, {0xE0, 0x00, 0x50}});
    if (s % 5 == 0) ev.push_back({t, {0xFF, 0x01, 0x01, uint8_t('A' + s / 5)}});
    ev.push_back({t + 96, {0x80, 0x3C, 0x00}});
  }
  return smf(0, 96, {timedTrack(ev)});
}

TEST(BlasterSeek, ForwardCatchesUpSendingControllersOnly) {
  Player p(steadySong());
  p.sim.time.at(5000, [&] { p.song->Forward(10); });
  EXPECT_EQ(p.play(), 0);
  Lines log = p.sim.log();
  // From 5000 ms the events of seconds 5 to 14 are passed at once: their
  // controllers and programs are sent, their notes and bends are not.
  std::vector<std::string> at5000;
  for (const std::string& l : log)
    if (l.rfind("5000 ", 0) == 0) at5000.push_back(l);
  EXPECT_EQ(std::count(at5000.begin(), at5000.end(), "5000 b2 07 0e"), 1);
  EXPECT_EQ(std::count(at5000.begin(), at5000.end(), "5000 c2 0e 00"), 1);
  // Only second 15's note, the first event not yet past, is sent at once.
  EXPECT_EQ(std::count(at5000.begin(), at5000.end(), "5000 90 3c 40"), 1);
  EXPECT_EQ(std::count(at5000.begin(), at5000.end(), "5000 e0 00 50"), 1);
  EXPECT_NE(std::find(log.begin(), log.end(), "6000 90 3c 40"), log.end());
  EXPECT_TRUE(p.has("secondi"));
  ASSERT_FALSE(p.sim.samples.calls.empty());
  EXPECT_TRUE(p.sim.samples.calls.front().stop);
}

// Key and channel pressure go as they fall due, in play, and as notes are
// not while a jump is caught up.
TEST(BlasterSeek, PressuresAreSentInPlayButNotWhileCatchingUp) {
  std::vector<Timed> ev = {{0, {0x90, 0x3C, 0x40}}, {19000, {0x80, 0x3C, 0x00}}};
  for (uint8_t s = 0; s < 19; ++s) {
    ev.push_back({s * 1000u, {0xA0, 0x3C, s}});
    ev.push_back({s * 1000u, {0xD0, uint8_t(s + 32)}});
  }
  Player p(msSongOf(ev));
  p.sim.time.at(2500, [&] { p.song->Forward(10); });
  EXPECT_EQ(p.play(), 0);
  Lines pressures;
  for (const std::string& l : p.music())
    if (l.find(" a0 ") != std::string::npos || l.find(" d0 ") != std::string::npos) pressures.push_back(l);
  Lines expected;
  char line[32];
  for (unsigned s = 0; s < 19; ++s) {
    if (s >= 3 && s < 13) continue;  // passed by the jump from 2.5 s to 12.5 s
    unsigned ms = s < 3 ? s * 1000 : s * 1000 - 10000;
    std::snprintf(line, sizeof line, "%u a0 3c %02x", ms, s);
    expected.push_back(line);
    std::snprintf(line, sizeof line, "%u d0 %02x 00", ms, s + 32);
    expected.push_back(line);
  }
  EXPECT_EQ(pressures, expected);
}

TEST(BlasterSeek, BackwardReplaysFromTheStartUpToTheTarget) {
  Player p(steadySong());
  int16_t shownAfter = -1;
  p.sim.time.at(25000, [&] {
    p.song->Backward(10);
    shownAfter = p.song->LeggiSecondi();
  });
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(shownAfter, 15);
  Lines log = p.sim.log();
  // Controllers of seconds 0 to 14 are re-sent at once, then second 15 plays.
  EXPECT_EQ(std::count(log.begin(), log.end(), "25000 b2 07 00"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "25000 b2 07 0e"), 1);
  EXPECT_NE(std::find(log.begin(), log.end(), "25000 90 3c 40"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "26000 90 3c 40"), log.end());
  EXPECT_EQ(p.sim.log().back(), "39500 bf 7b 00");
}

TEST(BlasterSeek, BackwardBeforeTheStartRestartsWithoutCatchUp) {
  Player p(steadySong());
  p.sim.time.at(7500, [&] { p.song->Backward(10); });
  EXPECT_EQ(p.play(), 0);
  Lines log = p.sim.log();
  // The held event (second 8's note on) is dispatched once, at once; then the
  // song starts again from its first event with song time 0.
  EXPECT_NE(std::find(log.begin(), log.end(), "7500 90 3c 40"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "7500 b2 07 00"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "8500 90 3c 40"), log.end());
  EXPECT_EQ(p.sim.log().back(), "37000 bf 7b 00");
}

TEST(BlasterSeek, ForwardPastTheEndEndsThePerformance) {
  Player p(steadySong());
  p.sim.time.at(25000, [&] { p.song->Forward(60); });
  EXPECT_EQ(p.play(), 0);
  Lines log = p.sim.log();
  EXPECT_EQ(log.back(), "25000 bf 7b 00");
  for (const std::string& l : log)
    if (l.rfind("25000", 0) == 0) {
      EXPECT_EQ(l.find(" 90 3c 40"), std::string::npos) << l;
    }
}

TEST(BlasterSeek, SeekingOutsideAPerformanceDoesNothing) {
  Player p(steadySong());
  p.song->Forward(10);
  p.song->Backward(10);
  EXPECT_TRUE(p.sim.log().empty());
  EXPECT_TRUE(p.bridge.calls.empty());
  EXPECT_EQ(p.song->Saltando, 0);
}

TEST(BlasterMute, MutingSilencesTheChannelAtOnceAndUnmutingSendsNothing) {
  Player p(steadySong());
  p.sim.time.at(2200, [&] { p.song->ToggleChan(0, 0); });
  p.sim.time.at(4200, [&] { p.song->ToggleChan(0, 1); });
  EXPECT_EQ(p.play(), 0);
  Lines log = p.sim.log();
  auto at = [&](const char* l) { return std::find(log.begin(), log.end(), l) != log.end(); };
  EXPECT_TRUE(at("2200 b0 40 00"));
  EXPECT_TRUE(at("2200 b0 7b 00"));
  EXPECT_FALSE(at("3000 90 3c 40"));
  EXPECT_FALSE(at("4000 90 3c 40"));
  EXPECT_TRUE(at("5000 90 3c 40"));
  EXPECT_TRUE(at("3000 e0 00 50")) << "bends reach a muted channel";
  for (const std::string& l : log) EXPECT_EQ(l.rfind("4200", 0), std::string::npos) << "unmuting sends nothing";
}

TEST(BlasterStop, StopRequestEndsTheWaitAtOnce) {
  // A note held through a 10 s rest; Stop at 1 s.
  Player p(song1({0x00, 0x90, 0x3C, 0x40, 0x8F, 0x00, 0x80, 0x3C, 0x00}));
  p.sim.time.at(1000, [&] { p.song->Smetti(); });
  EXPECT_EQ(p.play(), 0);
  Lines log = p.sim.log();
  EXPECT_EQ(log.front(), "0 90 3c 40");
  EXPECT_EQ(log[1], "1000 b0 40 00");
  EXPECT_EQ(log[2], "1000 b0 7b 00");
  EXPECT_EQ(log.size(), 33u);
  EXPECT_EQ(p.song->Fermati, 0);
  EXPECT_EQ(p.song->Suonando, 0);
}

void expectNoStuckNotes(const std::vector<RecorderMidiOutputs::Entry>& log) {
  std::vector<uint32_t> messages;
  for (const auto& e : log) messages.push_back(e.message);
  for (const std::string& s : stuckNotes(messages)) ADD_FAILURE() << "stuck " << s;
}

// A long song body with the pedal down at times and overlapping notes, on
// channels 0 to 3 (or 6 to 9 with drums, so that channel 10 is among them).
Bytes randomNotes(std::mt19937& rng, int primo = 0) {
  Bytes t;
  for (int i = 0; i < 2000; ++i) {
    int ch = primo + int(rng() % 4);
    t = cat({t, vlq(rng() % 40), {uint8_t(0x90 + ch), uint8_t(40 + rng() % 40), 0x50}});
    if (rng() % 7 == 0) t = cat({t, {0x00, uint8_t(0xB0 + ch), 64, uint8_t(rng() % 2 ? 127 : 0)}});
    t = cat({t, vlq(rng() % 40), {uint8_t(0x80 + ch), uint8_t(40 + rng() % 40), 0x00}});
  }
  return t;
}

TEST(BlasterStuckNotes, RandomSeeksMutesAndStopsLeaveNoNoteSounding) {
  std::mt19937 rng(7);
  Bytes t = randomNotes(rng);
  for (int round = 0; round < 6; ++round) {
    Player p(song1(t));
    for (int a = 0; a < 12; ++a) {
      uint32_t ms = 500 + uint32_t(rng() % 100000);
      int what = int(rng() % 5);
      int ch = int(rng() % 4);
      p.sim.time.at(ms, [&p, what, ch] {
        switch (what) {
          case 0: p.song->Forward(10); break;
          case 1: p.song->Backward(30); break;
          case 2: p.song->ToggleChan(uint8_t(ch), 0); break;
          case 3: p.song->ToggleChan(uint8_t(ch), 1); break;
          default: p.song->Forward(60); break;
        }
      });
    }
    if (round % 2) p.sim.time.at(20000 + uint32_t(rng() % 40000), [&p] { p.song->Smetti(); });
    EXPECT_EQ(p.play(), 0);
    expectNoStuckNotes(p.sim.midi.log);
  }
}

// Due times scale by 100/PERCENT from the performance start, the first
// event's one tick included; a tempo change in the song scales alike.
struct TempoCase {
  int percento;
  Lines expected;
};

class BlasterAtATempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(BlasterAtATempo, EveryDueTimeScales) {
  // 96 per quarter at 120 bpm: on at tick 0 (0 ms), off at 96 (500 ms);
  // from tick 192 250000 per quarter: a note at 288, at 1250 ms as the map
  // computed it at loading.
  Player p(song1({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x60,
                  0x90, 0x3E, 0x40}));
  p.song->CambiaTempo(GetParam().percento);
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.music(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BlasterAtATempo,
                         ::testing::Values(TempoCase{100, {"0 90 3c 40", "500 80 3c 00", "1250 90 3e 40"}},
                                           TempoCase{50, {"0 90 3c 40", "1000 80 3c 00", "2500 90 3e 40"}},
                                           TempoCase{200, {"0 90 3c 40", "250 80 3c 00", "625 90 3e 40"}},
                                           TempoCase{25, {"0 90 3c 40", "2000 80 3c 00", "5000 90 3e 40"}},
                                           TempoCase{400, {"0 90 3c 40", "125 80 3c 00", "313 90 3e 40"}}),
                         [](const auto& info) { return "at_" + std::to_string(info.param.percento); });

TEST(BlasterAtATempo, EveryChangeOfADenseMapScalesAndTheTemposShownStayTheSongs) {
  DenseTempoSong d(60);
  for (int percento : {50, 200}) {
    Player p(d.file);
    p.song->CambiaTempo(percento);
    EXPECT_EQ(p.play(), 0);
    std::vector<std::pair<uint32_t, int>> sent = noteOns(p);
    ASSERT_EQ(sent.size(), d.notes.size()) << percento;
    for (size_t i = 0; i < sent.size(); ++i)
      // Whole song milliseconds, each worth 100/PERCENT on the clock.
      EXPECT_NEAR(double(sent[i].first), d.notes[i].ms * 100.0 / percento, std::max(1.0, 100.0 / percento))
          << percento << "% note " << i;
    EXPECT_EQ(DenseTempoSong::tempoCalls(p.bridge.calls), d.temposShown()) << percento;
  }
}

// steadySong's note of second s is due at song time s * 1000.
struct SeekCase {
  const char* name;
  int percento;
  uint32_t at;       // clock ms of the seek
  bool forward;
  int16_t shown;     // LeggiSecondi right after: song seconds
  uint32_t catchUp;  // catching up (no note) before the first note at
  uint32_t next;     // clock ms of the next second's note
};

class BlasterSeekAtATempo : public ::testing::TestWithParam<SeekCase> {};

TEST_P(BlasterSeekAtATempo, SecondsOfTheSeekAreSongSeconds) {
  const SeekCase& c = GetParam();
  Player p(steadySong());
  p.song->CambiaTempo(c.percento);
  int16_t shown = -1;
  p.sim.time.at(c.at, [&] {
    if (c.forward)
      p.song->Forward(10);
    else
      p.song->Backward(10);
    shown = p.song->LeggiSecondi();
  });
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(shown, c.shown);
  std::vector<std::pair<uint32_t, int>> after;
  for (const auto& n : noteOns(p))
    if (n.first >= c.at) after.push_back(n);
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0].first, c.catchUp) << "the first note not yet past, sent at once";
  EXPECT_EQ(after[1].first, c.next);
  // Catch-up re-sent second 14's volume: the controllers up to the landing.
  Lines log = p.sim.log();
  EXPECT_NE(std::find(log.begin(), log.end(), std::to_string(c.at) + " b2 07 0e"), log.end());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlasterSeekAtATempo,
    ::testing::Values(SeekCase{"forward_at_200", 200, 2500, true, 15, 2500, 3000},
                      SeekCase{"forward_at_50", 50, 10000, true, 15, 10000, 12000},
                      SeekCase{"backward_at_200", 200, 12500, false, 15, 12500, 13000},
                      SeekCase{"backward_at_50", 50, 50000, false, 15, 50000, 52000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlasterAtATempo, ALiveChangeGoesOnFromTheSongTimeReached) {
  // steadySong at 100 %, then 200 % from 3000 ms, then 50 % from 5000 ms
  // (song 7000 ms): notes at song seconds 4 to 7 at 3500, 4000, 4500, 5000;
  // second 8 at 7000, second 9 at 9000.
  Player p(steadySong());
  int16_t prima = -1, dopo = -1;
  p.sim.time.at(3000, [&] { p.song->CambiaTempo(200); });
  p.sim.time.at(4999, [&] { prima = p.song->LeggiSecondi(); });
  p.sim.time.at(5000, [&] {
    p.song->CambiaTempo(50);
    dopo = p.song->LeggiSecondi();
  });
  p.sim.time.at(9500, [&] { p.song->Smetti(); });
  EXPECT_EQ(p.play(), 0);
  std::vector<uint32_t> ms;
  for (const auto& n : noteOns(p)) ms.push_back(n.first);
  EXPECT_EQ(ms, (std::vector<uint32_t>{0, 1000, 2000, 3000, 3500, 4000, 4500, 5000, 7000, 9000}));
  EXPECT_EQ(prima, 6);
  EXPECT_EQ(dopo, 7);
  EXPECT_EQ(p.song->PercentoTempo, 50);
}

TEST(BlasterPause, SospendiSilencesAndThePerformanceGoesOnFromThePointReached) {
  // A chord note held from 0 to 3 s on channel 0, a note at 0.5 s and one at
  // 2 s on channel 1; held still for 10 s at 1 s.
  Player p(msSongOf({{0, {0x90, 60, 0x40}}, {500, {0x91, 50, 0x40}}, {600, {0x81, 50, 0}}, {2000, {0x91, 52, 0x40}},
                     {2100, {0x81, 52, 0}}, {3000, {0x80, 60, 0}}}));
  size_t sentBefore = 0, sentDuring = 0;
  int16_t secondiDopo = -1;
  p.sim.time.at(1000, [&] {
    p.song->Sospendi([&] {
      sentBefore = p.sim.midi.log.size();
      p.sim.time.advanceMs(10000);
      sentDuring = p.sim.midi.log.size();
    });
    secondiDopo = p.song->LeggiSecondi();
  });
  EXPECT_EQ(p.play(), 0);
  Lines expected = {"0 90 3c 40", "500 91 32 40", "600 81 32 00", "1000 80 3c 00"};
  for (int c = 0; c < 16; ++c) {
    char l[24];
    std::snprintf(l, sizeof l, "1000 %02x 78 00", 0xB0 + c);
    expected.push_back(l);
  }
  // The held note's own note-off is not sent again.
  for (const char* l : {"12000 91 34 40", "12100 81 34 00"}) expected.push_back(l);
  EXPECT_EQ(p.music(), expected);
  EXPECT_EQ(sentDuring, sentBefore);
  EXPECT_EQ(secondiDopo, 1);
  EXPECT_TRUE(p.has("noteoff 0 0 0"));
  expectNoStuckNotes(p.sim.midi.log);
}

TEST(BlasterPause, OutsideAPerformanceSospendiOnlyRunsItsAction) {
  Player p(msSongOf({{0, {0x90, 60, 0x40}}, {100, {0x80, 60, 0}}}));
  int runs = 0;
  p.song->Sospendi([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(p.sim.log().empty());
}

// Transposition: (tick, status, key, velocity) in, log lines out.
struct TransposeCase {
  const char* name;
  int semitoni;
  Bytes body;
  Lines expected;
  Lines shown;  // the bridge's note reports
};

class BlasterTranspose : public ::testing::TestWithParam<TransposeCase> {};

TEST_P(BlasterTranspose, NotesMoveButDrumsAndNotesOffTheKeyboardAreDropped) {
  const TransposeCase& c = GetParam();
  Player p(song1(c.body));
  p.song->Trasponi(c.semitoni);
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.music(), c.expected);
  Lines notes;
  for (const std::string& l : p.bridge.calls)
    if (l.rfind("note", 0) == 0) notes.push_back(l);
  EXPECT_EQ(notes, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlasterTranspose,
    ::testing::Values(
        TransposeCase{"up_an_octave",
                      12,
                      {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00},
                      {"0 90 48 40", "500 80 48 00"},
                      {"noteon 0 72 64 1", "noteoff 0 0 0"}},
        TransposeCase{"down_with_a_zero_velocity_note_off",
                      -5,
                      {0x00, 0x91, 0x3C, 0x40, 0x60, 0x91, 0x3C, 0x00},
                      {"0 91 37 40", "500 91 37 00"},
                      {"noteon 1 55 64 1", "noteoff 1 0 0"}},
        TransposeCase{"channel_ten_stays",
                      7,
                      {0x00, 0x99, 0x26, 0x40, 0x00, 0x98, 0x26, 0x40, 0x60, 0x89, 0x26, 0x00, 0x00, 0x88, 0x26, 0x00},
                      {"0 99 26 40", "0 98 2d 40", "500 89 26 00", "500 88 2d 00"},
                      {"noteon 9 38 64 1", "noteon 8 45 64 1", "noteoff 9 0 0", "noteoff 8 0 0"}},
        TransposeCase{"off_the_top_dropped_with_its_note_off",
                      12,
                      {0x00, 0x90, 0x78, 0x40, 0x00, 0x90, 0x73, 0x40, 0x60, 0x80, 0x78, 0x00, 0x00, 0x80, 0x73, 0x00},
                      {"0 90 7f 40", "500 80 7f 00"},
                      {"noteon 0 127 64 1", "noteoff 0 0 0"}},
        TransposeCase{"off_the_bottom_dropped_with_its_note_off",
                      -24,
                      {0x00, 0x90, 0x10, 0x40, 0x60, 0x90, 0x10, 0x00, 0x00, 0x90, 0x18, 0x40, 0x60, 0x80, 0x18, 0x00},
                      {"500 90 00 40", "1000 80 00 00"},
                      {"noteon 0 0 64 1", "noteoff 0 0 0"}},
        // Key pressure follows its note, on channel 10 too; channel pressure has no key.
        TransposeCase{"key_pressure_follows_its_note",
                      12,
                      {0x00, 0x90, 0x3C, 0x40, 0x00, 0x99, 0x26, 0x40, 0x00, 0xA0, 0x3C, 0x20, 0x00, 0xA9, 0x26, 0x21,
                       0x00, 0xD0, 0x30, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x89, 0x26, 0x00},
                      {"0 a0 48 20", "0 a9 26 21", "0 d0 30 00", "0 90 48 40", "0 99 26 40", "500 80 48 00",
                       "500 89 26 00"},
                      {"noteon 0 72 64 1", "noteon 9 38 64 1", "noteoff 0 0 0", "noteoff 9 0 0"}},
        TransposeCase{"controllers_bends_and_programs_untouched",
                      3,
                      {0x00, 0xC0, 0x3C, 0x00, 0xB0, 0x07, 0x3C, 0x00, 0xE0, 0x3C, 0x40},
                      {"0 c0 3c 00", "0 b0 07 3c", "0 e0 3c 40"},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlasterTranspose, ALiveChangeEndsTheNotesAtTheOldPitchFirst) {
  // Channel 0 holds 60 from 0 to 2 s, then plays 62 at 3 s; channel 9 holds
  // 38 from 0 to 2 s; channel 1's note is muted. Up 2 at 1 s.
  Player p(msSongOf({{0, {0x90, 60, 0x40}}, {0, {0x99, 38, 0x40}}, {0, {0x91, 50, 0x40}}, {2000, {0x80, 60, 0}},
                     {2000, {0x89, 38, 0}}, {2000, {0x81, 50, 0}}, {3000, {0x90, 62, 0x40}}, {3500, {0x80, 62, 0}}}));
  p.song->ToggleChan(1, 0);
  size_t mark = 0;
  p.sim.time.at(1000, [&] {
    mark = p.bridge.calls.size();
    p.song->Trasponi(2);
    p.song->Trasponi(2);  // the same again changes nothing
  });
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.music(), (Lines{"0 90 3c 40", "0 99 26 40", "1000 80 3c 00", "2000 89 26 00", "3000 90 40 40",
                              "3500 80 40 00"}));
  EXPECT_EQ(Lines(p.bridge.calls.begin() + long(mark), p.bridge.calls.begin() + long(mark) + 1), Lines{"noteoff 0 0 0"});
  expectNoStuckNotes(p.sim.midi.log);
}

TEST(BlasterTranspose, OutsideAPerformanceAChangeOnlyStoresTheShift) {
  Player p(song1({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}));
  p.song->Trasponi(-3);
  p.song->CambiaTempo(200);
  EXPECT_TRUE(p.sim.log().empty());
  EXPECT_TRUE(p.bridge.calls.empty());
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.music(), (Lines{"0 90 39 40", "250 80 39 00"}));
}

TEST(BlasterLoop, TheSongStartsAgainAsAtPlayUntilStopped) {
  // One note from 0 to 400 ms, the song ending at 1 s: passes at 0, 1000, 2000.
  Player p(msSongOf({{0, {0x90, 60, 0x40}}, {400, {0x80, 60, 0}}, {1000, {0xB0, 7, 90}}}));
  p.song->Ripeti = 1;
  p.sim.time.at(2200, [&] { p.song->Smetti(); });
  EXPECT_EQ(p.play(), 0);
  Lines log = p.sim.log();
  std::vector<uint32_t> notes;
  for (const auto& n : noteOns(p)) notes.push_back(n.first);
  EXPECT_EQ(notes, (std::vector<uint32_t>{0, 1000, 2000}));
  // Between passes: the closing silence, then the reset's 96 messages.
  auto restart = std::find(log.begin(), log.end(), "1000 b0 07 5a");
  ASSERT_NE(restart, log.end());
  ASSERT_GE(log.end() - restart, 1 + 32 + 96 + 1);
  EXPECT_EQ(restart[1], "1000 b0 40 00");
  EXPECT_EQ(restart[2], "1000 b0 7b 00");
  EXPECT_EQ(restart[33], "1000 b0 7b 00");
  EXPECT_EQ(restart[33 + 95], "1000 ef 00 40");
  EXPECT_EQ(restart[33 + 96], "1000 90 3c 40");
  EXPECT_EQ(std::count(p.bridge.calls.begin(), p.bridge.calls.end(), "tempo 500000 0"), 3);
  EXPECT_EQ(log.back(), "2200 bf 7b 00");
  EXPECT_EQ(p.song->Suonando, 0);
  EXPECT_FALSE(p.sim.midi.isOpen(0));
}

TEST(BlasterLoop, TheRestBeforeTheSongsEndIsKeptAndAJumpBackInItGoesOn) {
  // A note from 0 to 400 ms, and the track's end at 3 s (after a meta event
  // that is not stored): each pass lasts 3 s. At 2.5 s (2 whole seconds) a
  // jump of 1 s back lands on 1 s: the next pass starts 2 s later.
  struct Case {
    const char* name;
    bool jump;
    uint32_t restart;
  };
  for (const Case& c : {Case{"rest_kept", false, 3000}, Case{"jump_back_in_the_rest", true, 4500}}) {
    Player p(msSongOf({{0, {0x90, 60, 0x40}}, {400, {0x80, 60, 0}}, {3000, {0xFF, 0x7F, 0x00}}}));
    ASSERT_EQ(p.song->TickMassimo, 3000);
    p.song->Ripeti = 1;
    if (c.jump) p.sim.time.at(2500, [&] { p.song->Backward(1); });
    p.sim.time.at(c.restart + 200, [&] { p.song->Smetti(); });
    EXPECT_EQ(p.play(), 0);
    std::vector<uint32_t> notes;
    for (const auto& n : noteOns(p)) notes.push_back(n.first);
    EXPECT_EQ(notes, (std::vector<uint32_t>{0, c.restart})) << c.name;
  }
}

TEST(BlasterLoop, ASongWithoutEventsRepeatsUntilStoppedAndTheStopIsHeard) {
  Player p(song1({}));
  p.song->Ripeti = 1;
  p.sim.time.at(3, [&] { p.song->Smetti(); });
  EXPECT_EQ(p.play(), 0);
  EXPECT_GE(p.sim.time.nowMs(), 3u);
  EXPECT_LE(p.sim.time.nowMs(), 4u);
  EXPECT_EQ(p.sim.log().back(), "3 bf 7b 00");
}

TEST(BlasterStuckNotes, RandomScriptsAtATempoAndTranspositionWithLiveChangesLeaveNoNoteSounding) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    Bytes t = randomNotes(rng, round % 2 ? 6 : 0);
    Player p(song1(t));
    p.song->CambiaTempo(std::vector<int>{50, 200, 75, 400, 25, 130}[size_t(round)]);
    p.song->Trasponi(int(rng() % 49) - 24);
    p.song->Ripeti = round % 3 == 0;
    for (int a = 0; a < 16; ++a) {
      uint32_t ms = 500 + uint32_t(rng() % 100000);
      int what = int(rng() % 8);
      int ch = int(rng() % 10);
      int v = int(rng() % 400);
      p.sim.time.at(ms, [&p, what, ch, v] {
        switch (what) {
          case 0: p.song->Forward(10); break;
          case 1: p.song->Backward(30); break;
          case 2: p.song->ToggleChan(uint8_t(ch), 0); break;
          case 3: p.song->ToggleChan(uint8_t(ch), 1); break;
          case 4: p.song->CambiaTempo(25 + v); break;
          case 5:
          case 6: p.song->Trasponi(v % 49 - 24); break;
          default: p.song->Forward(60); break;
        }
      });
    }
    p.sim.time.at(60000 + uint32_t(rng() % 60000), [&p] { p.song->Smetti(); });
    EXPECT_EQ(p.play(), 0);
    expectNoStuckNotes(p.sim.midi.log);
  }
}

// ---- System-exclusive messages, on a song whose ticks are milliseconds.

const Bytes kGmOn = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const Bytes kGm2On = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x03, 0xF7};
Bytes masterVolume(uint8_t msb) { return {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, msb, 0xF7}; }

// At each tick the system-exclusive messages go first, in the order read
// (track after track), then the channel messages: a reset at the song's
// start must not wipe the set-up and the notes that follow it.
TEST(BlasterSysex, AtEachTickTheyGoFirstInTheOrderRead) {
  const Bytes gsReset = {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  Bytes first = timedTrack({{0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}},
                            {0, {0xB0, 0x07, 0x64}},
                            {0, gsReset},
                            {0, {0x90, 0x3C, 0x40}},
                            {700, {0x80, 0x3C, 0x00}}});
  Bytes second = timedTrack({{0, {0xC1, 0x05}}, {0, masterVolume(0x40)}, {700, {0xB1, 0x0A, 0x20}}, {700, kGmOn}});
  Player p(smf(1, 1000, {first, second}));
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.music(), (Lines{"0 sysex f0 41 10 42 12 40 00 7f 00 41 f7", "0 sysex f0 7f 7f 04 01 00 40 f7",
                              "0 b0 07 64", "0 c1 05 00", "0 90 3c 40", "700 sysex f0 7e 7f 09 01 f7",
                              "700 b1 0a 20", "700 80 3c 00"}));
}

// A jump's catch-up keeps that order: the reset of a tick it passes goes
// before the tick's controllers and program, which then stand; the latest
// master volume follows at the catch-up's end.
TEST(BlasterSysex, ACatchUpSendsATicksResetBeforeItsControllers) {
  const Bytes gsReset = {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  std::vector<Timed> events = {{0, {0x90, 0x3C, 0x40}}, {100, {0x80, 0x3C, 0x00}}, {5000, {0xB0, 0x07, 0x50}},
                               {5000, gsReset},         {5000, {0xC0, 0x05}},       {5000, masterVolume(0x30)},
                               {20000, {0x90, 0x3E, 0x40}}};
  const Lines expected = {"sysex f0 41 10 42 12 40 00 7f 00 41 f7", "b0 07 50", "c0 05 00",
                          "sysex f0 7f 7f 04 01 00 30 f7", "90 3e 40"};
  for (bool forward : {true, false}) {
    Player p(msSongOf(events));
    size_t mark = 0;
    p.sim.time.at(forward ? 250 : 17250, [&] {
      mark = p.sim.midi.log.size() + 48;  // after the jump's own silence and bends
      if (forward)
        p.song->Forward(10);
      else
        p.song->Backward(10);
    });
    EXPECT_EQ(p.play(), 0);
    Lines music = p.music(), sent;
    for (size_t i = mark; i < music.size(); ++i) sent.push_back(music[i].substr(music[i].find(' ') + 1));
    EXPECT_EQ(sent, expected) << (forward ? "forward" : "backward");
  }
}

// A jump back while the player waits for a system-exclusive message is taken
// as while it waits for any event: the event in hand, if any, goes at once
// and the song starts again, each message at its own tick.
TEST(BlasterSysex, AJumpBackDuringTheWaitForOneRestartsTheSongAtOnce) {
  struct Case {
    const char* name;
    std::vector<Timed> events;
    Lines expected;
  } cases[] = {
      {"with_an_event_in_hand",
       {{0, {0x90, 0x3C, 0x40}},
        {100, {0x80, 0x3C, 0x00}},
        {3000, masterVolume(0x20)},
        {9000, masterVolume(0x10)},
        {9000, {0x90, 0x3E, 0x40}},
        {9100, {0x80, 0x3E, 0x00}}},
       {"0 90 3c 40", "100 80 3c 00", "3000 sysex f0 7f 7f 04 01 00 20 f7", "8000 90 3e 40", "8000 90 3c 40",
        "8100 80 3c 00", "11000 sysex f0 7f 7f 04 01 00 20 f7", "17000 sysex f0 7f 7f 04 01 00 10 f7",
        "17000 90 3e 40", "17100 80 3e 00"}},
      // The song's last event was dispatched: the message stands after it.
      {"after_the_last_event",
       {{0, {0x90, 0x3C, 0x40}}, {100, {0x80, 0x3C, 0x00}}, {9000, masterVolume(0x10)}},
       {"0 90 3c 40", "100 80 3c 00", "8000 90 3c 40", "8100 80 3c 00", "17000 sysex f0 7f 7f 04 01 00 10 f7"}},
  };
  for (const Case& c : cases) {
    Player p(msSongOf(c.events));
    p.sim.time.at(8000, [&] { p.song->Backward(10); });
    EXPECT_EQ(p.play(), 0);
    Lines song;
    for (const std::string& l : p.music())
      if (l.find("sysex") != std::string::npos || l.find(" 3c ") != std::string::npos ||
          l.find(" 3e ") != std::string::npos)
        song.push_back(l);
    EXPECT_EQ(song, c.expected) << c.name;
  }
}

TEST(BlasterSysex, AJumpSendsTheResetsItPassesAndTheLatestMasterVolume) {
  std::vector<Timed> events = {{0, kGmOn}, {1000, masterVolume(0x10)}, {2000, {0xF0, 0x04, 0x43, 0x10, 0x4C, 0xF7}},
                               {3000, masterVolume(0x20)}, {4000, kGm2On}, {5000, masterVolume(0x30)},
                               {6000, masterVolume(0x40)}};
  for (uint32_t t = 0; t <= 20000; t += 500) events.push_back({t, {0x90, 0x3C, 0x40}});
  struct Case {
    const char* name;
    bool forward;
    Lines after;  // what the jump sends of them
  } cases[] = {
      // From 0.25 s to 10.25 s: the reset at 4 s (GM2), then the master volume of 6 s.
      {"forward_past_them", true, {"sysex f0 7e 7f 09 03 f7", "sysex f0 7f 7f 04 01 00 40 f7"}},
      // From 17.25 s back to 7 s, from the start: both resets in order, then the same volume.
      {"back_from_the_start", false,
       {"sysex f0 7e 7f 09 01 f7", "sysex f0 7e 7f 09 03 f7", "sysex f0 7f 7f 04 01 00 40 f7"}}};
  for (const Case& c : cases) {
    Player p(msSongOf(events));
    size_t mark = 0;
    uint32_t at = c.forward ? 250 : 17250;
    p.sim.time.at(at, [&] {
      mark = p.sim.midi.log.size();
      if (c.forward)
        p.song->Forward(10);
      else
        p.song->Backward(10);
    });
    EXPECT_EQ(p.play(), 0);
    Lines sent;
    for (size_t i = mark; i < p.sim.midi.log.size(); ++i)
      if (!p.sim.midi.log[i].sysex.empty()) {
        std::string l = "sysex";
        char hex[4];
        for (uint8_t b : p.sim.midi.log[i].sysex) {
          std::snprintf(hex, sizeof hex, " %02x", b);
          l += hex;
        }
        sent.push_back(l);
      }
    EXPECT_EQ(sent, c.after) << c.name;
  }
}
// What a jump passes goes out when it is a reset of any kind, with whatever
// data sits at a reset's address, and the master volume; nothing else.
TEST(BlasterSysex, AJumpKnowsEveryResetByItsAddress) {
  struct Case {
    const char* name;
    Bytes sysex;  // as sent
    bool sent;
  } cases[] = {
      {"gm_off", {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7}, true},
      {"gs_reset", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, true},
      {"gs_reset_wrong_sum", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x40, 0xF7}, true},
      {"xg_on_other_data", {0xF0, 0x43, 0x12, 0x4C, 0x00, 0x00, 0x7E, 0x01, 0xF7}, true},
      {"gs_rhythm_part", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x19, 0xF7}, false},
      {"gm_sub_id_4", {0xF0, 0x7E, 0x7F, 0x09, 0x04, 0xF7}, false},
  };
  for (const Case& c : cases) {
    Bytes inFile = c.sysex;
    inFile.insert(inFile.begin() + 1, uint8_t(c.sysex.size() - 1));  // the length after F0
    std::vector<Timed> events = {{1000, inFile}};
    for (uint32_t t = 0; t <= 12000; t += 500) events.push_back({t, {0x90, 0x3C, 0x40}});
    Player p(msSongOf(events));
    size_t mark = 0;
    p.sim.time.at(250, [&] {
      mark = p.sim.midi.log.size();
      p.song->Forward(10);
    });
    EXPECT_EQ(p.play(), 0);
    bool sent = false;
    for (size_t i = mark; i < p.sim.midi.log.size(); ++i) sent = sent || p.sim.midi.log[i].sysex == c.sysex;
    EXPECT_EQ(sent, c.sent) << c.name;
  }
}
}  // namespace
