#include <gtest/gtest.h>

#include "platform/recording_interfaccia.h"
#include "platform/recording_presenter.h"
#include "support/test_files.h"
#include "support/test_song.h"

namespace {
const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};

std::unique_ptr<TestSong> load(const Bytes& body, int division) {
  static int n = 0;
  std::string path = writeTempFile("tempo" + std::to_string(n++) + ".mid", smf(0, division, {cat({body, kEot})}));
  int8_t errore;
  auto song = std::make_unique<TestSong>(path.c_str(), errore, nullptr);
  EXPECT_EQ(errore, 0);
  return song;
}

TEST(TempoMap, ConversionThroughTheEntryInForce) {
  RecordingPresenter boxes;
  auto s = load({0x87, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, 480);  // 250000 @960
  EXPECT_FLOAT_EQ(s->SecondiTempi[1], 1.0f);
  EXPECT_FLOAT_EQ(s->TickToTempi(1440, 1), 1.25f);
  EXPECT_FLOAT_EQ(s->TickToTempi(480, 0), 0.5f);
  EXPECT_FLOAT_EQ(s->TickToTempi(480, 1), 0.75f) << "a tick before the entry gives a time before its seconds";
}

TEST(TempoMap, SmpteIgnoresTheTempoTable) {
  RecordingPresenter boxes;
  auto s = load({0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, 0xE728);  // 25 fps, 40 ticks per frame
  EXPECT_FLOAT_EQ(s->TickToTempi(1000, 0), 1.0f);
  EXPECT_FLOAT_EQ(s->TickToTempi(1000, 1), 1.0f);
}

Bytes tempo(uint32_t us) { return {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}; }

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

struct DurationCase {
  const char* name;
  uint32_t ticks;
  int division;
  const char* text;
};

class Duration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Duration, IsMinutesColonSeconds) {
  RecordingPresenter boxes;
  auto s = load(cat({vlq(GetParam().ticks), {0x90, 0x3C, 0x40}}), GetParam().division);
  EXPECT_STREQ(s->LeggiDurata(), GetParam().text);
  EXPECT_EQ(s->LeggiAllocate(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Duration,
                         ::testing::Values(DurationCase{"zero", 0, 480, "00:00"},
                                           DurationCase{"one_minute", 57600, 480, "01:00"},
                                           DurationCase{"hundred_minutes", (100 * 60 + 5) * 2 * 96, 96, "100:05"},
                                           DurationCase{"smpte_seconds", 1000 * 75, 0xE728, "01:15"},
                                           DurationCase{"longest_song", 0x0FFFFFFF, 1, "2236962:08"}),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
