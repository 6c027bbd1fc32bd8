// The play queue: what a folder adds, how next, previous, the repetitions
// and shuffle move through it, and a queue played on the simulated machine,
// one song after the other, a song that does not load skipped.
#include "play/coda.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "play/riproduzione.h"
#include "support/recording_presenter.h"
#include "support/sim_platform.h"
#include "support/test_files.h"

namespace {

// A song of one note.
Bytes notaSong(uint8_t nota) {
  // Note on at tick 0 and off at tick 96, one quarter at 96 ticks a quarter. Each song has a
  // single pitch, so the notes heard tell which songs were played.
  return smf(0, 96, {timedTrack({{0, {0x90, nota, 0x64}}, {96, {0x80, nota, 0x00}}})});
}

// The result of mkdir is not looked at, so a folder already there is used again with what it
// holds; CodaSuonata relies on this, as each one built asks for the same folder.
std::string cartella(const std::string& nome) {
  const std::string d = tempDir() + "/" + nome;
  mkdir(d.c_str(), 0700);
  return d;
}


// Six of the folder's entries count as songs: a.mid, b.MID, c.kar, d.Rmi, e.midi and the link
// z.mid. The extension matches in either case, must end the name and needs something before it, so
// x.mid.bak and .mid stay out.
TEST(Coda, AFolderAddsItsSongsInNameOrderAndAnythingElseAsGiven) {
  const std::string d = cartella("coda_folder");
  for (const char* nome : {"b.MID", "a.mid", "c.kar", "d.Rmi", "e.midi", "notes.txt", "x.mid.bak", ".mid", "f"})
    writeTempFile(std::string("coda_folder/") + nome, notaSong(60));
  mkdir((d + "/sub.mid").c_str(), 0700);  // a folder is no song
  // A song one level down, which must not appear: folders are not searched below the one given.
  writeTempFile("coda_folder/sub.mid/g.mid", notaSong(60));
  ASSERT_EQ(symlink((d + "/a.mid").c_str(), (d + "/z.mid").c_str()), 0);  // a link to a song plays it
  ASSERT_EQ(symlink("/nowhere/song.mid", (d + "/y.mid").c_str()), 0);     // a broken one is no file

  Coda c;
  EXPECT_EQ(c.corrente(), -1);
  // A path is not checked when it is added; a missing file only shows when it is loaded.
  EXPECT_EQ(c.aggiungi("/nowhere/first.mid"), 1u);
  // The slash at the end must not be doubled in the paths made from it, which are compared whole
  // below.
  EXPECT_EQ(c.aggiungi(d + "/"), 6u);
  // Named by itself a file is taken whatever its extension, though the folder's listing passed it
  // over.
  EXPECT_EQ(c.aggiungi(d + "/notes.txt"), 1u);
  const std::vector<std::string> atteso = {"/nowhere/first.mid", d + "/a.mid", d + "/b.MID", d + "/c.kar",
                                           d + "/d.Rmi", d + "/e.midi", d + "/z.mid", d + "/notes.txt"};
  EXPECT_EQ(c.brani(), atteso);
  EXPECT_EQ(c.corrente(), 0) << "the first song added is current";
  // A folder without songs is left for its loading to report.
  const std::string vuota = cartella("coda_empty");
  EXPECT_EQ(c.aggiungi(vuota), 1u);
  EXPECT_EQ(c.brani().back(), vuota);
  Coda soloFile;
  // With false as second argument the folder is not listed and goes in as one entry, songs or not.
  EXPECT_EQ(soloFile.aggiungi(d, false), 1u);
  EXPECT_EQ(soloFile.brani(), std::vector<std::string>{d});
}

// Three songs; each step is n (next), p (previous), e (a song's end) or a
// digit (chosen): what it returns and where the queue is after it.
TEST(Coda, NextPreviousAndTheEndOfASongMoveAsTheRepetitionSays) {
  // For example kNo with "eeep" from song 0: two ends lead to 1 and 2, the third returns false and
  // stays on 2, and p goes back to 1, so "1101" and {1, 2, 2, 1}. Under kUna an end returns true
  // on the same song while n and p still move; under kTutte both directions wrap between 2 and 0.
  struct Caso {
    Coda::Ripetizione ripetizione;
    const char* passi;
    const char* riusciti;  // 1 where the step returned true
    std::vector<int> dopo;
  } casi[] = {
      {Coda::Ripetizione::kNo, "eeep", "1101", {1, 2, 2, 1}},
      {Coda::Ripetizione::kNo, "pnnnp", "01101", {0, 1, 2, 2, 1}},
      {Coda::Ripetizione::kUna, "eenep", "11111", {0, 0, 1, 1, 0}},
      {Coda::Ripetizione::kUna, "2np", "101", {2, 2, 1}},
      {Coda::Ripetizione::kTutte, "eeeep", "11111", {1, 2, 0, 1, 0}},
      {Coda::Ripetizione::kTutte, "ppn", "111", {2, 1, 2}},
  };
  for (const Caso& k : casi) {
    Coda c;
    for (const char* p : {"a.mid", "b.mid", "c.mid"}) c.aggiungi(p);
    c.impostaRipetizione(k.ripetizione);
    std::string riusciti;
    std::vector<int> dopo;
    for (const char* s = k.passi; *s; ++s) {
      // Choosing a song gives no result to record here, so a digit counts as a step that
      // succeeded.
      bool fatto = true;
      if (*s == 'n') fatto = c.successiva();
      if (*s == 'p') fatto = c.precedente();
      if (*s == 'e') fatto = c.allaFine();
      if (*s >= '0' && *s <= '9') c.scegli(size_t(*s - '0'));
      riusciti += fatto ? '1' : '0';
      dopo.push_back(c.corrente());
    }
    EXPECT_EQ(riusciti, k.riusciti) << k.passi << " repetition " << int(k.ripetizione);
    EXPECT_EQ(dopo, k.dopo) << k.passi << " repetition " << int(k.ripetizione);
  }
}

TEST(Coda, WhetherThereIsANextOrAPreviousSong) {
  Coda c;
  EXPECT_FALSE(c.haSuccessiva());
  EXPECT_FALSE(c.haPrecedente());
  c.aggiungi("a.mid");
  EXPECT_FALSE(c.haSuccessiva()) << "one song";
  c.impostaRipetizione(Coda::Ripetizione::kTutte);
  // The next song may be the current one: repeating all, a queue of one wraps onto itself.
  EXPECT_TRUE(c.haSuccessiva()) << "one song, repeat all";
  EXPECT_TRUE(c.haPrecedente());
  c.impostaRipetizione(Coda::Ripetizione::kNo);
  c.aggiungi("b.mid");
  EXPECT_TRUE(c.haSuccessiva());
  EXPECT_FALSE(c.haPrecedente());
  c.successiva();
  EXPECT_FALSE(c.haSuccessiva());
  EXPECT_TRUE(c.haPrecedente());
  // posto counts from 1, unlike corrente, which is an index from 0; an empty queue gives 0 and -1.
  EXPECT_EQ(c.posto(), 2u);
  c.svuota();
  EXPECT_EQ(c.corrente(), -1);
  EXPECT_EQ(c.posto(), 0u);
  EXPECT_EQ(c.percorso(), "");
}

// The song ends of several rounds, repeat all and shuffled.
std::vector<int> giri(Coda& c, size_t fini) {
  // The song current at the start is recorded first, so the result has fini + 1 entries. Every end
  // must find a song to go to, hence the need for repeat all.
  std::vector<int> suonati = {c.corrente()};
  for (size_t i = 0; i < fini; ++i) {
    EXPECT_TRUE(c.allaFine());
    suonati.push_back(c.corrente());
  }
  return suonati;
}

TEST(Coda, ShuffledEachRoundPlaysEverySongOnceAndTheOrderDependsOnTheSeed) {
  const size_t n = 7, round = 4;
  std::set<std::vector<int>> ordini;
  for (uint32_t seme : {1u, 2u, 3u, 4u}) {
    Coda c(seme);
    for (size_t i = 0; i < n; ++i) c.aggiungi("s" + std::to_string(i) + ".mid");
    c.scegli(3);
    c.impostaRipetizione(Coda::Ripetizione::kTutte);
    c.impostaCasuale(true);
    EXPECT_EQ(c.corrente(), 3) << "the song current when shuffled opens the round";
    EXPECT_EQ(c.posto(), 1u);
    // 27 ends and the opening song make 28 entries, four rounds of seven; round r is entries 7r to
    // 7r + 6.
    const std::vector<int> suonati = giri(c, n * round - 1);
    for (size_t r = 0; r < round; ++r) {
      std::vector<int> giro(suonati.begin() + long(r * n), suonati.begin() + long((r + 1) * n));
      std::sort(giro.begin(), giro.end());
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(giro[i], int(i)) << "seed " << seme << " round " << r;
    }
    // This also covers the joins between rounds, where the last song of one could otherwise open
    // the next.
    for (size_t i = 1; i < suonati.size(); ++i) EXPECT_NE(suonati[i], suonati[i - 1]) << "seed " << seme << " at " << i;
    ordini.insert(suonati);

    Coda stessa(seme);
    for (size_t i = 0; i < n; ++i) stessa.aggiungi("s" + std::to_string(i) + ".mid");
    stessa.scegli(3);
    stessa.impostaRipetizione(Coda::Ripetizione::kTutte);
    stessa.impostaCasuale(true);
    EXPECT_EQ(giri(stessa, n * round - 1), suonati) << "the same seed, the same order";

    // In order again: on from the current song as added.
    const int adesso = c.corrente();
    c.impostaCasuale(false);
    EXPECT_EQ(c.corrente(), adesso);
    c.successiva();
    // Repeat all is still set, so from song 6 the next is 0.
    EXPECT_EQ(c.corrente(), (adesso + 1) % int(n));
  }
  // Two seeds may agree by chance; only all four giving one order is a failure.
  EXPECT_GT(ordini.size(), 1u) << "every seed gave the same order";
}

TEST(Coda, ShuffledASongAddedOrChosenStillPlaysOnceInTheRound) {
  Coda c(7);
  for (size_t i = 0; i < 5; ++i) c.aggiungi("s" + std::to_string(i) + ".mid");
  c.impostaCasuale(true);
  c.successiva();
  c.aggiungi("s5.mid");
  c.aggiungi("s6.mid");
  // A song chosen from those not yet played comes now; the rest follow.
  const int scelto = [&] {
    // The look ahead is made on a copy, which carries the shuffled order with it, so c itself does
    // not move before the choice.
    Coda copia = c;
    copia.successiva();
    copia.successiva();
    return copia.corrente();
  }();
  c.scegli(size_t(scelto));
  std::vector<int> suonati;
  {
    // Walking back on a copy leaves c on the chosen song, from which the walk forward starts.
    // Inserting at the front puts the songs played in their order.
    Coda prima = c;
    while (prima.precedente()) suonati.insert(suonati.begin(), prima.corrente());
  }
  suonati.push_back(c.corrente());
  while (c.successiva()) suonati.push_back(c.corrente());
  std::vector<int> ordinati = suonati;
  std::sort(ordinati.begin(), ordinati.end());
  EXPECT_EQ(ordinati, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

// The queue as a front end plays it: each song loaded and performed, the
// next loaded at its end; a song that does not load is reported and
// skipped, onwards or back.
struct CodaSuonata {
  // r is built on sim's platform and tone generator, so it must stay declared after them: members
  // are constructed in this order and destroyed in reverse.
  SimPlatform sim;
  RecordingPresenter boxes;
  Riproduzione r{sim.platform(), &sim.tone};

  CodaSuonata() {
    const std::string d = cartella("coda_played");
    r.coda().aggiungi(writeTempFile("coda_played/a.mid", notaSong(60)));
    // Never written, so index 1 is the entry that fails to load.
    r.coda().aggiungi(d + "/missing.mid");
    r.coda().aggiungi(writeTempFile("coda_played/c.mid", notaSong(64)));
    r.coda().aggiungi(writeTempFile("coda_played/d.mid", notaSong(65)));
  }
  bool carica(int passo = 1) {
    // The queue calls the loader with a path and, while it returns false, moves on by passo: 1
    // onwards, -1 back.
    return r.coda().carica(
        [this](const std::string& p) {
          int8_t errore = 0;
          return r.carica(p.c_str(), 1, nullptr, errore, Riproduzione::SeDanneggiata::kChiedi);
        },
        passo);
  }
  // Plays from the current song until the queue ends or after most songs.
  void suona(size_t most) {
    Riproduzione::Avvio avvio;
    avvio.devicio = 1;
    // carica may move past songs that fail before one is performed, and allaFine then chooses the
    // next. Under repeat all the queue has no end, so most is what stops the loop.
    for (size_t i = 0; i < most && carica(); ++i) {
      EXPECT_EQ(r.suona(avvio), 0);
      if (!r.coda().allaFine()) break;
    }
  }
  std::vector<int> note() const {
    std::vector<int> n;
    // A message holds status, key and velocity from the low byte up: 0x643C90 is a note on for key
    // 60 at velocity 100. A note on with velocity 0 ends a note and is left out.
    for (const auto& e : sim.midi.log)
      if ((e.message & 0xF0) == 0x90 && (e.message >> 16 & 0x7F) != 0) n.push_back(int(e.message >> 8 & 0x7F));
    return n;
  }
};

TEST(Coda, PlayedOnTheMachineEachSongFollowsTheOneBeforeAndOneThatFailsIsSkipped) {
  struct Caso {
    Coda::Ripetizione ripetizione;
    size_t most;
    std::vector<int> note;
    size_t boxes;
  } casi[] = {
      {Coda::Ripetizione::kNo, 10, {60, 64, 65}, 1},
      {Coda::Ripetizione::kTutte, 5, {60, 64, 65, 60, 64}, 2},
  };
  // Repeating all, five songs are 60, 64, 65, 60, 64: the missing entry is passed twice, after
  // each 60, hence two boxes.
  for (const Caso& k : casi) {
    CodaSuonata f;
    f.r.impostaRipetizione(k.ripetizione);
    f.suona(k.most);
    EXPECT_EQ(f.note(), k.note) << int(k.ripetizione);
    EXPECT_EQ(f.boxes.boxes.size(), k.boxes) << int(k.ripetizione) << " the missing song is reported each time";
    for (const auto& b : f.boxes.boxes) EXPECT_FALSE(b.question) << b.text;
  }
}

TEST(Coda, ASongThatFailsIsSkippedInTheDirectionGoneAndNoneLoadedEndsIt) {
  CodaSuonata f;
  f.r.coda().scegli(2);
  ASSERT_TRUE(f.r.coda().precedente());
  // precedente has put the queue on the missing entry 1; loading with -1 goes on to 0, where a
  // step of 1 would return to song 2.
  ASSERT_TRUE(f.carica(-1));
  EXPECT_EQ(f.r.coda().corrente(), 0) << "back past the missing song";
  EXPECT_EQ(f.r.canzone()->NomeFile, f.r.coda().brani()[0]);

  Coda soloMancanti;
  soloMancanti.aggiungi("/nowhere/a.mid");
  soloMancanti.aggiungi("/nowhere/b.mid");
  soloMancanti.impostaRipetizione(Coda::Ripetizione::kTutte);
  int tentati = 0;
  // The loader fails its first 100 calls and then succeeds, so a queue going round without end
  // would fail the test instead of hanging it.
  EXPECT_FALSE(soloMancanti.carica([&](const std::string&) { return ++tentati > 100; }));
  EXPECT_EQ(tentati, 2) << "each song tried once";
}

TEST(Coda, RepeatOneIsTheSongsOwnRepetition) {
  CodaSuonata f;
  ASSERT_TRUE(f.carica());
  // kUna comes first so that the two after it show the song's flag being cleared again.
  for (Coda::Ripetizione r : {Coda::Ripetizione::kUna, Coda::Ripetizione::kTutte, Coda::Ripetizione::kNo}) {
    f.r.impostaRipetizione(r);
    EXPECT_EQ(f.r.canzone()->Ripeti, r == Coda::Ripetizione::kUna ? 1 : 0) << int(r);
    EXPECT_EQ(f.r.ripeti(), r == Coda::Ripetizione::kUna) << int(r);
    EXPECT_EQ(f.r.ripetizione(), r);
  }
  // The other way round: setting the song's repetition, from kNo, changes the queue's to kUna.
  f.r.impostaRipeti(true);
  EXPECT_EQ(f.r.ripetizione(), Coda::Ripetizione::kUna);
}
}  // namespace
