// A performance's walk over a song, as both players make it: the starting
// point, the events, the tempo step and the due times, the jump back.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "support/recording_interfaccia.h"
#include "support/recording_presenter.h"
#include "support/test_files.h"
#include "support/test_song.h"

namespace {
using Lines = std::vector<std::string>;

// A tempo meta event: FF 51, a length of 3, then the microseconds per quarter note in 24 bits,
// high byte first. 600000 is 0x0927C0 and becomes 09 27 C0.
Bytes tempo(uint32_t us) { return {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}; }
// Note on for channel 0 with velocity 64. A velocity of 0 would read as a note off, so the value
// must stay above zero.
Bytes on(int note) { return {0x90, uint8_t(note), 0x40}; }

// A one-track song written to disk and loaded through the real file path. The bridge is declared
// before the song, so it is destroyed after it, and the pointer handed to the song stays valid for
// the song's whole life.
struct Loaded {
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  std::unique_ptr<TestSong> song;

  Loaded(std::vector<Timed> events, int division) {
    // The counter gives each loaded song its own file name, so two of them in one run do not
    // overwrite each other.
    static int n = 0;
    std::string path = writeTempFile("walk" + std::to_string(n++) + ".mid", smf(0, division, {timedTrack(events)}));
    // Starts at a value that is not success, so the 0 expected below must have been written by the
    // constructor.
    int8_t errore = 9;
    song = std::make_unique<TestSong>(path.c_str(), errore, &bridge);
    EXPECT_EQ(errore, 0);
    // Drops whatever loading may have recorded, so a test compares only the calls made by its own
    // steps.
    bridge.calls.clear();
  }
};

// PassoTempo moves the index past each entry whose tick is at or before the one given and reports
// it with the index after the move. From 2, tick 479 passes nothing because entry 2 lies at 480.
// Tick 480 passes both entries there and ends at 4.
TEST(TempoMap, PerformanceStepPassesEveryEntryAtOrBeforeTheTickAndShowsEach) {
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  std::string path = writeTempFile("tempo_steps.mid", smf(0, 480, {timedTrack({{0, tempo(600000)},
                                                                                 {240, tempo(400000)},
                                                                                 {480, tempo(700000)},
                                                                                 {480, tempo(800000)},
                                                                                 {960, tempo(300000)}})}));
  int8_t errore;
  TestSong s(path.c_str(), errore, &bridge);
  ASSERT_EQ(errore, 0);
  // The two changes at tick 480 are kept as separate entries. Merging them would shift the later
  // indices in the table.
  ASSERT_EQ(s.NumTempi, 5);
  struct Case {
    // The number of entries already passed, which is also the index of the next one to look at. 5
    // means that none is left.
    int32_t from;
    int32_t tick;
    int32_t to;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {0, 0, 1, {"tempo 600000 1"}},
      {0, 500, 4, {"tempo 600000 1", "tempo 400000 2", "tempo 700000 3", "tempo 800000 4"}},
      {2, 479, 2, {}},
      {2, 480, 4, {"tempo 700000 3", "tempo 800000 4"}},
      {3, 100000, 5, {"tempo 800000 4", "tempo 300000 5"}},
      {5, 100000, 5, {}},
      {0, -1, 0, {}},
  };
  // One song serves all the rows: the index is the walk's position, and it is passed in by the
  // caller. The recorded calls must be cleared for each row or they would pile up.
  for (const Case& c : cases) {
    bridge.calls.clear();
    int32_t indice = c.from;
    s.PassoTempo(indice, c.tick);
    EXPECT_EQ(indice, c.to) << "from " << c.from << " at tick " << c.tick;
    EXPECT_EQ(bridge.calls, c.shown) << "from " << c.from << " at tick " << c.tick;
  }
}

// From the starting point, each event in turn: the due time in whole
// milliseconds, the entry then in force and the tempos shown on the way.
struct DueCase {
  const char* name;
  std::vector<Timed> events;
  int division;
  int32_t tick;
  uint32_t ms;
  // The index after the walk to the tick, so 0 when no tempo entry has been passed.
  int32_t indice;
  Lines shown;
};

class DueTimes : public ::testing::TestWithParam<DueCase> {};

// Dovuto takes the index by reference, advances it and shows the tempos it passes. The due time
// must therefore be asked for before the index and the calls are compared.
TEST_P(DueTimes, FromTheStartingPoint) {
  const DueCase& c = GetParam();
  Loaded l(c.events, c.division);
  // Any value but 0 will do: it shows that Partenza writes the starting index itself.
  int32_t indice = 7;
  l.song->Partenza(indice);
  EXPECT_EQ(indice, 0);
  EXPECT_EQ(MidiSong::InMs(l.song->Dovuto(indice, c.tick)), c.ms);
  EXPECT_EQ(indice, c.indice);
  EXPECT_EQ(l.bridge.calls, c.shown);
}

// At 96 ticks per quarter and the default 500000 us, a tick lasts 5.208 ms: tick 1 gives 5 and
// tick 47 gives 244.79, cut to 244. With a change to 250000 us at tick 48, tick 96 is due at 250 +
// 48 * 2.604 = 375 ms.
INSTANTIATE_TEST_SUITE_P(
    Table, DueTimes,
    ::testing::Values(
        // Entry 0 counts from tick 0: tick 0 is due at the start.
        DueCase{"tick_zero_at_once", {{0, on(60)}}, 96, 0, 0, 0, {}},
        DueCase{"tick_zero_at_480_per_quarter", {{0, on(60)}}, 480, 0, 0, 0, {}},
        DueCase{"tick_one_after_one_tick", {{1, on(60)}}, 96, 1, 5, 0, {}},
        DueCase{"later_tick_through_entry_zero", {{96, on(60)}}, 96, 96, 500, 0, {}},
        DueCase{"change_at_tick_zero_is_due_at_once", {{0, tempo(600000)}, {0, on(60)}}, 96, 0, 0, 1,
                {"tempo 600000 1"}},
        // A later entry keeps the seconds computed at loading, from tick 0.
        DueCase{"through_a_later_entry", {{48, tempo(250000)}, {96, on(60)}}, 96, 96, 375, 1, {"tempo 250000 1"}},
        DueCase{"before_a_later_entry", {{48, tempo(250000)}, {96, on(60)}}, 96, 47, 244, 0, {}},
        // The entry's own tick is timed through it: exact, as the ticks before it.
        DueCase{"at_a_later_entry", {{48, tempo(250000)}, {96, on(60)}}, 96, 48, 250, 1, {"tempo 250000 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both Partenza and Riavvolgi set the index to 0 and put the reading back on the first event. Two
// events are read in between, so a jump back that left the reading position alone would deliver
// tick 192 instead of tick 0.
TEST(Partenza, RewindsTheStoreAndWritesTheStartingPoint) {
  Loaded l({{0, on(60)}, {96, on(62)}, {192, on(64)}}, 96);
  ASSERT_EQ(l.song->TickTempi[0], 0);
  int32_t tick = -9;
  uint8_t tipo = 9, status = 0, primo = 0, secondo = 0;
  char testo[16];
  int32_t indice = 0;
  l.song->Partenza(indice);
  EXPECT_EQ(l.song->TickTempi[0], 0) << "entry 0 counts from tick 0, as when loading";
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_EQ(tick, 96);
  // Moved off 0 so that the reset by Riavvolgi can be seen.
  indice = 3;
  l.song->Riavvolgi(indice);
  EXPECT_EQ(indice, 0);
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_EQ(tick, 0) << "the jump back reads from the first event again";
  EXPECT_EQ(tipo, 0);
  EXPECT_EQ(status, 0x90);
  EXPECT_EQ(primo, 60);
  EXPECT_EQ(secondo, 0x40);
  // Two more reads use up the three events, and the fourth must return false without touching the
  // tick.
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_FALSE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_EQ(tick, 192) << "no event leaves the tick in hand";
}

TEST(Partenza, ASongThatDidNotOpenHasNoEvents) {
  RecordingPresenter boxes;
  // Starts as success, so the error checked below can come only from the failed opening.
  int8_t errore = 0;
  TestSong song((tempDir() + "/absent.mid").c_str(), errore, nullptr);
  ASSERT_NE(errore, 0);
  int32_t indice = 2;
  song.Partenza(indice);
  EXPECT_EQ(indice, 0);
  // A marker value: a read that finds no event must leave it alone.
  int32_t tick = 42;
  uint8_t tipo, status, primo, secondo;
  char testo[8];
  EXPECT_FALSE(song.Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_EQ(tick, 42);
}

// Converting a float outside the target's range to an integer is undefined in C++, so these inputs
// need results of their own: negatives and NaN give 0, and anything past 4294967295 ms gives that
// maximum. 4294967.5 s would be 4294967500 ms and is held at the limit.
TEST(InMs, SecondsAreTruncatedToWholeMillisecondsWithinTheClocksRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float secondi;
    uint32_t ms;
  } cases[] = {
      {0.0f, 0},
      {-0.0f, 0},
      {-1.5f, 0},
      {-inf, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {0.0009f, 0},
      {0.0019999f, 1},
      {0.0052083f, 5},
      {1.25f, 1250},
      {59.9999f, 59999},
      {4294966.0f, 4294966016u},  // the float nearest 4294966000
      {4294967.5f, 4294967295u},
      {1.0e9f, 4294967295u},
      {inf, 4294967295u},
  };
  for (const auto& c : cases) EXPECT_EQ(MidiSong::InMs(c.secondi), c.ms) << c.secondi;
}

// The target is the elapsed seconds less the jump, and 0 when that is negative: 25 - 10 gives 15,
// 7 - 10 gives 0. The difference is cut to 16 bits before it is compared with zero, so -32768 - 10
// = -32778 wraps to 32758 and is kept.
TEST(ObiettivoIndietro, AJumpBackLandsNoEarlierThanTheStart) {
  const struct {
    int16_t trascorsi;
    int secondi;
    int16_t obiettivo;
  } cases[] = {
      {25, 10, 15}, {7, 10, 0}, {10, 10, 0}, {0, 60, 0}, {90, 60, 30}, {12, 0, 12}, {32767, 60, 32707},
      {-32768, 10, 32758},  // in 16 bits, as the elapsed seconds are read
  };
  for (const auto& c : cases)
    EXPECT_EQ(MidiSong::ObiettivoIndietro(c.trascorsi, c.secondi), c.obiettivo) << c.trascorsi << " - " << c.secondi;
}

// Song time against the clock at a tempo: song milliseconds of a stretch of
// the clock truncate; clock milliseconds of a stretch of song round up, so
// that the song has reached it then and not a millisecond before.
TEST(TempoDiEsecuzione, SongAndClockMillisecondsAtAPercentage) {
  // Song time is clock time * percent / 100, cut down: 1001 ms at 50% gives 500. The way back
  // divides and rounds up: 505 ms of song at 200% is 252.5 and gives 253.
  const struct {
    int percento;
    uint32_t reali, canzone;      // MsCanzone(reali) == canzone
    uint32_t dovuto, scadenza;    // MsReali(dovuto) == scadenza
  } cases[] = {
      {100, 1234, 1234, 1234, 1234},
      {100, 4294967295u, 4294967295u, 4294967295u, 4294967295u},
      {50, 1001, 500, 505, 1010},
      {200, 1001, 2002, 505, 253},
      {25, 4000, 1000, 1, 4},
      {400, 3, 12, 13, 4},
      {30, 10, 3, 1000, 3334},
      {400, 1000, 4000, 4001, 1001},
      {25, 4294967295u, 1073741823u, 4294967295u, 4294967295u},  // at most the clock's range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MidiSong::MsCanzone(c.reali, c.percento), c.canzone) << c.percento << "% of " << c.reali;
    EXPECT_EQ(MidiSong::MsReali(c.dovuto, c.percento), c.scadenza) << c.dovuto << " at " << c.percento << "%";
    // A deadline held at the clock's maximum may come before the song reaches its due time, as in
    // the last row, so the two checks below do not apply to it.
    if (c.scadenza != 4294967295u) {
      EXPECT_GE(MidiSong::MsCanzone(c.scadenza, c.percento), c.dovuto) << "reached then";
      // Subtracting 1 from an unsigned 0 would wrap to the largest value.
      if (c.scadenza > 0) {
        EXPECT_LT(MidiSong::MsCanzone(c.scadenza - 1, c.percento), c.dovuto) << "not before";
      }
    }
  }
}

// The clock time of a jump is its song time scaled by the tempo and rounded up: 1 s at 30% is
// 3333.3 ms and gives 3334. A jump back is the same amount negated in unsigned arithmetic, so
// adding it to a 32-bit clock value subtracts it.
TEST(TempoDiEsecuzione, AJumpOfSongSecondsMovesTheClocksOriginByItsClockTime) {
  const struct {
    int secondi, percento;
    uint32_t ms;
  } cases[] = {
      {10, 100, 10000},       {10, 50, 20000}, {10, 200, 5000}, {60, 400, 15000}, {1, 30, 3334},
      {-10, 100, 0u - 10000}, {-10, 200, 0u - 5000},  // a jump back wraps as the clock does
      {0, 25, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MidiSong::MsSalto(c.secondi, c.percento), c.ms) << c.secondi << " s at " << c.percento;
}

// Channels count from 0, so 9 is channel ten and keeps its key whatever the shift. Elsewhere the
// shifted key must lie in 0 to 127 or the result is -1: 104 + 23 = 127 still sounds, 127 + 1 does
// not. With no shift the key comes back unchecked, which is why 200 stays 200.
TEST(Trasposizione, EveryKeyMovesButChannelTensAndOnesOffTheKeyboardAreDropped) {
  const struct {
    uint8_t canale, tasto;
    int semitoni;
    int16_t suona;
  } cases[] = {
      {0, 60, 12, 72},  {15, 60, -24, 36}, {0, 127, 1, -1}, {0, 0, -1, -1},  {3, 104, 23, 127},
      {3, 24, -24, 0},  {9, 38, 12, 38},   {9, 127, 24, 127}, {8, 38, 12, 50}, {10, 38, -2, 36},
      {0, 200, 0, 200},  // no shift keeps even a damaged file's byte
      {0, 200, -24, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MidiSong::TastoTrasposto(c.canale, c.tasto, c.semitoni), c.suona)
        << "key " << int(c.tasto) << " channel " << int(c.canale) << " by " << c.semitoni;
}

// The same number is asked of both setters and each holds it to its own range: 25 to 400 percent,
// and -24 to 24 semitones. 24 is thus raised to 25 as a tempo but kept as a shift.
TEST(Trasposizione, TempoAndTranspositionAreClampedToTheirRanges) {
  Loaded l({{0, on(60)}}, 96);
  EXPECT_EQ(l.song->PercentoTempo, 100);
  EXPECT_EQ(l.song->Semitoni, 0);
  const struct {
    int chiesto, tempo, semitoni;
  } cases[] = {{150, 150, 24}, {25, 25, 24}, {24, 25, 24}, {-30, 25, -24}, {401, 400, 24}, {-5, 25, -5}, {0, 25, 0}, {100, 100, 24}};
  for (const auto& c : cases) {
    l.song->CambiaTempo(c.chiesto);
    l.song->Trasponi(c.chiesto);
    EXPECT_EQ(l.song->PercentoTempo, c.tempo) << c.chiesto;
    EXPECT_EQ(l.song->Semitoni, c.semitoni) << c.chiesto;
  }
}

}  // namespace
