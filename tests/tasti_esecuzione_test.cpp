// The terminal player's keys, performed on a song as the window's buttons do.
#include "tools/tasti_esecuzione.h"

#include <gtest/gtest.h>

#include "play/midisong_blaster.h"
#include "support/recording_presenter.h"
#include "support/sim_platform.h"
#include "support/test_files.h"

namespace {
Tasto carattere(const char* c) { return {Tasto::kCarattere, c}; }

struct Song {
  SimPlatform sim;
  RecordingPresenter boxes;
  int8_t errore = 0;
  std::unique_ptr<MidiSongBlaster> song;
  Song() {
    std::string path = writeTempFile("tasti.mid", smf(0, 96, {timedTrack({{0, {0x90, 0x3C, 0x40}}})}));
    song = std::make_unique<MidiSongBlaster>(path.c_str(), errore, nullptr, sim.platform());
  }
};

TEST(TastiEsecuzione, PlusAndMinusStepTheTempoWithinItsRange) {
  struct Case {
    const char* name;
    int from;
    const char* key;
    int times;
    int expected;
  } cases[] = {{"plus", 100, "+", 1, 105},           {"equals_as_plus", 100, "=", 2, 110},
               {"minus", 100, "-", 3, 85},           {"up_to_400", 390, "+", 5, 400},
               {"down_to_25", 35, "-", 5, 25}};
  for (const Case& c : cases) {
    Song s;
    s.song->CambiaTempo(c.from);
    TastiEsecuzione tasti(*s.song);
    for (int i = 0; i < c.times; ++i) tasti.premi(carattere(c.key));
    EXPECT_EQ(s.song->PercentoTempo, c.expected) << c.name;
  }
}

TEST(TastiEsecuzione, BracketsTransposeWithinTwoOctaves) {
  struct Case {
    const char* name;
    const char* key;
    int times;
    int expected;
  } cases[] = {{"up", "]", 3, 3}, {"down", "[", 2, -2}, {"up_to_24", "]", 30, 24}, {"down_to_minus_24", "[", 30, -24}};
  for (const Case& c : cases) {
    Song s;
    TastiEsecuzione tasti(*s.song);
    for (int i = 0; i < c.times; ++i) tasti.premi(carattere(c.key));
    EXPECT_EQ(s.song->Semitoni, c.expected) << c.name;
  }
}

TEST(TastiEsecuzione, TempoAndTransposeKeysLeaveTheChannelsAlone) {
  Song s;
  TastiEsecuzione tasti(*s.song);
  for (const char* k : {"+", "-", "]", "[", "="}) tasti.premi(carattere(k));
  for (int c = 0; c < 16; ++c) EXPECT_EQ(s.song->Canali[c], 1) << c;
  tasti.premi(carattere("3"));
  EXPECT_EQ(s.song->Canali[2], 0);
}
}  // namespace
