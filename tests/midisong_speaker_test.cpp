#include "play/midisong_speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/recorder_midi.h"
#include "support/recording_interfaccia.h"
#include "support/recording_presenter.h"
#include "platform/sim/sim_samples.h"
#include "platform/sim/sim_time.h"
#include "platform/sim/sim_tone.h"
#include "support/dense_tempo_song.h"
#include "support/test_files.h"

namespace {
using Lines = std::vector<std::string>;

// One event of a song at an absolute tick.
struct Ev {
  uint32_t tick;
  Bytes msg;
};

Bytes on(int ch, int note, int vel = 100) { return {uint8_t(0x90 | ch), uint8_t(note), uint8_t(vel)}; }
Bytes off(int ch, int note) { return {uint8_t(0x80 | ch), uint8_t(note), 0}; }
Bytes ctrl(int ch, int c, int v) { return {uint8_t(0xB0 | ch), uint8_t(c), uint8_t(v)}; }
Bytes prog(int ch, int p) { return {uint8_t(0xC0 | ch), uint8_t(p)}; }
Bytes bend(int ch, int lsb, int msb) { return {uint8_t(0xE0 | ch), uint8_t(lsb), uint8_t(msb)}; }
Bytes tempo(uint32_t us) { return {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}; }
Bytes text(const std::string& t) {
  Bytes b = cat({{0xFF, 0x01}, vlq(uint32_t(t.size()))});
  b.insert(b.end(), t.begin(), t.end());
  return b;
}

// A format 0 file of the events (sorted by tick, stable), ended at the last one.
Bytes song(std::vector<Ev> events, int division) {
  std::stable_sort(events.begin(), events.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
  Bytes body;
  uint32_t last = 0;
  for (const Ev& e : events) {
    body = cat({body, vlq(e.tick - last), e.msg});
    last = e.tick;
  }
  body = cat({body, {0x00, 0xFF, 0x2F, 0x00}});
  return smf(0, division, {body});
}

// Ticks are milliseconds: 1000 ticks per quarter note at one second each,
// set at tick 0.
Bytes msSong(std::vector<Ev> events) {
  events.insert(events.begin(), Ev{0, tempo(1000000)});
  return song(std::move(events), 1000);
}

int f(int note) { return Polifonia::PitchToFreq(uint8_t(note)); }

// A clock on which every reading takes a millisecond, as on a slow machine.
struct SlowClock : Clock {
  SimTime& time;
  explicit SlowClock(SimTime& t) : time(t) {}
  uint32_t nowMs() override {
    time.advanceMs(1);
    return time.nowMs();
  }
};

// A bridge that also notes when each note-on and each text was reported.
struct TimedBridge : RecordingInterfaccia {
  SimTime* time = nullptr;
  std::vector<uint32_t> noteOnMs;
  Lines testi;  // "MS TEXT", the empty texts of a jump left out
  void SendNoteOn(uint8_t c, uint8_t k, uint8_t v, uint8_t s) override {
    noteOnMs.push_back(time->nowMs());
    RecordingInterfaccia::SendNoteOn(c, k, v, s);
  }
  void SendTesto(const char* t) override {
    if (*t) testi.push_back(std::to_string(time->nowMs()) + " " + t);
    RecordingInterfaccia::SendTesto(t);
  }
};

struct Player {
  SimTime time;
  SimToneGenerator tone{time};
  SimSamplePlayer samples{time};
  RecordingPresenter boxes;
  TimedBridge bridge;
  int8_t errore = 9;
  std::unique_ptr<MidiSongSpeaker> song;

  // The song, with a .suo list of WAV files written beside it when given.
  explicit Player(const Bytes& file, const std::string& lista = "", const Lines& wavs = {}) {
    bridge.time = &time;
    static int n = 0;
    std::string base = "speaker" + std::to_string(n++);
    std::string path = writeTempFile(base + ".mid", file);
    if (!lista.empty()) writeTempFile(base + ".suo", lista);
    for (const std::string& w : wavs) writeTempFile(w, std::string("RIFF....WAVE") + w);
    song = std::make_unique<MidiSongSpeaker>(path.c_str(), errore, &bridge,
                                             Platform{&time, &time, nullptr, &tone, &samples});
    EXPECT_EQ(errore, 0);
    if (!lista.empty()) {
      EXPECT_EQ(song->CaricaWave(), 0);
    }
    bridge.calls.clear();
  }
  ~Player() { song.reset(); }

  // As the Play command: hand over the tone generator, reset, perform.
  uint8_t play() {
    song->ControlloSoundz = &tone;
    EXPECT_EQ(song->Reset(), 0);
    return song->Suona();
  }

  // Frequencies of the tones that started in [from, to).
  std::vector<int> frequencies(uint32_t from = 0, uint32_t to = UINT32_MAX) const {
    std::vector<int> out;
    for (const auto& t : tone.tones)
      if (t.startMs >= from && t.startMs < to) out.push_back(t.frequency);
    return out;
  }
  // Start of the first tone at or after from; UINT32_MAX when none.
  uint32_t firstTone(uint32_t from = 0, int frequency = 0) const {
    for (const auto& t : tone.tones)
      if (t.startMs >= from && (frequency == 0 || t.frequency == frequency)) return t.startMs;
    return UINT32_MAX;
  }
  // The sample player's calls as "MS wav N" or "MS stop".
  Lines cues() const {
    Lines out;
    for (const auto& c : samples.calls) {
      int n = 0;
      for (int k = 1; k <= song->NumeroWav; ++k)
        if (c.image && c.image == song->DatiWav[k].data()) n = k;
      out.push_back(std::to_string(c.ms) + (c.stop ? " stop" : " wav " + std::to_string(n)));
    }
    return out;
  }
  size_t count(const std::string& call) const {
    return size_t(std::count(bridge.calls.begin(), bridge.calls.end(), call));
  }
  // Calls made from the first occurrence of marker on.
  Lines after(const std::string& marker) const {
    auto it = std::find(bridge.calls.begin(), bridge.calls.end(), marker);
    return Lines(it, bridge.calls.end());
  }
};

// Thirty notes of 300 ms, one per second, on channel 0 (note k at k*1000+500),
// with a program change and a text at the start and a program, a volume, a
// text and a sample cue in the middle.
Bytes steadySong(int notes = 30) {
  std::vector<Ev> e = {{0, prog(0, 3)}, {1, text("zero")}, {5000, prog(0, 5)}, {6000, ctrl(0, 7, 70)}, {7000, text("sette")}};
  for (int k = 0; k < notes; ++k) {
    e.push_back({uint32_t(k * 1000 + 500), on(0, 60 + k % 12)});
    e.push_back({uint32_t(k * 1000 + 800), off(0, 60 + k % 12)});
  }
  return msSong(e);
}
const char* kSteadyList = "8000 a.wav";

TEST(SpeakerPlay, EmptySongReportsTheTempoAndEndsAtOnce) {
  Player p(smf(0, 96, {{0x00, 0xFF, 0x2F, 0x00}}));
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.bridge.calls, Lines{"tempo 500000 0"});
  EXPECT_TRUE(p.tone.tones.empty());
  EXPECT_EQ(p.time.nowMs(), 0u);
  EXPECT_EQ(p.song->Suonando, 0);
  EXPECT_EQ(p.song->VociAttive, 0);
  EXPECT_EQ(p.song->Voci, nullptr);
  EXPECT_EQ(p.song->TickTempi[0], 0);
}

TEST(SpeakerPlay, UnreadableFilePlaysNothing) {
  SimTime time;
  SimToneGenerator tone{time};
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  int8_t errore = 0;
  MidiSongSpeaker s((tempDir() + "/missing.mid").c_str(), errore, &bridge, {&time, &time, nullptr, &tone, nullptr});
  EXPECT_NE(errore, 0);
  bridge.calls.clear();
  s.ControlloSoundz = &tone;
  EXPECT_EQ(s.Suona(), 0);
  EXPECT_EQ(bridge.calls, Lines{"tempo 500000 0"});
  EXPECT_TRUE(tone.tones.empty());
  EXPECT_EQ(s.Suonando, 0);
}

// A platform without one service: those the speaker requires refuse the
// performance before the polyphony is made; the others are not needed.
struct MissingCase {
  const char* name;
  void (*togli)(Platform&);
  bool required;
};

class SpeakerPlatform : public ::testing::TestWithParam<MissingCase> {};

TEST_P(SpeakerPlatform, RequiresClockPumpAndToneGenerator) {
  const MissingCase& c = GetParam();
  SimTime time;
  SimToneGenerator tone{time};
  SimSamplePlayer samples{time};
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  RecorderMidiOutputs midi(time, {"Registratore MIDI"});
  Platform macchina{&time, &time, &midi, &tone, &samples};
  c.togli(macchina);
  std::string path = writeTempFile(std::string("speaker_missing_") + c.name + ".mid",
                                   msSong({{10, on(0, 69)}, {100, off(0, 69)}}));
  int8_t errore = 9;
  MidiSongSpeaker s(path.c_str(), errore, &bridge, macchina);
  ASSERT_EQ(errore, 0);
  bridge.calls.clear();
  if (c.required) {
    EXPECT_EQ(s.Suona(), 1);
    EXPECT_EQ(boxes.texts(), Lines{"Errore, piattaforma incompleta"});
    EXPECT_TRUE(bridge.calls.empty());
    EXPECT_TRUE(tone.tones.empty());
    EXPECT_EQ(time.pumps(), 0u);
  } else {
    EXPECT_EQ(s.Suona(), 0);
    EXPECT_TRUE(boxes.texts().empty());
    ASSERT_FALSE(tone.tones.empty());
    EXPECT_EQ(tone.tones.front().startMs, 10u);
  }
  EXPECT_TRUE(midi.log.empty());
  EXPECT_EQ(s.Suonando, 0);
  EXPECT_EQ(s.VociAttive, 0);
  EXPECT_EQ(s.Voci, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, SpeakerPlatform,
                         ::testing::Values(MissingCase{"clock", [](Platform& m) { m.clock = nullptr; }, true},
                                           MissingCase{"pump", [](Platform& m) { m.pump = nullptr; }, true},
                                           MissingCase{"tone", [](Platform& m) { m.tone = nullptr; }, true},
                                           MissingCase{"midi", [](Platform& m) { m.midi = nullptr; }, false},
                                           MissingCase{"samples", [](Platform& m) { m.samples = nullptr; }, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpeakerPlay, OutsideAPerformanceNothingHappens) {
  Player p(steadySong(2), kSteadyList, {"a.wav"});
  EXPECT_EQ(p.song->LeggiSecondi(), 0);
  EXPECT_EQ(p.song->Reset(), 0);
  p.song->Forward(10);
  p.song->Backward(10);
  p.song->Smetti();
  EXPECT_TRUE(p.bridge.calls.empty());
  EXPECT_TRUE(p.samples.calls.empty());
  EXPECT_EQ(p.song->Saltando, 0);
  // A channel button only stores the flag and greys the indicator.
  p.song->ToggleChan(4, 0);
  EXPECT_EQ(p.bridge.calls, Lines{"noteoff 4 0 0"});
  EXPECT_EQ(p.song->Canali[4], 0);
  EXPECT_TRUE(p.tone.tones.empty());
}

struct TimingCase {
  const char* name;
  std::vector<Ev> events;
  int division;
  uint32_t onMs, offMs;  // when the A must start and stop sounding
};

class SpeakerTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SpeakerTiming, SingleNoteSoundsAt879HzFromItsTempoMapTime) {
  const TimingCase& c = GetParam();
  Player p(song(c.events, c.division));
  EXPECT_EQ(p.play(), 0);
  ASSERT_FALSE(p.tone.tones.empty());
  EXPECT_EQ(p.tone.tones.front().startMs, c.onMs);
  for (const auto& t : p.tone.tones) {
    EXPECT_EQ(t.frequency, 879);
    EXPECT_EQ(t.length, 14);
  }
  // The note-off is handled between two tones: the last one covers its time.
  const auto& last = p.tone.tones.back();
  EXPECT_LT(last.startMs, c.offMs);
  EXPECT_GE(last.startMs + 14, c.offMs);
  EXPECT_NEAR(double(p.tone.tones.size()), (c.offMs - c.onMs) / 14.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeakerTiming,
    ::testing::Values(
        // Entry 0 counts from tick 0: 96 ticks of 5.208 ms.
        TimingCase{"default_tempo", {{96, on(0, 69)}, {192, off(0, 69)}}, 96, 500, 1000},
        TimingCase{"tick_zero_at_once", {{0, on(0, 69)}, {96, off(0, 69)}}, 96, 0, 500},
        TimingCase{"tempo_at_tick_zero_at_once", {{0, tempo(500000)}, {0, on(0, 69)}, {96, off(0, 69)}}, 96, 0, 500},
        // Through a later tempo entry: 0.5 s at 120 bpm, then 750 ms per quarter.
        TimingCase{"later_tempo_entry", {{480, tempo(750000)}, {960, on(0, 69)}, {1440, off(0, 69)}}, 480, 1250, 2000}),
    [](const ::testing::TestParamInfo<TimingCase>& i) { return std::string(i.param.name); });

TEST(SpeakerPlay, WithoutAControlThePlatformsToneGeneratorSounds) {
  Player p(msSong({{10, on(0, 69)}, {100, off(0, 69)}}));
  p.song->ControlloSoundz = nullptr;
  EXPECT_EQ(p.song->Suona(), 0);
  EXPECT_EQ(p.firstTone(), 10u);
}

TEST(SpeakerPlay, ChordIsARepeatingArpeggioOf14msTones) {
  Player p(msSong({{0, on(0, 60)}, {0, on(0, 64)}, {0, on(0, 67)}, {420, off(0, 60)}, {420, off(0, 64)},
                   {420, off(0, 67)}}));
  EXPECT_EQ(p.play(), 0);
  const auto& tones = p.tone.tones;
  ASSERT_EQ(tones.size(), 30u);
  // The order within the tick is the store's; the three notes repeat in it.
  std::vector<int> abc = {tones[0].frequency, tones[1].frequency, tones[2].frequency};
  std::vector<int> sorted = abc;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{f(60), f(64), f(67)}));
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].frequency, abc[i % 3]) << i;
    EXPECT_EQ(tones[i].length, 14) << i;
    EXPECT_NEAR(double(tones[i].startMs), 14.0 * double(i), 1.0) << i;
  }
}

TEST(SpeakerPlay, NoteStruckAgainWhileHeldEndsAtItsNoteOff) {
  // Note 60 struck twice, released once at 400 ms; a later note keeps the
  // performance going.
  Player p(msSong({{0, on(0, 60)}, {200, on(0, 60)}, {400, off(0, 60)}, {1000, on(0, 64)}, {1200, off(0, 64)}}));
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.count("noteon 0 60 100 1"), 2u);
  EXPECT_EQ(p.frequencies(0, 400), std::vector<int>(p.frequencies(0, 400).size(), f(60)));
  EXPECT_GE(p.frequencies(0, 400).size(), 28u);
  EXPECT_TRUE(p.frequencies(414, 1000).empty());
  EXPECT_EQ(p.firstTone(414), 1000u);
  for (int fr : p.frequencies(1000)) EXPECT_EQ(fr, f(64));
}

TEST(SpeakerPlay, BridgeSeesControllersProgramsTextsAndNotesButNoBends) {
  Player p(msSong({{0, prog(0, 7)},
                   {1, ctrl(0, 7, 90)},
                   {2, ctrl(0, 10, 30)},
                   {3, ctrl(0, 64, 127)},
                   {4, {0xD0, 0x40}},
                   {5, {0xA0, 0x3C, 0x40}},
                   {50, text("ciao")},
                   {100, on(0, 60)},
                   {150, bend(0, 0, 127)},
                   {200, on(0, 60, 0)},
                   {300, on(9, 38)},
                   {350, bend(9, 0, 0)},
                   {400, off(9, 38)}}));
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.bridge.calls, (Lines{"tempo 500000 0", "tempo 1000000 1", "program 0 7", "vol 0 90", "pan 0 30",
                                   "testo ciao", "noteon 0 60 100 1", "noteoff 0 0 0", "noteon 9 38 100 1",
                                   "noteoff 9 0 0"}));
  // A note-on of velocity 0 ends the note; a bent note keeps its pitch; channel 10
  // sounds pitched tones.
  EXPECT_EQ(p.frequencies(100, 200), std::vector<int>(std::min<size_t>(8, p.frequencies(100, 200).size()), f(60)));
  EXPECT_GE(p.frequencies(100, 200).size(), 7u);
  EXPECT_TRUE(p.frequencies(214, 300).empty());
  EXPECT_EQ(p.firstTone(200), 300u);
  for (int fr : p.frequencies(300)) EXPECT_EQ(fr, f(38));
}

TEST(SpeakerPlay, LongTextIsCutToTheHolder) {
  std::string lungo(200, 'x');
  lungo.replace(0, 3, "abc");
  Player p(msSong({{10, text(lungo)}, {20, text("breve")}}));
  p.play();
  EXPECT_EQ(p.count("testo " + lungo.substr(0, MidiSongSpeaker::CapacitaTesto - 1)), 1u);
  EXPECT_EQ(p.count("testo breve"), 1u);
}

TEST(SpeakerPlay, TextsAndCuesFallDueAtTheirTimeAndTheTonesKeepTheirChain) {
  // Cue 1 and text "uno" in the rest before the first note, text "due" and
  // cue 2 while the note is held, text "tre" and cue 3 in a rest without
  // notes, then one more note.
  const std::vector<Ev> note = {{480, on(0, 60)}, {1500, off(0, 60)}, {8000, on(0, 64)}, {8300, off(0, 64)}};
  std::vector<Ev> tutto = note;
  for (Ev e : std::vector<Ev>{{100, text("uno")}, {700, text("due")}, {3000, text("tre")}}) tutto.push_back(e);
  Player p(msSong(tutto), "50 a.wav\n960 b.wav\n5000 c.wav", {"a.wav", "b.wav", "c.wav"});
  ASSERT_EQ(p.song->NumeroWav, 3);
  EXPECT_EQ(p.play(), 0);
  // In a rest on their millisecond; during the note at the end of the tone
  // that sounds at their time (the note's tones run from 480 in 14 ms steps).
  EXPECT_EQ(p.cues(), (Lines{"50 wav 1", "970 wav 2", "5000 wav 3"}));
  EXPECT_EQ(p.bridge.testi, (Lines{"100 uno", "704 due", "3000 tre"}));
  EXPECT_EQ(p.bridge.noteOnMs, (std::vector<uint32_t>{480, 8000}));
  for (const auto& c : p.samples.calls) EXPECT_FALSE(c.wait);
  // The texts and cues change no tone: the same song without them sounds
  // the same tones at the same times.
  Player senza(msSong(note));
  EXPECT_EQ(senza.play(), 0);
  ASSERT_EQ(p.tone.tones.size(), senza.tone.tones.size());
  for (size_t i = 0; i < p.tone.tones.size(); ++i) {
    EXPECT_EQ(p.tone.tones[i].startMs, senza.tone.tones[i].startMs) << i;
    EXPECT_EQ(p.tone.tones[i].frequency, senza.tone.tones[i].frequency) << i;
    EXPECT_EQ(p.tone.tones[i].length, 14) << i;
  }
  EXPECT_EQ(p.firstTone(1500), 8000u);
  EXPECT_EQ(p.time.nowMs(), senza.time.nowMs());
}

TEST(SpeakerPlay, ASongEndsAtItsLastTextOrCueAndItsSampleSoundsUntilThen) {
  struct Case {
    const char* name;
    std::vector<Ev> events;
    const char* lista;
    uint32_t endMs;
    Lines cues, testi;
  };
  const Case cases[] = {
      {"cue_at_0_texts_to_5_s",
       {{1000, text("1")}, {2000, text("2")}, {3000, text("3")}, {4000, text("4")}, {5000, text("5")}},
       "0 a.wav",
       5000,
       {"0 wav 1"},
       {"1000 1", "2000 2", "3000 3", "4000 4", "5000 5"}},
      {"notes_then_a_cue_last", {{0, on(0, 60)}, {500, off(0, 60)}, {2000, text("dopo")}}, "9000 a.wav", 9000,
       {"9000 wav 1"}, {"2000 dopo"}},
      // The controller at 9000 goes with the text before it.
      {"no_notes", {{0, prog(2, 1)}, {5000, text("fine")}, {9000, ctrl(2, 7, 1)}}, "9000 a.wav", 9000,
       {"9000 wav 1"}, {"5000 fine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p(msSong(c.events), c.lista, {"a.wav"});
    EXPECT_EQ(p.play(), 0);
    EXPECT_EQ(p.time.nowMs(), c.endMs);
    EXPECT_EQ(p.cues(), c.cues) << "the player itself stops no sample";
    EXPECT_EQ(p.bridge.testi, c.testi);
  }
}

TEST(SpeakerPlay, ClockTickAndSecondsDuringThePerformance) {
  Player p(steadySong(4));
  int16_t secondi = -1;
  int32_t tick = -1;
  p.time.at(2600, [&] {
    secondi = p.song->LeggiSecondi();
    tick = p.song->LeggiTick();
  });
  p.play();
  EXPECT_EQ(secondi, 2);
  EXPECT_EQ(tick, 2800) << "the note-off that is waiting";
  EXPECT_EQ(p.song->LeggiSecondi(), 0);
}

// Three held notes on channels 0, 1 and 2 until 1 s, and a later note of
// channel 1.
Bytes chordSong() {
  return msSong({{0, on(0, 60)},
                 {0, on(1, 64)},
                 {0, on(2, 67)},
                 {600, on(1, 65)},
                 {1000, off(0, 60)},
                 {1000, off(1, 64)},
                 {1000, off(2, 67)},
                 {1000, off(1, 65)}});
}

TEST(SpeakerChannels, MutingSilencesHeldNotesBeforeTheNextTone) {
  Player p(chordSong());
  p.time.at(200, [&] { p.song->ToggleChan(1, 0); });
  p.time.at(400, [&] { p.song->ToggleChan(1, 1); });
  p.play();
  std::vector<int> mutedStretch = p.frequencies(200, 600);
  ASSERT_FALSE(mutedStretch.empty());
  for (int fr : mutedStretch) EXPECT_NE(fr, f(64));
  EXPECT_EQ(p.count("noteoff 1 0 0"), 2u + 2u) << "two toggles and the two note-offs";
  // Unmuting brings nothing back; the channel's next note sounds.
  EXPECT_LT(p.firstTone(0, f(64)), 42u);
  EXPECT_EQ(p.firstTone(200, f(64)), UINT32_MAX);
  EXPECT_GE(p.firstTone(600, f(65)), 600u);
  EXPECT_LT(p.firstTone(600, f(65)), 600u + 3 * 15);
  EXPECT_EQ(p.count("noteon 1 65 100 1"), 1u);
}

TEST(SpeakerChannels, MutedOrJumpedChordSoundsNoFurtherTone) {
  // A C major chord on channel 0 (channel 1 on screen) held from 0 to 3 s.
  // A pass of three tones takes 42 ms: the handler for 1500 runs at the pump
  // that opens a pass, those for 1514 and 1528 at the pumps before its second
  // and third tones.
  struct Case {
    const char* name;
    uint32_t at;
    bool jump;
  };
  const Case cases[] = {{"mute_1500", 1500, false}, {"mute_1514", 1514, false}, {"mute_1528", 1528, false},
                        {"jump_1500", 1500, true},  {"jump_1514", 1514, true},  {"jump_1528", 1528, true}};
  for (const Case& c : cases) {
    Player p(msSong({{0, on(0, 60)}, {0, on(0, 64)}, {0, on(0, 67)}, {3000, off(0, 60)}, {3000, off(0, 64)},
                     {3000, off(0, 67)}}));
    p.time.at(c.at, [&] {
      if (c.jump)
        p.song->Forward(1);
      else
        p.song->ToggleChan(0, 0);
    });
    EXPECT_EQ(p.play(), 0) << c.name;
    EXPECT_GE(p.frequencies(0, c.at).size(), size_t(c.at / 14)) << c.name;
    EXPECT_EQ(p.frequencies(c.at), std::vector<int>{}) << c.name;
  }
}

TEST(SpeakerChannels, NoteOnAMutedChannelWaitsAndIsReportedMuted) {
  Player p(msSong({{300, on(3, 70)}, {500, on(0, 60)}, {700, off(0, 60)}, {800, off(3, 70)}}));
  p.song->ToggleChan(3, 0);
  p.bridge.calls.clear();
  p.play();
  EXPECT_EQ(p.count("noteon 3 70 100 0"), 1u);
  EXPECT_EQ(p.bridge.noteOnMs, (std::vector<uint32_t>{300, 500}));
  for (int fr : p.frequencies()) EXPECT_EQ(fr, f(60));
  EXPECT_EQ(p.firstTone(), 500u);
  // The flags persist into the next performance.
  EXPECT_EQ(p.song->Canali[3], 0);
}

TEST(SpeakerChannels, SoloLeavesOnlyThatChannelSounding) {
  Player p(chordSong());
  p.time.at(200, [&] {
    for (uint8_t c = 0; c < 16; ++c) p.song->ToggleChan(c, c == 2 ? 1 : 0);
  });
  p.play();
  std::vector<int> solo = p.frequencies(214, 1000);
  ASSERT_GE(solo.size(), 50u);
  for (int fr : solo) EXPECT_EQ(fr, f(67));
  EXPECT_EQ(p.count("noteon 1 65 100 0"), 1u);
}

TEST(SpeakerStop, StopDuringARestEndsThePerformanceAtOnce) {
  Player p(msSong({{0, on(0, 60)}, {100, off(0, 60)}, {5000, on(0, 62)}, {5500, off(0, 62)}}));
  uint8_t suonandoDopo = 1;
  p.time.at(1000, [&] {
    p.song->Smetti();
    suonandoDopo = p.song->Suonando;
  });
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(suonandoDopo, 0);
  EXPECT_LE(p.time.nowMs(), 1001u);
  EXPECT_EQ(p.song->VociAttive, 0);
  EXPECT_EQ(p.song->Voci, nullptr);
  EXPECT_EQ(p.song->Suonando, 0);
  EXPECT_EQ(p.count("noteon 0 62 100 1"), 0u) << "the event in hand is not shown";
  EXPECT_TRUE(p.frequencies(100).empty());
  p.song->Smetti();  // the dialog's stop routine, after the performance
  EXPECT_EQ(p.song->Suonando, 0);
}

TEST(SpeakerStop, StopWhileATextOrCueWaitsEndsThePerformanceAtOnce) {
  // In a rest, waiting for the text at 3 s; then during a note, waiting for
  // the cue at 6 s.
  struct Case {
    uint32_t stopAt;
    Lines cues, testi;
  };
  const Case cases[] = {{2500, {}, {"1000 uno"}}, {5500, {}, {"1000 uno", "3000 tre"}}};
  for (const Case& c : cases) {
    Player p(msSong({{1000, text("uno")}, {3000, text("tre")}, {5000, on(0, 60)}, {7000, off(0, 60)}}), "6000 a.wav",
             {"a.wav"});
    p.time.at(c.stopAt, [&] { p.song->Smetti(); });
    EXPECT_EQ(p.play(), 0);
    EXPECT_LE(p.time.nowMs(), c.stopAt + 14) << c.stopAt;
    EXPECT_EQ(p.cues(), c.cues) << c.stopAt;
    EXPECT_EQ(p.bridge.testi, c.testi) << c.stopAt;
    EXPECT_EQ(p.song->VociAttive, 0);
  }
}

TEST(SpeakerStop, StopDuringAChordEndsItBeforeTheNextTone) {
  Player p(chordSong());
  p.time.at(500, [&] { p.song->Smetti(); });
  p.play();
  EXPECT_LT(p.tone.tones.back().startMs, 500u);
  EXPECT_LE(p.time.nowMs(), 500u + 14);
  EXPECT_EQ(p.count("noteoff 0 0 0"), 0u);
  // The next performance plays the song again from the start.
  p.tone.tones.clear();
  p.time.setNowUs(0);
  EXPECT_EQ(p.play(), 0);
  EXPECT_EQ(p.firstTone(), 0u);
  EXPECT_GE(p.time.nowMs(), 1000u);
}

TEST(SpeakerSeek, ForwardSkipsNotesTextsAndCuesButShowsControllersAndPrograms) {
  Player p(steadySong(), kSteadyList, {"a.wav"});
  int16_t secondi = -1;
  p.time.at(1200, [&] { p.song->Forward(10); });
  p.time.at(1201, [&] { secondi = p.song->LeggiSecondi(); });
  p.time.at(1600, [&] { p.song->Smetti(); });
  p.play();
  Lines expected;
  for (int c = 0; c < 16; ++c) expected.push_back("noteoff " + std::to_string(c) + " 0 0");
  for (const char* s : {"testo ", "testo ", "secondi", "program 0 5", "vol 0 70", "noteon 0 71 100 1"})
    expected.push_back(s);
  Lines calls = p.bridge.calls;
  auto jump = std::find(calls.begin(), calls.end(), "testo ");
  ASSERT_GE(jump - calls.begin(), 16);
  EXPECT_EQ(Lines(jump - 16, calls.end()), expected);
  EXPECT_EQ(secondi, 11);
  // The sample stopped at the jump; the cue in the skipped stretch never started.
  ASSERT_EQ(p.samples.calls.size(), 1u);
  EXPECT_TRUE(p.samples.calls[0].stop);
  EXPECT_EQ(p.samples.calls[0].ms, 1200u);
  // Note 1 was waiting when the jump came, and its note-off lies in the
  // skipped stretch: it must not sound. Note 11 sounds at its time on the
  // moved clock.
  EXPECT_TRUE(p.frequencies(800, 1500).empty());
  EXPECT_EQ(p.firstTone(800), 1500u);
  for (int fr : p.frequencies(800)) EXPECT_EQ(fr, f(71));
}

TEST(SpeakerSeek, NoteWaitingBeyondTheMovedClockSoundsAtItsTime) {
  // ">> 10 sec." at 1 s: the note due at 20 s is then 9 s ahead. Its wait may
  // end late, when the machine stalls just before its time, and it must
  // sound all the same.
  struct Case {
    const char* name;
    uint32_t stallAt, stallMs;
    uint32_t soundsAt;
  };
  const Case cases[] = {{"on_time", 0, 0, 10000}, {"after_a_stall", 9990, 30, 10020}};
  for (const Case& c : cases) {
    Player p(msSong({{0, on(0, 60)}, {100, off(0, 60)}, {20000, on(0, 69)}, {20300, off(0, 69)}}));
    p.time.at(1000, [&] { p.song->Forward(10); });
    if (c.stallMs) p.time.at(c.stallAt, [&] { p.time.advanceMs(c.stallMs); });
    p.play();
    EXPECT_EQ(p.firstTone(100), c.soundsAt) << c.name;
    EXPECT_EQ(p.count("noteon 0 69 100 1"), 1u) << c.name;
    EXPECT_EQ(p.bridge.noteOnMs.back(), c.soundsAt) << c.name;
  }
}

TEST(SpeakerSeek, ATextOrCueWaitingInARestFollowsTheJump) {
  // A note, then without notes: text "cinque" at 5 s, cue 1 at 8 s, text
  // "venti" and cue 2 at 20 s; a last note at 25 s.
  struct Case {
    const char* name;
    uint32_t at;
    bool forward;
    uint32_t stopAt;  // 0: to the song's end
    Lines cues, testi;
  };
  const Case cases[] = {
      // At 1 s, waiting for "cinque": the jump to 11 s passes it and cue 1;
      // the 20 s events go at 10 s.
      {"forward_past_them", 1000, true, 0, {"1000 stop", "10000 wav 2"}, {"10000 venti"}},
      // At 9 s, waiting for "venti": the moved clock reaches it at 10 s.
      {"forward_short_of_them", 9000, true, 0, {"8000 wav 1", "9000 stop", "10000 wav 2"},
       {"5000 cinque", "10000 venti"}},
      // At 7 s, waiting for cue 1: the song restarts, and the cue goes at its
      // time on the new clock, not at the jump.
      {"backward_to_the_start", 7000, false, 15500, {"7000 stop", "15000 wav 1"}, {"5000 cinque", "12000 cinque"}},
      // At 19 s, waiting for "venti": back to 9 s, the catch-up skips
      // "cinque" and cue 1, and the 20 s events go 11 s later.
      {"backward_with_catch_up", 19000, false, 30500, {"8000 wav 1", "19000 stop", "30000 wav 2"},
       {"5000 cinque", "30000 venti"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p(msSong({{0, on(0, 60)},
                     {100, off(0, 60)},
                     {5000, text("cinque")},
                     {20000, text("venti")},
                     {25000, on(0, 69)},
                     {25300, off(0, 69)}}),
             "8000 a.wav\n20000 b.wav", {"a.wav", "b.wav"});
    p.time.at(c.at, [&] {
      if (c.forward)
        p.song->Forward(10);
      else
        p.song->Backward(10);
    });
    if (c.stopAt) p.time.at(c.stopAt, [&] { p.song->Smetti(); });
    EXPECT_EQ(p.play(), 0);
    EXPECT_EQ(p.cues(), c.cues);
    EXPECT_EQ(p.bridge.testi, c.testi);
    if (!c.stopAt) {
      EXPECT_EQ(p.firstTone(200), 15000u) << "the last note, 10 s early";
    }
  }
}

TEST(SpeakerSeek, ForwardPastTheEndEndsLikeTheSongsEndAndTheNextPerformanceStartsClean) {
  Player p(steadySong(10));
  p.time.at(5200, [&] { p.song->Forward(60); });
  EXPECT_EQ(p.play(), 0);
  EXPECT_LT(p.time.nowMs(), 5201u);
  EXPECT_TRUE(p.frequencies(4800).empty());
  EXPECT_EQ(p.song->Saltando, 1) << "ended while catching up";
  EXPECT_EQ(p.song->VociAttive, 0);
  // Saltando is cleared at the start of every performance: on a clock that
  // has moved on by the first event, that event is not skipped.
  p.tone.tones.clear();
  p.bridge.calls.clear();
  SlowClock slow(p.time);
  p.song->Macchina.clock = &slow;
  EXPECT_EQ(p.play(), 0);
  p.song->Macchina.clock = &p.time;
  EXPECT_EQ(p.count("program 0 3"), 1u);
  EXPECT_EQ(p.count("testo zero"), 1u);
  EXPECT_EQ(p.count("noteon 0 60 100 1"), 1u);
  EXPECT_EQ(p.count("testo sette"), 1u);
  EXPECT_EQ(p.frequencies().front(), f(60));
  EXPECT_EQ(p.song->Saltando, 0);
}

TEST(SpeakerSeek, BackwardBeforeTheStartRestartsWithoutCatchUp) {
  Player p(steadySong(10), kSteadyList, {"a.wav"});
  int16_t secondi = -1;
  p.time.at(7200, [&] { p.song->Backward(10); });
  p.time.at(7201, [&] { secondi = p.song->LeggiSecondi(); });
  p.time.at(8500, [&] { p.song->Smetti(); });
  p.play();
  EXPECT_EQ(secondi, 0);
  EXPECT_EQ(p.song->Saltando, 0);
  // The note-on that was waiting is still reported; then the song restarts.
  Lines tail = p.after("secondi");
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(tail[1], "noteon 0 67 100 1");
  EXPECT_EQ(tail[2], "tempo 1000000 1");
  EXPECT_EQ(tail[3], "program 0 3");
  EXPECT_TRUE(p.frequencies(7200, 7700).empty());
  EXPECT_EQ(p.firstTone(7200), 7700u);
  EXPECT_EQ(p.frequencies(7700, 8000).front(), f(60));
}

TEST(SpeakerSeek, BackwardReplaysInCatchUpToTheTarget) {
  Player p(steadySong(), kSteadyList, {"a.wav"});
  int16_t secondi = -1;
  p.time.at(25200, [&] { p.song->Backward(10); });
  p.time.at(25201, [&] { secondi = p.song->LeggiSecondi(); });
  p.time.at(25900, [&] { p.song->Smetti(); });
  p.play();
  EXPECT_EQ(secondi, 15);
  Lines tail = p.after("secondi");
  EXPECT_EQ(tail, (Lines{"secondi", "noteon 0 61 100 1", "tempo 1000000 1", "program 0 3", "program 0 5", "vol 0 70",
                         "noteon 0 63 100 1"}));
  // One stop at the jump, no cue replayed.
  ASSERT_EQ(p.samples.calls.size(), 2u);
  EXPECT_FALSE(p.samples.calls[0].stop);
  // The cue went at its time, in the rest after the note-off at 7800.
  EXPECT_EQ(p.samples.calls[0].ms, 8000u);
  EXPECT_TRUE(p.samples.calls[1].stop);
  EXPECT_TRUE(p.frequencies(25200, 25700).empty());
  EXPECT_EQ(p.firstTone(25200), 25700u);
  for (int fr : p.frequencies(25700)) EXPECT_EQ(fr, f(63));
}

// The start and frequency of each note heard from tone `from` on: a run of
// tones of one frequency, each starting as the one before ends, is one note.
std::vector<std::pair<uint32_t, int>> notesHeard(const Player& p, size_t from = 0) {
  std::vector<std::pair<uint32_t, int>> out;
  const auto& tones = p.tone.tones;
  for (size_t i = from; i < tones.size(); ++i)
    if (i == from || tones[i].frequency != tones[i - 1].frequency || tones[i].startMs > tones[i - 1].startMs + 15)
      out.push_back({tones[i].startMs, tones[i].frequency});
  return out;
}

// The notes heard against the notes expected, due at inizio + their map time.
void expectNotesAt(const std::vector<std::pair<uint32_t, int>>& heard,
                   const std::vector<DenseTempoSong::Nota>& expected, double inizio) {
  ASSERT_EQ(heard.size(), expected.size());
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].second, f(expected[i].key)) << "note " << i;
    EXPECT_NEAR(double(heard[i].first), inizio + expected[i].ms, 1.0) << "note " << i << " at tick " << expected[i].tick;
  }
}

TEST(SpeakerTempo, TwoChangesBetweenEventsAreBothPassedAndShown) {
  DenseTempoSong d(120);
  Player p(d.file);
  EXPECT_EQ(p.play(), 0);
  expectNotesAt(notesHeard(p), d.notes, 0);
  EXPECT_EQ(DenseTempoSong::tempoCalls(p.bridge.calls), d.temposShown());
}

TEST(SpeakerTempo, CatchUpAfterASeekStepsOverEveryChange) {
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
      p.time.at(at, [&] {
        mark = p.tone.tones.size();
        if (c.forward)
          p.song->Forward(c.secondi);
        else
          p.song->Backward(c.secondi);
        landed = double(p.time.nowMs() - p.song->Voci->Inizio);
        inizio = p.time.nowMs() - landed;
      });
      EXPECT_EQ(p.play(), 0);
      ASSERT_GT(landed, 1000.0) << c.name;
      std::vector<DenseTempoSong::Nota> rest = d.notesAfter(landed);
      SCOPED_TRACE(c.name);
      expectNotesAt(notesHeard(p, mark), rest, inizio);
    }
  }
}

// Checks at every tone that each held note is one the score sounds at that
// moment of song time (allowing one pass of lateness) and that no muted
// channel holds a note.
struct HeldNotesChecker : ToneGenerator {
  struct Nota {
    uint8_t note, channel;
    uint32_t onMs, offMs;
  };
  SimTime& time;
  SimToneGenerator& inner;
  MidiSongSpeaker* song = nullptr;
  std::vector<Nota> score;
  std::vector<std::string> faults;
  size_t tones = 0;

  HeldNotesChecker(SimTime& t, SimToneGenerator& g) : time(t), inner(g) {}
  void setLength(int ms) override { inner.setLength(ms); }
  void setFrequency(int hz) override { inner.setFrequency(hz); }
  void setAction(int a) override {
    ++tones;
    const Polifonia& v = *song->Voci;
    // In song time, and the score's notes at the transposition in force.
    uint32_t t = MidiSong::MsCanzone(time.nowMs() - v.Inizio, v.Percento);
    uint32_t late = MidiSong::MsCanzone(uint32_t(v.NumeroNote + 2) * 15, v.Percento) + 1;
    for (int i = 1; i <= v.NumeroNote; ++i) {
      uint8_t n = v.NoteTenute[i], c = v.CanaliNote[i];
      bool found = false;
      for (const Nota& s : score)
        if (MidiSong::TastoTrasposto(c, s.note, song->Semitoni) == n && s.channel == c && s.onMs <= t &&
            t <= s.offMs + late)
          found = true;
      if (!found || song->Canali[c] == 0)
        faults.push_back("song time " + std::to_string(t) + ": note " + std::to_string(n) + " channel " +
                         std::to_string(c) + (found ? " muted" : " not in the score"));
    }
    inner.setAction(a);
  }
};

// A random score of 160 notes on four channels (first to first + 3), never
// two of the same note and channel at once.
std::vector<HeldNotesChecker::Nota> randomScore(std::mt19937& rng, uint8_t first = 0) {
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  std::vector<HeldNotesChecker::Nota> score;
  while (score.size() < 160) {
    HeldNotesChecker::Nota n{uint8_t(pick(40, 52)), uint8_t(first + pick(0, 3)), pick(0, 60000), 0};
    n.offMs = n.onMs + pick(100, 2500);
    bool overlaps = false;
    for (const auto& s : score)
      if (s.note == n.note && s.channel == n.channel && n.onMs <= s.offMs + 1 && s.onMs <= n.offMs + 1)
        overlaps = true;
    if (!overlaps) score.push_back(n);
  }
  return score;
}

TEST(SpeakerNoStuckNotes, RandomScriptsOfSeeksMutesSolosAndStops) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    std::vector<HeldNotesChecker::Nota> score = randomScore(rng);
    std::vector<Ev> events;
    for (const auto& n : score) {
      events.push_back({n.onMs, on(n.channel, n.note)});
      events.push_back({n.offMs, off(n.channel, n.note)});
    }
    Player p(msSong(events));
    HeldNotesChecker checker(p.time, p.tone);
    checker.song = p.song.get();
    checker.score = score;

    std::string script;
    for (int k = 0; k < 12; ++k) {
      uint32_t at = pick(300, 50000);
      uint32_t what = pick(0, 7);
      uint32_t amount = std::vector<uint32_t>{10, 30, 60}[pick(0, 2)];
      uint8_t ch = uint8_t(pick(0, 3));
      script += std::to_string(at) + " " + std::to_string(what) + " " + std::to_string(amount) + "/" +
                std::to_string(ch) + "; ";
      p.time.at(at, [&p, what, amount, ch] {
        switch (what) {
          case 0:
          case 1:
            p.song->Forward(int(amount));
            break;
          case 2:
          case 3:
            p.song->Backward(int(amount));
            break;
          case 4:
            p.song->ToggleChan(ch, 0);
            break;
          case 5:
            p.song->ToggleChan(ch, 1);
            break;
          case 6:
            for (uint8_t c = 0; c < 16; ++c) p.song->ToggleChan(c, c == ch ? 1 : 0);
            break;
          default:
            for (uint8_t c = 0; c < 16; ++c) p.song->ToggleChan(c, 1);
        }
      });
    }
    uint32_t stopAt = pick(40000, 120000);
    p.time.at(stopAt, [&p] { p.song->Smetti(); });
    p.song->ControlloSoundz = &checker;
    EXPECT_EQ(p.song->Suona(), 0);
    EXPECT_GT(checker.tones, 100u) << "seed " << seed;
    EXPECT_TRUE(checker.faults.empty()) << "seed " << seed << " script " << script << "\n" << checker.faults.front();
    EXPECT_LE(p.time.nowMs(), stopAt + 15) << "seed " << seed;
  }
}


// Due times scale by 100/PERCENT; tones keep their 14 ms.
struct SpeakerTempoCase {
  int percento;
  uint32_t onMs, offMs;
};

class SpeakerAtATempo : public ::testing::TestWithParam<SpeakerTempoCase> {};

TEST_P(SpeakerAtATempo, NoteEventsFallDueScaledAndTonesKeepTheirLength) {
  const SpeakerTempoCase& c = GetParam();
  // At 100 %: on at 500 ms, off at 1000 ms.
  Player p(song({{96, on(0, 69)}, {192, off(0, 69)}}, 96));
  p.song->CambiaTempo(c.percento);
  EXPECT_EQ(p.play(), 0);
  ASSERT_FALSE(p.tone.tones.empty());
  EXPECT_EQ(p.tone.tones.front().startMs, c.onMs);
  for (const auto& t : p.tone.tones) EXPECT_EQ(t.length, 14);
  const auto& last = p.tone.tones.back();
  EXPECT_LT(last.startMs, c.offMs);
  EXPECT_GE(last.startMs + 14, c.offMs);
}

INSTANTIATE_TEST_SUITE_P(Table, SpeakerAtATempo,
                         ::testing::Values(SpeakerTempoCase{100, 500, 1000}, SpeakerTempoCase{50, 1000, 2000},
                                           SpeakerTempoCase{200, 250, 500}, SpeakerTempoCase{400, 125, 250}),
                         [](const auto& info) { return "at_" + std::to_string(info.param.percento); });

TEST(SpeakerAtATempo, TextsAndCuesInARestFallDueScaled) {
  // A text at 3 s and a cue at 5 s of song time, in a rest; at 50 % a jump
  // of one song second at 2 s of the clock (song 1 s) moves them 2 s earlier.
  struct Case {
    const char* name;
    int percento;
    uint32_t jumpAt;  // 0: none
    Lines cues, testi;
    uint32_t endMs;
  };
  const Case cases[] = {
      {"at_100", 100, 0, {"5000 wav 1"}, {"3000 tre"}, 5000},
      {"at_50", 50, 0, {"10000 wav 1"}, {"6000 tre"}, 10000},
      {"at_200", 200, 0, {"2500 wav 1"}, {"1500 tre"}, 2500},
      {"at_50_after_a_jump", 50, 2000, {"2000 stop", "8000 wav 1"}, {"4000 tre"}, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p(msSong({{0, on(0, 60)}, {100, off(0, 60)}, {3000, text("tre")}, {6000, prog(0, 1)}}), "5000 a.wav",
             {"a.wav"});
    p.song->CambiaTempo(c.percento);
    if (c.jumpAt) p.time.at(c.jumpAt, [&] { p.song->Forward(1); });
    EXPECT_EQ(p.play(), 0);
    EXPECT_EQ(p.cues(), c.cues);
    EXPECT_EQ(p.bridge.testi, c.testi);
    EXPECT_EQ(p.time.nowMs(), c.endMs) << "the song ends at its cue, the program change after it going with it";
  }
}

TEST(SpeakerAtATempo, AChordAtTwiceTheTempoIsStillAnArpeggioOf14msSlots) {
  Player p(msSong({{0, on(0, 60)}, {0, on(0, 64)}, {0, on(0, 67)}, {840, off(0, 60)}, {840, off(0, 64)},
                   {840, off(0, 67)}}));
  p.song->CambiaTempo(200);
  EXPECT_EQ(p.play(), 0);
  const auto& tones = p.tone.tones;
  ASSERT_EQ(tones.size(), 30u) << "420 ms of clock";
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].frequency, tones[i % 3].frequency) << i;
    EXPECT_NEAR(double(tones[i].startMs), 14.0 * double(i), 1.0) << i;
  }
}

// steadySong's note k sounds from song time k * 1000 + 500.
struct SpeakerSeekCase {
  const char* name;
  int percento;
  uint32_t at;
  bool forward;
  int16_t shown;
  uint32_t next;  // clock ms of the next note
  int key;
};

class SpeakerSeekAtATempo : public ::testing::TestWithParam<SpeakerSeekCase> {};

TEST_P(SpeakerSeekAtATempo, SecondsOfTheSeekAreSongSeconds) {
  const SpeakerSeekCase& c = GetParam();
  Player p(steadySong());
  p.song->CambiaTempo(c.percento);
  int16_t shown = -1;
  p.time.at(c.at, [&] {
    if (c.forward)
      p.song->Forward(10);
    else
      p.song->Backward(10);
    shown = p.song->LeggiSecondi();
  });
  p.time.at(c.next + 100, [&] { p.song->Smetti(); });
  p.play();
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(p.firstTone(c.at), c.next);
  EXPECT_EQ(p.frequencies(c.at).front(), f(c.key));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeakerSeekAtATempo,
    ::testing::Values(SpeakerSeekCase{"forward_at_200", 200, 600, true, 11, 750, 71},
                      SpeakerSeekCase{"forward_at_50", 50, 2400, true, 11, 3000, 71},
                      SpeakerSeekCase{"backward_at_200", 200, 12600, false, 15, 12850, 63},
                      SpeakerSeekCase{"backward_at_50", 50, 50400, false, 15, 51400, 63}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeakerAtATempo, ALiveChangeGoesOnFromTheSongTimeReached) {
  // Notes at song 500, 1500, 2500, 3500; twice as fast from 1000 ms, so
  // 1500 sounds at 1250, 2500 at 1750, 3500 at 2250.
  Player p(steadySong(4));
  int16_t secondi = -1;
  p.time.at(1000, [&] { p.song->CambiaTempo(200); });
  p.time.at(1500, [&] { secondi = p.song->LeggiSecondi(); });
  p.play();
  EXPECT_EQ(p.firstTone(0), 500u);
  EXPECT_EQ(p.firstTone(1000), 1250u);
  EXPECT_EQ(p.firstTone(1500), 1750u);
  EXPECT_EQ(p.firstTone(2000), 2250u);
  EXPECT_EQ(secondi, 2);
  for (const auto& t : p.tone.tones) EXPECT_EQ(t.length, 14);
}

TEST(SpeakerPause, SospendiHoldsTheClockAndTheHeldNoteSoundsOnAfter) {
  // Notes at song 500, 1500 (held to 1800), 2500 and 3500; held still for
  // 10 s at 1600, during the second.
  Player p(steadySong(4));
  int16_t secondi = -1;
  p.time.at(1600, [&] {
    p.song->Sospendi([&] { p.time.advanceMs(10000); });
    secondi = p.song->LeggiSecondi();
  });
  p.play();
  EXPECT_EQ(secondi, 1);
  EXPECT_TRUE(p.frequencies(1600, 11600).empty()) << "a tone while stopped";
  EXPECT_LE(p.firstTone(1600), 11600u + Polifonia::LunghezzaTono) << "the held note sounds again at once";
  const std::vector<int> after = p.frequencies(11600, 11800 + Polifonia::LunghezzaTono);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), f(61));
  EXPECT_EQ(p.firstTone(1600, f(62)), 12500u);
  EXPECT_EQ(p.firstTone(1600, f(63)), 13500u);
  EXPECT_EQ(p.firstTone(11800 + Polifonia::LunghezzaTono, f(61)), UINT32_MAX) << "held past its note-off";
}

struct SpeakerTransposeCase {
  const char* name;
  int semitoni;
  std::vector<Ev> events;
  std::vector<int> heard;  // notes whose tones sound, in order
  Lines shown;
};

class SpeakerTranspose : public ::testing::TestWithParam<SpeakerTransposeCase> {};

TEST_P(SpeakerTranspose, ThePitchFollowsTheMovedNote) {
  const SpeakerTransposeCase& c = GetParam();
  Player p(msSong(c.events));
  p.song->Trasponi(c.semitoni);
  EXPECT_EQ(p.play(), 0);
  std::vector<int> heard;
  for (int fr : p.frequencies())
    if (heard.empty() || heard.back() != fr) heard.push_back(fr);
  std::vector<int> expected;
  for (int n : c.heard) expected.push_back(f(n));
  EXPECT_EQ(heard, expected);
  Lines notes;
  for (const std::string& l : p.bridge.calls)
    if (l.rfind("note", 0) == 0) notes.push_back(l);
  EXPECT_EQ(notes, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeakerTranspose,
    ::testing::Values(
        SpeakerTransposeCase{"up_an_octave", 12, {{0, on(0, 57)}, {100, off(0, 57)}}, {69},
                             {"noteon 0 69 100 1", "noteoff 0 0 0"}},
        SpeakerTransposeCase{"down_and_channel_ten_stays",
                             -3,
                             {{0, on(9, 38)}, {100, off(9, 38)}, {200, on(1, 60)}, {300, off(1, 60)}},
                             {38, 57},
                             {"noteon 9 38 100 1", "noteoff 9 0 0", "noteon 1 57 100 1", "noteoff 1 0 0"}},
        // The dropped note still waits for its time: the next one sounds at 500.
        SpeakerTransposeCase{"off_the_keyboard_dropped_with_its_note_off",
                             24,
                             {{0, on(0, 110)}, {300, off(0, 110)}, {500, on(0, 100)}, {600, off(0, 100)}},
                             {124},
                             {"noteon 0 124 100 1", "noteoff 0 0 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeakerTranspose, ADroppedNoteWaitsForItsTime) {
  Player p(msSong({{300, on(0, 10)}, {400, text("dopo")}, {500, off(0, 10)}, {800, on(0, 60)}, {900, off(0, 60)}}));
  p.song->Trasponi(-24);
  p.play();
  EXPECT_EQ(p.firstTone(), 800u);
  EXPECT_EQ(p.count("testo dopo"), 1u);
  EXPECT_EQ(p.bridge.noteOnMs, std::vector<uint32_t>{800});
}

TEST(SpeakerTranspose, ALiveChangeDropsTheHeldNotesAtTheOldPitchButTheDrums) {
  // A chord on channel 0 and a drum on channel 10 held from 0 to 2 s; a note
  // at 3 s. Up 2 at 1 s.
  Player p(msSong({{0, on(0, 60)}, {0, on(0, 64)}, {0, on(9, 38)}, {2000, off(0, 60)}, {2000, off(0, 64)},
                   {2000, off(9, 38)}, {3000, on(0, 60)}, {3100, off(0, 60)}}));
  size_t mark = 0;
  p.time.at(1000, [&] {
    mark = p.bridge.calls.size();
    p.song->Trasponi(2);
  });
  p.play();
  std::vector<int> before = p.frequencies(0, 1000);
  EXPECT_NE(std::find(before.begin(), before.end(), f(60)), before.end());
  for (int fr : p.frequencies(1015, 2000)) EXPECT_EQ(fr, f(38)) << "only the drum sounds on";
  EXPECT_GE(p.frequencies(1015, 2000).size(), 60u);
  EXPECT_TRUE(p.frequencies(2015, 3000).empty());
  EXPECT_EQ(p.firstTone(2015), 3000u);
  for (int fr : p.frequencies(3000)) EXPECT_EQ(fr, f(62));
  ASSERT_GT(p.bridge.calls.size(), mark);
  EXPECT_EQ(p.bridge.calls[mark], "noteoff 0 0 0");
}

TEST(SpeakerLoop, TheSongStartsAgainUntilStopped) {
  Player p(msSong({{0, on(0, 60)}, {400, off(0, 60)}, {1000, prog(0, 4)}}), "0 a.wav", {"a.wav"});
  p.song->Ripeti = 1;
  p.time.at(2200, [&] { p.song->Smetti(); });
  EXPECT_EQ(p.play(), 0);
  std::vector<uint32_t> starts;
  for (const auto& n : notesHeard(p)) starts.push_back(n.first);
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 1000, 2000}));
  EXPECT_EQ(p.count("tempo 500000 0"), 3u);
  EXPECT_EQ(p.count("program 0 4"), 2u);
  // The sample starts with each pass, the one before stopped first.
  size_t started = 0;
  for (const auto& c : p.samples.calls) started += c.stop ? 0 : 1;
  EXPECT_EQ(started, 3u);
  EXPECT_LE(p.time.nowMs(), 2200u + 15);
  EXPECT_EQ(p.song->VociAttive, 0);
}

TEST(SpeakerLoop, TheRestBeforeTheSongsEndIsKeptAndAJumpBackInItGoesOn) {
  // A note from 0 to 400 ms and a text at 3 s: each pass lasts 3 s. At 2.5 s
  // (2 whole seconds) a jump of 1 s back lands on 1 s: the next pass starts
  // 2 s later.
  struct Case {
    const char* name;
    bool jump;
    uint32_t restart;
  };
  for (const Case& c : {Case{"rest_kept", false, 3000}, Case{"jump_back_in_the_rest", true, 4500}}) {
    Player p(msSong({{0, on(0, 60)}, {400, off(0, 60)}, {3000, text("fine")}}));
    p.song->Ripeti = 1;
    if (c.jump) p.time.at(2500, [&] { p.song->Backward(1); });
    p.time.at(c.restart + 200, [&] { p.song->Smetti(); });
    p.play();
    std::vector<uint32_t> starts;
    for (const auto& n : notesHeard(p)) starts.push_back(n.first);
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, c.restart})) << c.name;
  }
}

TEST(SpeakerLoop, ASongWithNoNoteToWaitForRepeatsUntilStopped) {
  Player p(msSong({{0, prog(2, 1)}}));
  p.song->Ripeti = 1;
  p.time.at(3, [&] { p.song->Smetti(); });
  EXPECT_EQ(p.play(), 0);
  EXPECT_GE(p.time.nowMs(), 3u);
  EXPECT_LE(p.time.nowMs(), 4u);
  EXPECT_GT(p.count("program 2 1"), 1u);
}

TEST(SpeakerNoStuckNotes, RandomScriptsAtATempoAndTranspositionWithLiveChanges) {
  for (uint32_t seed = 21; seed <= 26; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    std::vector<HeldNotesChecker::Nota> score = randomScore(rng, uint8_t(seed % 2 ? 7 : 0));
    std::vector<Ev> events;
    for (const auto& n : score) {
      events.push_back({n.onMs, on(n.channel, n.note)});
      events.push_back({n.offMs, off(n.channel, n.note)});
    }
    Player p(msSong(events));
    HeldNotesChecker checker(p.time, p.tone);
    checker.song = p.song.get();
    checker.score = score;
    p.song->CambiaTempo(int(pick(25, 400)));
    p.song->Trasponi(int(pick(0, 48)) - 24);
    p.song->Ripeti = seed % 3 == 0;
    std::string script;
    for (int k = 0; k < 16; ++k) {
      uint32_t at = pick(300, 50000), what = pick(0, 6), v = pick(0, 400);
      uint8_t ch = uint8_t(pick(0, 10));
      script += std::to_string(at) + " " + std::to_string(what) + " " + std::to_string(v) + "; ";
      p.time.at(at, [&p, what, v, ch] {
        switch (what) {
          case 0: p.song->Forward(10); break;
          case 1: p.song->Backward(30); break;
          case 2: p.song->ToggleChan(ch, 0); break;
          case 3: p.song->ToggleChan(ch, 1); break;
          case 4: p.song->CambiaTempo(int(25 + v)); break;
          default: p.song->Trasponi(int(v % 49) - 24); break;
        }
      });
    }
    uint32_t stopAt = pick(40000, 120000);
    p.time.at(stopAt, [&p] { p.song->Smetti(); });
    p.song->ControlloSoundz = &checker;
    EXPECT_EQ(p.song->Suona(), 0);
    EXPECT_GT(checker.tones, 100u) << "seed " << seed;
    EXPECT_TRUE(checker.faults.empty()) << "seed " << seed << " script " << script << "\n" << checker.faults.front();
    EXPECT_LE(p.time.nowMs(), stopAt + 15) << "seed " << seed;
  }
}
}  // namespace
