/*
 * Checks how a loaded song turns ticks into seconds, under tempo changes and under SMPTE
 * divisions, and how it prints its length. Each test passes raw event bytes to load, which builds
 * a one-track MIDI file, and then queries the resulting song. The duration cases run one
 * parameterised test over a table.
 */
#include <gtest/gtest.h>

#include "support/recording_presenter.h"
#include "support/test_files.h"
#include "support/test_song.h"

namespace {
const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};

// The counter gives each call its own file name; the end-of-track event is appended here, so
// bodies leave it out.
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
  // Delta 0x87 0x40 is 7 * 128 + 64 = 960 ticks: two beats at the default 500000 us, so 1 s.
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

// The longest case uses the largest four-byte delta: 268435455 ticks at half a second each are
// 2236962 minutes and 7.5 seconds, shown as 08.
INSTANTIATE_TEST_SUITE_P(Table, Duration,
                         ::testing::Values(DurationCase{"zero", 0, 480, "00:00"},
                                           DurationCase{"one_minute", 57600, 480, "01:00"},
                                           DurationCase{"hundred_minutes", (100 * 60 + 5) * 2 * 96, 96, "100:05"},
                                           DurationCase{"smpte_seconds", 1000 * 75, 0xE728, "01:15"},
                                           DurationCase{"longest_song", 0x0FFFFFFF, 1, "2236962:08"}),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
