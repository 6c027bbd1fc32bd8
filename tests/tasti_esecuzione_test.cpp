// The terminal player's keys, performed on a song as the window's buttons do.
#include "tools/tasti_esecuzione.h"

#include <gtest/gtest.h>

#include "play/midisong_blaster.h"
#include "play/riproduzione.h"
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
// Space pauses a performance and, paused, asks for the resume; the seek keys
// then move the point it resumes from, never before the start, and q or
// Escape stop, which forgets it.
TEST(TastiEsecuzione, SpacePausesAndWhilePausedTheSeekKeysMoveThePoint) {
  for (Tasto fine : {carattere("q"), Tasto{Tasto::kEsc, {}}}) {
    SimPlatform sim;
    RecordingPresenter boxes;
    std::vector<Timed> ev;
    for (uint32_t t = 0; t < 120; ++t) ev.push_back({t * 96, {0x90, 0x3C, 0x40}});
    std::string path = writeTempFile("tasti_pausa.mid", smf(0, 96, {timedTrack(ev)}));
    Riproduzione r(sim.platform(), &sim.tone);
    int8_t errore = 0;
    ASSERT_TRUE(r.carica(path.c_str(), 1, nullptr, errore, Riproduzione::SeDanneggiata::kTieni));
    TastiEsecuzione tasti(*r.canzone(), &r);
    sim.time.at(5000, [&] { tasti.premi(carattere(" ")); });
    Riproduzione::Avvio avvio;
    avvio.devicio = 1;
    EXPECT_EQ(r.suona(avvio), 0);
    ASSERT_TRUE(r.inPausa());
    EXPECT_EQ(r.posizione(), 5000u);
    EXPECT_FALSE(tasti.ripresaChiesta());
    struct Passo {
      Tasto tasto;
      uint32_t posizione;
    } passi[] = {{{Tasto::kPaginaSu, {}}, 35000}, {{Tasto::kSinistra, {}}, 25000}, {{Tasto::kGiu, {}}, 0},
                 {{Tasto::kSu, {}}, 60000},       {{Tasto::kPaginaGiu, {}}, 30000}, {{Tasto::kDestra, {}}, 40000}};
    for (const Passo& p : passi) {
      tasti.premi(p.tasto);
      EXPECT_EQ(r.posizione(), p.posizione);
      EXPECT_TRUE(r.inPausa());
    }
    tasti.premi(carattere(" "));
    EXPECT_TRUE(tasti.ripresaChiesta());
    tasti.ripresaFatta();
    tasti.premi(fine);
    EXPECT_FALSE(r.inPausa());
    EXPECT_EQ(r.posizione(), 0u);
  }
}
}  // namespace
