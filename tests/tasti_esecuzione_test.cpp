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

// A one-note song on its own simulated machine, without a Riproduzione. The order of the members
// matters: sim and boxes are built before the song, which uses the platform's services while
// loading, and are destroyed after it.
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

// Each press moves the tempo by 5. In the last two cases five presses would give 415 and 10, so
// the limits of 400 and 25 decide the result.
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

// One press is one semitone; 30 presses in either direction go past the limit and must stop at 24
// or -24.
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
  // Channel keys count from 1 and Canali from 0, so key 3 switches off Canali[2]. This also shows
  // that the channels do respond to keys, which gives the unchanged values above their meaning.
  tasti.premi(carattere("3"));
  EXPECT_EQ(s.song->Canali[2], 0);
}
// Space pauses a performance and, paused, asks for the resume; the seek keys
// then move the point it resumes from, never before the start, and q or
// Escape stop, which forgets it.
// * and / step the playback's volume by 10 % within 0 to 100 %, and the
// outputs take it.
TEST(TastiEsecuzione, StarAndSlashStepTheVolumeWithinItsRange) {
  // The volume belongs to Riproduzione, so these keys are built with it as well as with the song.
  // From 95 the first press would already give 105, and the result must stay at 100.
  struct Case {
    const char* name;
    int from;
    const char* key;
    int presses;
    int expected;
  } cases[] = {{"down", 100, "/", 3, 70}, {"up", 50, "*", 2, 70}, {"down_to_0", 30, "/", 5, 0},
               {"up_to_100", 95, "*", 3, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimPlatform sim;
    std::string path = writeTempFile("tasti_volume.mid", smf(0, 96, {timedTrack({{0, {0x90, 0x3C, 0x40}}})}));
    Riproduzione r(sim.platform(), &sim.tone);
    int8_t errore = 0;
    ASSERT_TRUE(r.carica(path.c_str(), 1, nullptr, errore, Riproduzione::SeDanneggiata::kTieni));
    r.impostaVolume(c.from);
    TastiEsecuzione tasti(*r.canzone(), &r);
    for (int i = 0; i < c.presses; ++i) tasti.premi(carattere(c.key));
    EXPECT_EQ(r.volume(), c.expected);
    // The output holds a fraction where Riproduzione holds a percentage: 70 arrives as 0.7.
    EXPECT_FLOAT_EQ(sim.midi.volume, float(c.expected) / 100.0f);
    EXPECT_EQ(r.canzone()->PercentoTempo, 100) << "the tempo stays";
  }
}

TEST(TastiEsecuzione, SpacePausesAndWhilePausedTheSeekKeysMoveThePoint) {
  // The whole scenario runs once for each of the two stopping keys, on a fresh machine.
  for (Tasto fine : {carattere("q"), Tasto{Tasto::kEsc, {}}}) {
    SimPlatform sim;
    RecordingPresenter boxes;
    std::vector<Timed> ev;
    // With no tempo event a quarter note lasts 500 ms, so 120 notes 96 ticks apart put the last
    // one at 59.5 s, well after the pause at 5 s.
    for (uint32_t t = 0; t < 120; ++t) ev.push_back({t * 96, {0x90, 0x3C, 0x40}});
    std::string path = writeTempFile("tasti_pausa.mid", smf(0, 96, {timedTrack(ev)}));
    Riproduzione r(sim.platform(), &sim.tone);
    int8_t errore = 0;
    ASSERT_TRUE(r.carica(path.c_str(), 1, nullptr, errore, Riproduzione::SeDanneggiata::kTieni));
    TastiEsecuzione tasti(*r.canzone(), &r);
    // The key has to be scheduled before suona, which returns only when the performance has ended
    // or paused. The callback refers to locals, so it must run within this iteration.
    sim.time.at(5000, [&] { tasti.premi(carattere(" ")); });
    Riproduzione::Avvio avvio;
    avvio.devicio = 1;
    EXPECT_EQ(r.suona(avvio), 0);
    ASSERT_TRUE(r.inPausa());
    EXPECT_EQ(r.posizione(), 5000u);
    // Pausing alone is not a request to resume; that takes the second space below.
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
    // The request is acknowledged without calling suona again, so the stopping key meets a song
    // that is still paused at 40000 and must bring the position back to 0.
    tasti.ripresaFatta();
    tasti.premi(fine);
    EXPECT_FALSE(r.inPausa());
    EXPECT_EQ(r.posizione(), 0u);
  }
}

// n and p end the performance, or the pause, and say which way the queue
// goes; q and Escape say the whole queue stops. Without the playback (no
// terminal player's queue) n and p do nothing.
TEST(TastiEsecuzione, NAndPEndTheSongForTheNextOrPreviousAndQStopsTheQueue) {
  // inPausa chooses when the key is pressed: during the performance, or after a space has paused
  // it. salto is 1 for the next song, -1 for the previous one and 0 for neither.
  struct Caso {
    Tasto tasto;
    bool inPausa;
    int salto;
    bool fermata;
  } casi[] = {
      {carattere("n"), false, 1, false}, {carattere("N"), true, 1, false},  {carattere("p"), false, -1, false},
      {carattere("p"), true, -1, false}, {carattere("q"), false, 0, true},  {Tasto{Tasto::kEsc, {}}, true, 0, true},
  };
  for (const Caso& k : casi) {
    SimPlatform sim;
    RecordingPresenter boxes;
    std::vector<Timed> ev;
    for (uint32_t t = 0; t < 120; ++t) ev.push_back({t * 96, {0x90, 0x3C, 0x40}});
    std::string path = writeTempFile("tasti_coda.mid", smf(0, 96, {timedTrack(ev)}));
    Riproduzione r(sim.platform(), &sim.tone);
    int8_t errore = 0;
    ASSERT_TRUE(r.carica(path.c_str(), 1, nullptr, errore, Riproduzione::SeDanneggiata::kTieni));
    TastiEsecuzione tasti(*r.canzone(), &r);
    // The paused cases press space here and the key under test only after suona has returned.
    sim.time.at(3000, [&] { tasti.premi(k.inPausa ? carattere(" ") : k.tasto); });
    Riproduzione::Avvio avvio;
    avvio.devicio = 1;
    EXPECT_EQ(r.suona(avvio), 0);
    // The notes go on to 59.5 s, so returning before 4 s shows that the key at 3 s ended the
    // performance.
    EXPECT_LT(sim.time.nowMs(), 4000u) << k.tasto.carattere << ": the song ended there";
    if (k.inPausa) {
      ASSERT_TRUE(r.inPausa());
      tasti.premi(k.tasto);
      EXPECT_FALSE(r.inPausa()) << k.tasto.carattere << ": the pause is over";
      // Leaving the pause this way must not look like a request to resume, or the song would be
      // taken up again instead of the queue moving on.
      EXPECT_FALSE(tasti.ripresaChiesta());
    }
    EXPECT_EQ(tasti.salto(), k.salto) << k.tasto.carattere << " paused " << k.inPausa;
    EXPECT_EQ(tasti.fermataChiesta(), k.fermata) << k.tasto.carattere << " paused " << k.inPausa;
  }
  Song s;
  // Built from the song alone, so there is no Riproduzione for n and p to act on.
  TastiEsecuzione senza(*s.song);
  senza.premi(carattere("n"));
  senza.premi(carattere("p"));
  EXPECT_EQ(senza.salto(), 0);
}
}  // namespace
