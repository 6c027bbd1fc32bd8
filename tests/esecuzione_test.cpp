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

Bytes tempo(uint32_t us) { return {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}; }
Bytes on(int note) { return {0x90, uint8_t(note), 0x40}; }

struct Loaded {
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  std::unique_ptr<TestSong> song;

  Loaded(std::vector<Timed> events, int division) {
    static int n = 0;
    std::string path = writeTempFile("walk" + std::to_string(n++) + ".mid", smf(0, division, {timedTrack(events)}));
    int8_t errore = 9;
    song = std::make_unique<TestSong>(path.c_str(), errore, &bridge);
    EXPECT_EQ(errore, 0);
    bridge.calls.clear();
  }
};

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
  ASSERT_EQ(s.NumTempi, 5);
  s.TickTempi[0] = -1;
  struct Case {
    int16_t from;
    int32_t tick;
    int16_t to;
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
  for (const Case& c : cases) {
    bridge.calls.clear();
    int16_t indice = c.from;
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
  int16_t indice;
  Lines shown;
};

class DueTimes : public ::testing::TestWithParam<DueCase> {};

TEST_P(DueTimes, FromTheStartingPoint) {
  const DueCase& c = GetParam();
  Loaded l(c.events, c.division);
  int16_t indice = 7;
  l.song->Partenza(indice);
  EXPECT_EQ(indice, 0);
  EXPECT_EQ(MidiSong::InMs(l.song->Dovuto(indice, c.tick)), c.ms);
  EXPECT_EQ(indice, c.indice);
  EXPECT_EQ(l.bridge.calls, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DueTimes,
    ::testing::Values(
        // Entry 0 counts from tick -1: one tick of 5.208 ms at 120 bpm.
        DueCase{"tick_zero_one_tick_late", {{0, on(60)}}, 96, 0, 5, 0, {}},
        DueCase{"tick_zero_at_480_per_quarter", {{0, on(60)}}, 480, 0, 1, 0, {}},
        DueCase{"later_tick_through_entry_zero", {{96, on(60)}}, 96, 96, 505, 0, {}},
        DueCase{"change_at_tick_zero_is_due_at_once", {{0, tempo(600000)}, {0, on(60)}}, 96, 0, 0, 1,
                {"tempo 600000 1"}},
        // A later entry keeps the seconds computed at loading, from tick 0.
        DueCase{"through_a_later_entry", {{48, tempo(250000)}, {96, on(60)}}, 96, 96, 375, 1, {"tempo 250000 1"}},
        DueCase{"before_a_later_entry", {{48, tempo(250000)}, {96, on(60)}}, 96, 47, 250, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Partenza, RewindsTheStoreAndWritesTheStartingPoint) {
  Loaded l({{0, on(60)}, {96, on(62)}, {192, on(64)}}, 96);
  ASSERT_EQ(l.song->TickTempi[0], 0);
  int32_t tick = -9;
  uint8_t tipo = 9, status = 0, primo = 0, secondo = 0;
  char testo[16];
  int16_t indice = 0;
  l.song->Partenza(indice);
  EXPECT_EQ(l.song->TickTempi[0], -1);
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_EQ(tick, 96);
  indice = 3;
  l.song->Riavvolgi(indice);
  EXPECT_EQ(indice, 0);
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_EQ(tick, 0) << "the jump back reads from the first event again";
  EXPECT_EQ(tipo, 0);
  EXPECT_EQ(status, 0x90);
  EXPECT_EQ(primo, 60);
  EXPECT_EQ(secondo, 0x40);
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  ASSERT_TRUE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_FALSE(l.song->Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_EQ(tick, 192) << "no event leaves the tick in hand";
}

TEST(Partenza, ASongThatDidNotOpenHasNoEvents) {
  RecordingPresenter boxes;
  int8_t errore = 0;
  TestSong song((tempDir() + "/absent.mid").c_str(), errore, nullptr);
  ASSERT_NE(errore, 0);
  int16_t indice = 2;
  song.Partenza(indice);
  EXPECT_EQ(indice, 0);
  int32_t tick = 42;
  uint8_t tipo, status, primo, secondo;
  char testo[8];
  EXPECT_FALSE(song.Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo));
  EXPECT_EQ(tick, 42);
}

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

}  // namespace
