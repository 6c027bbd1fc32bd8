#include "play/polifonia.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/recording_interfaccia.h"
#include "platform/sim/sim_samples.h"
#include "platform/sim/sim_time.h"
#include "platform/sim/sim_tone.h"
#include "play/midisong_speaker.h"
#include "support/test_files.h"

namespace {

// Simulated machine plus one loaded song whose channel flags the polyphony reads.
struct Bench {
  SimTime time;
  SimToneGenerator tone{time};
  SimSamplePlayer samples{time};
  RecordingInterfaccia bridge;
  std::unique_ptr<MidiSongSpeaker> song;
  std::unique_ptr<Polifonia> voci;

  Bench() {
    int8_t errore = 9;
    std::string path = writeTempFile("polifonia.mid", smf(0, 96, {{0x00, 0xFF, 0x2F, 0x00}}));
    song = std::make_unique<MidiSongSpeaker>(path.c_str(), errore, &bridge,
                                             Platform{&time, &time, nullptr, &tone, &samples});
    EXPECT_EQ(errore, 0);
    voci = std::make_unique<Polifonia>(time, time, &tone, song.get());
  }

  std::vector<int> frequencies() const {
    std::vector<int> f;
    for (const auto& t : tone.tones) f.push_back(t.frequency);
    return f;
  }
  std::vector<int> held() const {
    std::vector<int> n;
    for (int i = 1; i <= voci->NumeroNote; ++i) n.push_back(voci->NoteTenute[i]);
    return n;
  }
};

int f(int note) { return Polifonia::PitchToFreq(static_cast<uint8_t>(note)); }

TEST(PolifoniaPitch, TableOfNotesOneOctaveAboveConcertPitch) {
  const int expected[][2] = {{0, 16},   {12, 32},   {48, 261},  {57, 439},    {60, 523},
                             {69, 879}, {72, 1046}, {96, 4186}, {120, 16745}, {127, 25088}};
  for (const auto& e : expected) EXPECT_EQ(f(e[0]), e[1]) << "note " << e[0];
  // Every semitone step rises, and each octave doubles within rounding.
  for (int n = 1; n < 128; ++n) EXPECT_GT(f(n), f(n - 1)) << n;
  for (int n = 12; n < 128; ++n) EXPECT_NEAR(f(n), 2 * f(n - 12), 2) << n;
}

TEST(PolifoniaCycle, ChordSoundsAsRepeatingArpeggioOf14msTones) {
  Bench b;
  ASSERT_EQ(b.voci->Add(0.0f, 60, 0), 0);
  ASSERT_EQ(b.voci->Add(0.0f, 64, 0), 0);
  ASSERT_EQ(b.voci->Add(0.0f, 67, 0), 0);
  EXPECT_TRUE(b.tone.tones.empty()) << "notes already due do not wait";
  // A note-off that matches nothing only waits.
  ASSERT_EQ(b.voci->Remove(0.5f, 1, 0), 0);
  const auto& tones = b.tone.tones;
  ASSERT_GE(tones.size(), 30u);
  EXPECT_LE(tones.size(), 37u);
  const int chord[3] = {f(60), f(64), f(67)};
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].frequency, chord[i % 3]) << i;
    EXPECT_EQ(tones[i].length, 14) << i;
    if (i > 0) {
      EXPECT_GE(tones[i].startMs - tones[i - 1].startMs, 14u) << i;
      EXPECT_LE(tones[i].startMs - tones[i - 1].startMs, 15u) << i;
    }
  }
  // The due time is looked at between passes only: the wait ends within one pass.
  EXPECT_GE(b.time.nowMs(), 500u);
  EXPECT_LT(b.time.nowMs(), 500u + 3 * 15);
  EXPECT_EQ(tones.size() % 3, 0u);
  EXPECT_EQ(b.held(), (std::vector<int>{60, 64, 67}));
}

TEST(PolifoniaCycle, RemovedPositionIsFilledByTheLastNote) {
  struct Case {
    int removed;
    std::vector<int> left;
  };
  const Case cases[] = {{60, {67, 64}}, {64, {60, 67}}, {67, {60, 64}}};
  for (const Case& c : cases) {
    Bench b;
    for (int n : {60, 64, 67}) b.voci->Add(0.0f, static_cast<uint8_t>(n), 2);
    ASSERT_EQ(b.voci->Remove(0.1f, static_cast<uint8_t>(c.removed), 2), 0);
    EXPECT_EQ(b.held(), c.left) << "removed " << c.removed;
    size_t before = b.tone.tones.size();
    b.voci->Remove(0.3f, 1, 2);
    // The next passes sound the remaining notes in their new order.
    ASSERT_GE(b.tone.tones.size(), before + 4);
    for (size_t i = before; i < b.tone.tones.size(); ++i)
      EXPECT_EQ(b.tone.tones[i].frequency, f(c.left[(i - before) % 2])) << "removed " << c.removed;
  }
}

TEST(PolifoniaNotes, NoteStruckAgainWhileHeldIsOneEntryThatItsNoteOffReleases) {
  Bench b;
  b.voci->Add(0.0f, 69, 1);
  b.voci->Add(0.0f, 64, 1);
  EXPECT_EQ(b.voci->Add(0.1f, 69, 1), 0);
  EXPECT_GE(b.time.nowMs(), 100u) << "the repeat still waits for its time";
  b.voci->Add(0.1f, 69, 2);
  EXPECT_EQ(b.held(), (std::vector<int>{69, 64, 69}));
  EXPECT_EQ(b.voci->CanaliNote[3], 2) << "the same note on another channel is held apart";
  // Its one note-off releases channel 1's note 69; a second one finds nothing.
  b.voci->Remove(0.2f, 69, 1);
  EXPECT_EQ(b.held(), (std::vector<int>{69, 64}));
  EXPECT_EQ(b.voci->CanaliNote[1], 2);
  b.voci->Remove(0.3f, 69, 1);
  EXPECT_EQ(b.held(), (std::vector<int>{69, 64}));
}

TEST(PolifoniaNotes, FullSetDropsTheNewNoteWithoutWaiting) {
  Bench b;
  for (int i = 0; i < Polifonia::MaxNote; ++i) ASSERT_EQ(b.voci->Add(0.0f, static_cast<uint8_t>(i), 0), 0);
  EXPECT_EQ(b.voci->NumeroNote, 100);
  EXPECT_EQ(b.voci->Add(5.0f, 120, 0), 0);
  EXPECT_EQ(b.voci->NumeroNote, 100);
  EXPECT_EQ(b.time.nowMs(), 0u);
  EXPECT_TRUE(b.tone.tones.empty());
  EXPECT_EQ(b.voci->NoteTenute[100], 99);
}

TEST(PolifoniaNotes, NoteOffWithNothingHeldReturnsAtOnce) {
  Bench b;
  EXPECT_EQ(b.voci->Remove(3.0f, 60, 0), 0);
  EXPECT_EQ(b.time.nowUs(), 0u);
}

TEST(PolifoniaNotes, DisabledChannelStillWaitsButAddsNothing) {
  Bench b;
  b.song->Canali[4] = 0;
  EXPECT_EQ(b.voci->Add(0.25f, 60, 4), 0);
  EXPECT_EQ(b.time.nowMs(), 250u);
  EXPECT_EQ(b.voci->NumeroNote, 0);
  // A channel disabled while its note waits is respected.
  b.time.at(400, [&] { b.song->Canali[5] = 0; });
  EXPECT_EQ(b.voci->Add(0.5f, 60, 5), 0);
  EXPECT_EQ(b.voci->NumeroNote, 0);
  b.song->Canali[5] = 1;
  EXPECT_EQ(b.voci->Add(0.6f, 61, 5), 0);
  EXPECT_EQ(b.held(), std::vector<int>{61});
}

TEST(PolifoniaRequests, StopDuringWaitReturnsOneBeforeTheNextTone) {
  for (bool remove : {false, true}) {
    Bench b;
    b.voci->Add(0.0f, 60, 0);
    b.voci->Add(0.0f, 62, 0);
    b.time.at(100, [&] { b.voci->Fermati = 1; });
    uint8_t r = remove ? b.voci->Remove(10.0f, 60, 0) : b.voci->Add(10.0f, 64, 0);
    EXPECT_EQ(r, 1);
    // The request came while a tone sounded, ran at the pump after it, and no
    // tone began after it.
    ASSERT_FALSE(b.tone.tones.empty());
    EXPECT_LT(b.tone.tones.back().startMs, 100u);
    EXPECT_GE(b.tone.tones.back().startMs, 100u - 14);
    EXPECT_LE(b.time.nowMs(), 100u + 14);
    EXPECT_EQ(b.voci->NumeroNote, 2);
    EXPECT_EQ(b.voci->Fermati, 1);
    b.voci->Stop();
    EXPECT_EQ(b.voci->Fermati, 0);
  }
}

TEST(PolifoniaRequests, RepositionEndsTheWaitWithoutChangingTheSet) {
  for (bool remove : {false, true}) {
    Bench b;
    b.voci->Add(0.0f, 60, 0);
    b.time.at(200, [&] { b.voci->Riposiziona = 1; });
    uint8_t r = remove ? b.voci->Remove(10.0f, 60, 0) : b.voci->Add(10.0f, 64, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b.voci->Riposiziona, 0);
    EXPECT_EQ(b.held(), std::vector<int>{60});
    EXPECT_LT(b.time.nowMs(), 215u);
  }
}

TEST(PolifoniaRequests, ForwardDuringTheWaitDropsTheNoteOnlyWhenItLeftItBehind) {
  struct Case {
    int jump;
    float due;
    uint32_t stallAt, stallMs;  // the machine stalls once (0: never)
    uint8_t result;
    std::vector<int> held;
    uint32_t endMs;
  };
  // The jump comes at 100 ms: to 10.1 s, past an event due at 1 s, not past
  // one due at 15 s (reached at 5 s on the moved clock) or at 10.5 s, even
  // when a stall of 200 ms at 400 ms makes that wait end 100 ms late.
  const Case cases[] = {{10, 1.0f, 0, 0, 2, {}, 100},
                        {10, 15.0f, 0, 0, 0, {69}, 5000},
                        {10, 10.5f, 400, 200, 0, {69}, 600}};
  for (const Case& c : cases) {
    Bench b;
    b.voci->Add(0.0f, 60, 0);
    b.time.at(100, [&] { b.voci->Forward(c.jump); });
    if (c.stallMs) b.time.at(c.stallAt, [&] { b.time.advanceMs(c.stallMs); });
    EXPECT_EQ(b.voci->Add(c.due, 69, 0), c.result) << c.due;
    EXPECT_EQ(b.held(), c.held) << c.due;
    EXPECT_GE(b.time.nowMs(), c.endMs) << c.due;
    EXPECT_LT(b.time.nowMs(), c.endMs + 15) << c.due;
  }
  // A jump in an earlier wait does not count for the next one.
  Bench b;
  b.voci->Add(0.0f, 60, 0);
  b.time.at(50, [&] { b.voci->Forward(1); });
  b.voci->Remove(1.2f, 1, 0);
  EXPECT_EQ(b.voci->LeggiSecondi(), 1);
  EXPECT_EQ(b.voci->Add(1.1f, 62, 0), 0);
  EXPECT_EQ(b.held(), std::vector<int>{62});
}

TEST(PolifoniaRequests, WaitForATextOrCueSoundsTheHeldNotesAndTellsWhetherItIsDue) {
  struct Case {
    const char* name;
    bool held;  // note 60 held from 0 ms
    float due;
    uint32_t at;  // when the action runs (0: none)
    std::function<void(Polifonia&)> action;
    uint8_t result;
    std::vector<int> after;  // held after the wait
    uint32_t endMs;
  };
  const Case cases[] = {
      {"rest", false, 0.5f, 0, nullptr, 0, {}, 500},
      {"during_a_note", true, 0.5f, 0, nullptr, 0, {60}, 504},
      {"stop", true, 0.5f, 100, [](Polifonia& v) { v.Fermati = 1; }, 1, {60}, 112},
      {"reposition", true, 0.5f, 200, [](Polifonia& v) { v.Riposiziona = 1; }, 2, {60}, 210},
      {"jump_past_it", false, 1.0f, 100, [](Polifonia& v) { v.Forward(10); }, 2, {}, 100},
      {"jump_short_of_it", false, 15.0f, 100, [](Polifonia& v) { v.Forward(10); }, 0, {}, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    if (c.held) b.voci->Add(0.0f, 60, 0);
    if (c.action) b.time.at(c.at, [&] { c.action(*b.voci); });
    EXPECT_EQ(b.voci->AspettaEvento(c.due), c.result);
    EXPECT_EQ(b.voci->Riposiziona, 0);
    EXPECT_EQ(b.held(), c.after);
    EXPECT_GE(b.time.nowMs(), c.endMs);
    EXPECT_LT(b.time.nowMs(), c.endMs + 2);
    if (!c.held) {
      EXPECT_TRUE(b.tone.tones.empty());
    }
  }
  // A chord's arpeggio runs on through the waits as through a note event's:
  // the same tones as without them.
  Bench con, senza;
  for (Bench* b : {&con, &senza}) {
    b->voci->Add(0.0f, 60, 0);
    b->voci->Add(0.0f, 64, 0);
  }
  EXPECT_EQ(con.voci->AspettaEvento(0.3f), 0);
  EXPECT_EQ(con.voci->AspettaEvento(0.3f), 0) << "already due: no further pass";
  EXPECT_EQ(con.voci->AspettaEvento(0.7f), 0);
  EXPECT_EQ(con.voci->Remove(1.0f, 60, 0), 0);
  EXPECT_EQ(senza.voci->Remove(1.0f, 60, 0), 0);
  ASSERT_EQ(con.tone.tones.size(), senza.tone.tones.size());
  ASSERT_GE(con.tone.tones.size(), 70u);
  for (size_t i = 0; i < con.tone.tones.size(); ++i) {
    EXPECT_EQ(con.tone.tones[i].startMs, senza.tone.tones[i].startMs) << i;
    EXPECT_EQ(con.tone.tones[i].frequency, f(i % 2 ? 64 : 60)) << i;
  }
  EXPECT_EQ(con.time.nowUs(), senza.time.nowUs());
}

TEST(PolifoniaCycle, SlotEmptiedByTheHandlerBeforeItsToneIsNotSounded) {
  // Three notes on channels 0, 1 and 2. A pass started at startUs pumps at
  // +10 us (before the pass), +20 us (before the first tone), then before
  // each later tone 14 ms on; the handler runs at the first pump at or after
  // `at` ms.
  struct Case {
    const char* name;
    uint64_t startUs;
    uint32_t at;
    std::function<void(Polifonia&)> handler;
    std::vector<int> sounded;
  };
  auto togli = [](uint8_t c) { return [c](Polifonia& v) { v.TogliTutte(c); }; };
  auto salta = [](Polifonia& v) { v.Forward(1); };
  const Case cases[] = {
      {"jump_empties_the_set_before_the_first_tone", 999985, 1000, salta, {}},
      {"jump_empties_the_set_before_the_second_tone", 0, 5, salta, {f(60)}},
      {"jump_empties_the_set_before_the_third_tone", 0, 20, salta, {f(60), f(62)}},
      {"first_note_goes_before_the_first_tone", 999985, 1000, togli(0), {f(64), f(62)}},
      {"last_note_goes_before_its_own_tone", 0, 20, togli(2), {f(60), f(62)}},
      {"first_note_goes_before_the_third_tone", 0, 20, togli(0), {f(60), f(62)}},
  };
  for (const Case& c : cases) {
    Bench b;
    for (int n : {60, 62, 64}) b.voci->Add(0.0f, static_cast<uint8_t>(n), static_cast<uint8_t>(n - 60) / 2);
    b.time.setNowUs(c.startUs);
    b.time.at(c.at, [&] { c.handler(*b.voci); });
    EXPECT_EQ(b.voci->Cicla(), 0) << c.name;
    EXPECT_EQ(b.frequencies(), c.sounded) << c.name;
  }
}

TEST(PolifoniaCycle, CiclaResultsAndSetShrinkingBetweenTones) {
  Bench b;
  EXPECT_EQ(b.voci->Cicla(), 0);
  EXPECT_EQ(b.time.pumps(), 1u) << "with no note held one event is handled";
  EXPECT_TRUE(b.tone.tones.empty());

  for (int n : {60, 62, 64}) b.voci->Add(0.0f, static_cast<uint8_t>(n), static_cast<uint8_t>(n - 60));
  // Channel 2's note goes while the first tone sounds: the pass sounds two tones.
  b.time.at(5, [&] { b.voci->TogliTutte(4); });
  EXPECT_EQ(b.voci->Cicla(), 0);
  EXPECT_EQ(b.frequencies(), (std::vector<int>{f(60), f(62)}));

  b.voci->Riposiziona = 1;
  EXPECT_EQ(b.voci->Cicla(), 2);
  b.voci->Riposiziona = 0;
  b.voci->Fermati = 1;
  b.voci->Riposiziona = 1;
  EXPECT_EQ(b.voci->Cicla(), 1) << "a stop outranks a reposition";
  EXPECT_EQ(b.tone.tones.size(), 2u);
}

TEST(PolifoniaClock, CheckForwardSecondsAndForward) {
  Bench b;
  b.time.advanceMs(1500);
  EXPECT_EQ(b.voci->CheckForward(1.5f), 0) << "equal time is not past";
  EXPECT_EQ(b.voci->CheckForward(1.499f), 1);
  EXPECT_EQ(b.voci->CheckForward(1.501f), 0);
  EXPECT_EQ(b.voci->LeggiSecondi(), 1);

  b.voci->Add(0.0f, 60, 0);
  b.voci->Forward(10);
  EXPECT_EQ(b.voci->NumeroNote, 0);
  EXPECT_EQ(b.voci->LeggiSecondi(), 11);
  EXPECT_EQ(b.voci->CheckForward(11.4f), 1);

  b.voci->ResetSeconds();
  EXPECT_EQ(b.voci->LeggiSecondi(), 0);
  EXPECT_EQ(b.voci->CheckForward(0.0f), 0);
  b.voci->Forward(0);
  EXPECT_EQ(b.voci->LeggiSecondi(), 0);
}

TEST(PolifoniaClock, WaitsAreMeasuredFromTheStartAndDoNotAccumulate) {
  Bench b;
  b.voci->Add(0.0f, 60, 0);
  b.voci->Add(0.0f, 64, 0);
  // Each wait ends up to one pass late; the next one is still due at its own time.
  for (int k = 1; k <= 20; ++k) {
    b.voci->Remove(k * 0.1f, 1, 0);
    EXPECT_GE(b.time.nowMs(), uint32_t(k * 100));
    EXPECT_LT(b.time.nowMs(), uint32_t(k * 100 + 2 * 15));
  }
}

TEST(PolifoniaNotes, TogliTutteDropsEveryNoteOfTheChannelOnly) {
  Bench b;
  const int notes[][2] = {{60, 3}, {61, 1}, {62, 3}, {63, 3}, {64, 2}};
  for (const auto& n : notes) b.voci->Add(0.0f, uint8_t(n[0]), uint8_t(n[1]));
  b.voci->TogliTutte(3);
  EXPECT_EQ(b.held(), (std::vector<int>{64, 61}));
  b.voci->TogliTutte(9);
  EXPECT_EQ(b.held(), (std::vector<int>{64, 61}));
}

// Logs every property set, and lets each tone take its length on the clock.
struct PropertyLog : ToneGenerator {
  SimTime& time;
  std::vector<std::string> sets;
  int length = 0;
  explicit PropertyLog(SimTime& t) : time(t) {}
  void setLength(int ms) override {
    length = ms;
    sets.push_back("Length " + std::to_string(ms));
  }
  void setFrequency(int hz) override { sets.push_back("Frequency " + std::to_string(hz)); }
  void setAction(int a) override {
    sets.push_back("Action " + std::to_string(a));
    time.advanceMs(uint32_t(length));
  }
};

TEST(PolifoniaCycle, ToneGeneratorIsDrivenThroughItsThreeProperties) {
  Bench b;
  PropertyLog log(b.time);
  Polifonia voci(b.time, b.time, &log, b.song.get());
  EXPECT_EQ(log.sets, std::vector<std::string>{"Length 14"});
  voci.Add(0.0f, 60, 0);
  voci.Add(0.0f, 69, 0);
  voci.Remove(0.1f, 1, 0);  // four passes of two tones reach 100 ms
  std::vector<std::string> expected = {"Length 14"};
  for (int i = 0; i < 4; ++i)
    for (const char* s : {"Frequency 523", "Action 1", "Frequency 879", "Action 1"}) expected.push_back(s);
  EXPECT_EQ(log.sets, expected);
}

TEST(PolifoniaCycle, WithoutAToneGeneratorTheWaitsStillEnd) {
  Bench b;
  Polifonia voci(b.time, b.time, nullptr, b.song.get());
  voci.Add(0.0f, 60, 0);
  EXPECT_EQ(voci.Remove(0.02f, 60, 0), 0);
  EXPECT_EQ(b.time.nowMs(), 20u);
  EXPECT_EQ(voci.NumeroNote, 0);
}

TEST(PolifoniaNotes, FrequencyIsComputedWhenTheNoteIsAdded) {
  Bench b;
  b.voci->Add(0.0f, 69, 0);
  EXPECT_EQ(b.voci->FrequenzeNote[1], 879);
  b.voci->Remove(0.05f, 69, 0);
  for (const auto& t : b.tone.tones) EXPECT_EQ(t.frequency, 879);
  EXPECT_FALSE(b.tone.tones.empty());
}


TEST(PolifoniaClock, AtATempoTheClockReadsSongTimeAndAChangeGoesOnFromThere) {
  Bench b;
  b.voci->CambiaTempo(200);
  b.time.advanceMs(1000);
  EXPECT_EQ(b.voci->LeggiSecondi(), 2);
  EXPECT_EQ(b.voci->CheckForward(1.999f), 1);
  EXPECT_EQ(b.voci->CheckForward(2.0f), 0);
  // Ten song seconds ahead whatever the tempo: 5 s of clock at 200 %.
  b.voci->Forward(10);
  EXPECT_EQ(b.voci->LeggiSecondi(), 12);
  b.voci->CambiaTempo(50);
  EXPECT_EQ(b.voci->LeggiSecondi(), 12) << "a change keeps the song time reached";
  b.time.advanceMs(2000);
  EXPECT_EQ(b.voci->LeggiSecondi(), 13);
  // A wait for song time 14 s ends 2 s of clock later; tones keep 14 ms.
  b.voci->Add(0.0f, 60, 0);
  b.voci->Remove(14.0f, 60, 0);
  EXPECT_GE(b.time.nowMs(), 5000u);
  EXPECT_LT(b.time.nowMs(), 5015u);
  for (const auto& t : b.tone.tones) EXPECT_EQ(t.length, 14);
  b.voci->CambiaTempo(1000);
  EXPECT_EQ(b.voci->Percento, 400) << "clamped";
}

TEST(PolifoniaNotes, NotesMoveByTheSongsTranspositionWhenTheyFallDue) {
  struct Case {
    const char* name;
    int prima, durante;  // the song's transposition before the wait and set during it
    uint8_t nota, canale;
    std::vector<int> held;
  };
  const Case cases[] = {
      {"up", 5, 5, 60, 0, {65}},
      {"changed_during_the_wait", 5, -2, 60, 0, {58}},
      {"channel_ten_stays", 5, 5, 38, 9, {38}},
      {"off_the_keyboard_not_held", 12, 12, 120, 0, {}},
  };
  for (const Case& c : cases) {
    Bench b;
    b.song->Semitoni = int8_t(c.prima);
    b.time.at(50, [&] { b.song->Semitoni = int8_t(c.durante); });
    EXPECT_EQ(b.voci->Add(0.1f, c.nota, c.canale), 0) << c.name;
    EXPECT_GE(b.time.nowMs(), 100u) << c.name << ": waited";
    EXPECT_EQ(b.held(), c.held) << c.name;
    // Its note-off finds it at the same shift.
    EXPECT_EQ(b.voci->Remove(0.2f, c.nota, c.canale), 0) << c.name;
    EXPECT_EQ(b.held(), std::vector<int>{}) << c.name;
  }
}
}  // namespace
