/*
 * Exercises the loading of a song's .suo list, which places cues in the event store and reads the
 * wav files it names, and then the playing of those samples. Fixture writes a song, its lists and
 * its files to disk, builds a WaveSong on them and loads the list at once, so a test finds the
 * outcome ready when the constructor returns. Recording doubles keep the message boxes, the
 * progress lines and the calls to the sample player for comparison. Whatever should influence
 * loading, such as a stop request or another sample player, has to be in place before the Fixture
 * is built.
 */
#include "play/midisong_wave.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <csignal>
#include <memory>
#include <new>

#include "platform/apri_file.h"
#include "platform/arresto.h"

#include "support/recording_interfaccia.h"
#include "support/recording_presenter.h"
#include "support/sim_platform.h"
#include "support/store_lines.h"
#include "support/test_files.h"
#include "support/test_song.h"

namespace {
using Lines = std::vector<std::string>;

// One note on at tick 0 and its note off after a delta of 0x87 0x00, which is 7 * 128 + 0 = 896
// ticks. Cues such as the one at tick 1920 therefore lie past the song's last event, and are still
// expected to be placed.
const Bytes kSong = smf(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x87, 0x00, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});

// A file's name and its text.
struct Named {
  std::string name;
  std::string text;
};

// A song in its own directory with .suo lists and the named files, built on
// macchina (no services unless given).
struct Fixture {
  RecordingPresenter boxes;
  // Declared before song, so destroyed after it: members go in reverse order, and the song was
  // given a pointer to this object.
  RecordingInterfaccia bridge;
  std::string dir;
  std::unique_ptr<WaveSong> song;
  // Starts at 9, which is neither the 0 of success nor the 1 of failure the tests look for, so a
  // value never assigned can't pass.
  uint8_t result = 9;

  // The list under the name the song's own gives.
  Fixture(const std::string& list, const std::vector<std::string>& files, const std::string& songName = "brano.mid",
          const Platform& macchina = {})
      : Fixture({{songName.substr(0, songName.size() - 3) + "suo", list}}, files, songName, macchina) {}

  // Does the real work; the other constructor only derives the list's name, as "brano.mid" less
  // its last 3 characters plus "suo" gives "brano.suo". Several lists can be given here, with
  // names independent of the song's.
  Fixture(const std::vector<Named>& lists, const std::vector<std::string>& files, const std::string& songName,
          const Platform& macchina = {}) {
    // Counts across all fixtures of the process, so each gets a fresh directory. Lists are matched
    // in any case within the song's directory, so a shared one would let one test find another's
    // list.
    static int n = 0;
    dir = "w" + std::to_string(n++);
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and can't
    // be used in a constructor.
    EXPECT_EQ(runCommand("mkdir -p '" + tempDir() + "/" + dir + "'", nullptr), 0);
    std::string path = writeTempFile(dir + "/" + songName, kSong);
    for (const Named& l : lists) writeTempFile(dir + "/" + l.name, l.text);
    for (const std::string& f : files) {
      size_t slash = f.rfind('/');
      // A name such as "sub/bell.wav" needs its directory created before the file can be written.
      if (slash != std::string::npos) {
        EXPECT_EQ(runCommand("mkdir -p '" + tempDir() + "/" + dir + "/" + f.substr(0, slash) + "'", nullptr), 0);
      }
      // The content carries the file's own name, so a test can tell from the bytes which file was
      // loaded, and BigSamplePlayer can recognise b.wav.
      writeTempFile(dir + "/" + f, "RIFF" + f);
    }
    int8_t errore;
    song = std::make_unique<WaveSong>(path.c_str(), errore, &bridge, macchina);
    EXPECT_EQ(errore, 0);
    result = song->CaricaWave();
  }

  // Keeps only the cue lines of the event store, in store order, each as "tick cue number". The
  // song's own notes are left out, and the order among cues of one tick stays visible.
  Lines cues() {
    Lines out;
    for (const std::string& l : storeLines(*song->Eventi))
      if (l.find(" cue ") != std::string::npos) out.push_back(l);
    return out;
  }
  std::string full(const std::string& name) { return tempDir() + "/" + dir + "/" + name; }
};

// One list text with the files that exist beside it, and everything loading should leave behind.
// The cues and the loaded count are separate because a failed load can keep its cues while it
// keeps no sample.
struct ListCase {
  // Becomes the suffix of the gtest name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  std::string list;
  std::vector<std::string> files;
  uint8_t result;
  int loaded;
  Lines cues;
  Lines messages;
};

// The table's tests run under the name Table/SuoLists, while the plain tests below that share the
// suite name run as SuoLists; a filter for one doesn't select the other.
class SuoLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(SuoLists, PlaceCuesAndLoadSamples) {
  const ListCase& c = GetParam();
  // Declared before the Fixture so that it outlives the song, whose destructor still calls the
  // sample player when samples are loaded.
  SimPlatform sim;
  Fixture f(c.list, c.files, "brano.mid", sim.platform());
  EXPECT_EQ(f.result, c.result);
  EXPECT_EQ(f.song->NumeroWav, c.loaded);
  EXPECT_EQ(f.cues(), c.cues);
  EXPECT_EQ(f.boxes.texts(), c.messages);
  // Each loaded sample is prepared once; none when loading failed.
  EXPECT_EQ(sim.samples.prepared.size(), size_t(c.loaded));
}

// Expected when a line's start time is broken by something other than a digit or the separating
// blank, as in "5\ta.wav" or "-3 b.wav". Reading stops there: cues from earlier lines remain,
// later lines are not reached and no file is loaded.
const char* kDigit = "Errore nel file .suo, ci si aspettava una cifra";
// Expected when the list itself was readable but one of its files was not, so by then the cues of
// all lines are in the store.
const char* kWav = "Errore nella lettura di un file wav";

// The rows show two stages: cues are placed line by line, then the files are loaded all or none.
// With "1 a.wav", "2 missing.wav", "3 a.wav" all three cues stand, yet the loaded count is 0. One
// blank ends the number, so "10  lead blank.wav" names " lead blank.wav", and a line without
// digits starts at tick 0. A blank line inside the list is thus an entry at tick 0 with an empty
// name, and its cue 2 lands ahead of cue 1, whereas two cues at tick 7 keep their order.
// 3000000000 exceeds the int32 maximum of 2147483647 and can't be placed.
INSTANTIATE_TEST_SUITE_P(
    Table, SuoLists,
    ::testing::Values(
        ListCase{"two_entries", "0 intro.wav\n1920 bell.wav", {"intro.wav", "bell.wav"}, 0, 2,
                 {"0 cue 1", "1920 cue 2"}, {}},
        ListCase{"final_line_feed_is_no_entry", "0 intro.wav\n1920 bell.wav\n", {"intro.wav", "bell.wav"}, 0, 2,
                 {"0 cue 1", "1920 cue 2"}, {}},
        ListCase{"crlf_line_ends", "0 intro.wav\r\n1920 bell.wav\r\n", {"intro.wav", "bell.wav"}, 0, 2,
                 {"0 cue 1", "1920 cue 2"}, {}},
        ListCase{"blank_line_inside_fails_at_loading", "0 a.wav\n\n5 b.wav", {"a.wav", "b.wav"}, 1, 0,
                 {"0 cue 2", "0 cue 1", "5 cue 3"}, {kWav}},
        ListCase{"digits_only_has_empty_name", "0 a.wav\n480", {"a.wav"}, 1, 0, {"0 cue 1", "480 cue 2"}, {kWav}},
        ListCase{"names_keep_their_blanks", "10  lead blank.wav\n20 in side.wav", {" lead blank.wav", "in side.wav"},
                 0, 2, {"10 cue 1", "20 cue 2"}, {}},
        ListCase{"line_starting_with_blank_is_tick_zero", " a.wav", {"a.wav"}, 0, 1, {"0 cue 1"}, {}},
        ListCase{"minus_sign_stops_reading", "5 a.wav\n-3 b.wav\n7 c.wav", {"a.wav", "b.wav", "c.wav"}, 1, 0,
                 {"5 cue 1"}, {kDigit}},
        ListCase{"tab_in_start_time", "5\ta.wav", {"a.wav"}, 1, 0, {}, {kDigit}},
        ListCase{"missing_file_keeps_cues", "1 a.wav\n2 missing.wav\n3 a.wav", {"a.wav"}, 1, 0,
                 {"1 cue 1", "2 cue 2", "3 cue 3"}, {kWav}},
        ListCase{"cue_that_cannot_be_placed_fails_the_list", "5 a.wav\n3000000000 a.wav\n7 a.wav", {"a.wav"}, 1,
                 0, {"5 cue 1"}, {"Precedente==Null (AllocaSuono)"}},
        ListCase{"same_tick_twice", "7 a.wav\n7 b.wav", {"a.wav", "b.wav"}, 0, 2, {"7 cue 1", "7 cue 2"}, {}},
        ListCase{"dos_separators_and_case", "1 SUB\\Bell.WAV", {"sub/bell.wav"}, 0, 1, {"1 cue 1"}, {}},
        ListCase{"twenty_entries_refused",
                 "1 a\n2 a\n3 a\n4 a\n5 a\n6 a\n7 a\n8 a\n9 a\n10 a\n11 a\n12 a\n13 a\n14 a\n15 a\n16 a\n17 a\n18 "
                 "a\n19 a\n20 a\n",
                 {"a"}, 1, 0,
                 {"1 cue 1", "2 cue 2", "3 cue 3", "4 cue 4", "5 cue 5", "6 cue 6", "7 cue 7", "8 cue 8", "9 cue 9",
                  "10 cue 10", "11 cue 11", "12 cue 12", "13 cue 13", "14 cue 14", "15 cue 15", "16 cue 16",
                  "17 cue 17", "18 cue 18", "19 cue 19"},
                 {"Errore nel file .suo, al massimo 19 file wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A song without a list is an ordinary case: the result is 0, as for a full load, and not even the
// opening progress line is sent.
TEST(SuoLists, NoListMeansNoSamplesAndNoMessage) {
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  std::string path = writeTempFile("alone.mid", kSong);
  int8_t errore;
  WaveSong song(path.c_str(), errore, &bridge, Platform{});
  EXPECT_EQ(song.CaricaWave(), 0);
  EXPECT_EQ(song.NumeroWav, 0);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(bridge.calls.empty());
}

TEST(SuoLists, ProgressIsShownOnTheInformationLineWithFullPaths) {
  Fixture f("0 intro.wav\n1920 bell.wav", {"intro.wav", "bell.wav"});
  EXPECT_EQ(f.bridge.calls, (Lines{"info Opening Wav list file associated",
                                   "info 2 Wav files, loading 1 (" + f.full("intro.wav") + ")",
                                   "info 2 Wav files, loading 2 (" + f.full("bell.wav") + ")"}));
  EXPECT_EQ(f.song->LeggiNomeWav(2), f.full("bell.wav"));
  // Samples are numbered from 1, so with two loaded 3 is out of range and yields this text instead
  // of a path. STREQ compares the characters; EXPECT_EQ on two C strings would compare pointers.
  EXPECT_STREQ(f.song->LeggiNomeWav(3), "Errore");
  EXPECT_EQ(std::string(f.song->DatiWav[1].begin(), f.song->DatiWav[1].end()), "RIFFintro.wav");
}

TEST(SuoLists, ExtensionOfAnyKindIsReplaced) {
  Fixture f("0 a.wav", {"a.wav"}, "brano.MID");
  EXPECT_EQ(f.song->NumeroWav, 1);
}

// Each list names a sample after itself, so the sample's path tells which
// list was read.
struct ListNameCase {
  const char* name;
  std::string song;
  std::vector<std::string> lists;
  const char* read;  // the list read; nullptr for none
};

// gtest finds this by argument lookup, so it must stay in the struct's namespace. Without it a
// failure would print the parameter as raw bytes.
void PrintTo(const ListNameCase& c, std::ostream* os) { *os << c.name; }

class SuoListNames : public ::testing::TestWithParam<ListNameCase> {};

TEST_P(SuoListNames, TheListIsFoundInAnyCaseAndTheExactNameFirst) {
  const ListNameCase& c = GetParam();
  std::vector<Named> lists;
  std::vector<std::string> files;
  for (const std::string& l : c.lists) {
    // The list "BRANO.SUO" holds "0 BRANO.SUO.wav", for example. Rows whose names differ only in
    // case need a case-sensitive file system, or their files would overwrite each other.
    lists.push_back({l, "0 " + l + ".wav"});
    files.push_back(l + ".wav");
  }
  Fixture f(lists, files, c.song);
  EXPECT_EQ(f.result, 0);
  EXPECT_TRUE(f.boxes.texts().empty());
  if (!c.read) {
    EXPECT_EQ(f.song->NumeroWav, 0);
    EXPECT_TRUE(f.bridge.calls.empty());
    return;
  }
  ASSERT_EQ(f.song->NumeroWav, 1);
  EXPECT_EQ(f.song->LeggiNomeWav(1), f.full(std::string(c.read) + ".wav"));
}

// The exact name is the song's stem as written plus a lower-case "suo", so for BRANO.MID the list
// BRANO.suo wins over BRANO.SUO. Without an exact match byte order decides: 'R' (0x52) sorts
// before 'r' (0x72), so BRANO.SUO comes before Brano.Suo. The last name of the final row ends in
// the digit zero, not the letter O.
INSTANTIATE_TEST_SUITE_P(
    Table, SuoListNames,
    ::testing::Values(ListNameCase{"upper_beside_upper", "BRANO.MID", {"BRANO.SUO"}, "BRANO.SUO"},
                      ListNameCase{"upper_beside_lower", "BRANO.MID", {"brano.suo"}, "brano.suo"},
                      ListNameCase{"mixed_cases", "Brano.Mid", {"bRANO.sUO"}, "bRANO.sUO"},
                      ListNameCase{"exact_first_among_three", "BRANO.MID", {"BRANO.SUO", "BRANO.suo", "brano.suo"},
                                   "BRANO.suo"},
                      ListNameCase{"exact_lower_first", "brano.mid", {"BRANO.SUO", "brano.suo"}, "brano.suo"},
                      ListNameCase{"first_in_byte_order_without_exact", "brano.mid", {"Brano.Suo", "BRANO.SUO"},
                                   "BRANO.SUO"},
                      ListNameCase{"only_the_same_name_counts", "brano.mid",
                                   {"brano.suo.bak", "brano.su", "xbrano.suo", "BRANO.SU0"}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SuoListNames, ASongWithoutDirectoryLooksInTheWorkingDirectory) {
  std::string dir = tempDir() + "/relativa";
  ASSERT_EQ(runCommand("mkdir -p '" + dir + "'", nullptr), 0);
  writeTempFile("relativa/Canto.suo", "0 a.wav");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // The working directory belongs to the whole process, so both results are only stored here and
  // checked after it is restored; a fatal assertion in between would leave later tests in the
  // wrong directory.
  std::string found = trovaLista("CANTO.MID");
  std::string absent = trovaLista("altro.mid");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(found, "Canto.suo");
  // With no match the derived exact name comes back rather than an empty string.
  EXPECT_EQ(absent, "altro.suo");
}

TEST(WavePlayback, EachSampleIsPreparedOnceWhenTheListLoadsAndEveryCueStartsIt) {
  SimPlatform sim;
  Fixture f("0 a.wav\n5 b.wav", {"a.wav", "b.wav"}, "brano.mid", sim.platform());
  ASSERT_EQ(f.song->NumeroWav, 2);
  // The player is handed the very bytes the song keeps in DatiWav, in list order, so the pointers
  // themselves can be compared.
  EXPECT_EQ(sim.samples.prepared, (std::vector<const uint8_t*>{f.song->DatiWav[1].data(), f.song->DatiWav[2].data()}));
  const int cues[] = {1, 2, 1, 1, 2};
  for (int n : cues) EXPECT_EQ(f.song->SuonaWave(n, 0), 0);
  EXPECT_EQ(f.song->SuonaWave(2, 1), 0);
  EXPECT_EQ(sim.samples.prepared.size(), 2u) << "a cue prepares its sample again";
  ASSERT_EQ(sim.samples.calls.size(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    // Guards the next check, which two null pointers would satisfy.
    ASSERT_NE(f.song->CampioniWav[cues[i]], nullptr);
    EXPECT_EQ(sim.samples.calls[i].sample, f.song->CampioniWav[cues[i]].get()) << i;
  }
  EXPECT_EQ(sim.samples.calls[5].sample, f.song->CampioniWav[2].get());
  EXPECT_TRUE(sim.samples.calls[5].wait);
}

// A stop request (a signal) ends the list's loading at its next look: no
// sample is kept, nothing is prepared, and nothing blames the files.
TEST(WavePlayback, AStopRequestEndsTheLoadingOfTheSamplesSilently) {
  SimPlatform sim;
  // Set before the Fixture because its constructor does the loading, and cleared right after it,
  // since the request would otherwise reach the tests that follow.
  richiediArresto(SIGTERM);
  Fixture f("0 a.wav\n5 b.wav", {"a.wav", "b.wav"}, "brano.mid", sim.platform());
  azzeraArresto();
  EXPECT_EQ(f.result, 1);
  EXPECT_EQ(f.song->NumeroWav, 0);
  EXPECT_TRUE(f.song->DatiWav[1].empty());
  EXPECT_TRUE(sim.samples.prepared.empty());
  EXPECT_EQ(f.boxes.texts(), Lines{});
  // The cues were placed: the song plays without its samples.
  EXPECT_EQ(f.cues(), (Lines{"0 cue 1", "5 cue 2"}));
}

TEST(WavePlayback, SamplesPlayFromMemoryAndStop) {
  SimPlatform sim;
  Fixture f("0 a.wav\n5 b.wav", {"a.wav", "b.wav"}, "brano.mid", sim.platform());
  EXPECT_EQ(f.song->SuonaWave(2, 1), 0);
  EXPECT_EQ(f.song->SuonaWave(1, 0), 0);
  // Numbers 3 and 0 lie outside the two loaded samples: the result is 1 and the player isn't
  // called, which is why only three calls are counted below, two plays and one stop.
  EXPECT_EQ(f.song->SuonaWave(3, 0), 1);
  EXPECT_EQ(f.song->SuonaWave(0, 0), 1);
  f.song->StopSound();
  ASSERT_EQ(sim.samples.calls.size(), 3u);
  EXPECT_EQ(sim.samples.calls[0].image, f.song->DatiWav[2].data());
  EXPECT_EQ(sim.samples.calls[0].size, f.song->DatiWav[2].size());
  EXPECT_TRUE(sim.samples.calls[0].wait);
  EXPECT_FALSE(sim.samples.calls[1].wait);
  EXPECT_TRUE(sim.samples.calls[2].stop);
  // Emptied so that the one call seen afterwards can only come from the song's destructor.
  sim.samples.calls.clear();
  f.song.reset();
  ASSERT_EQ(sim.samples.calls.size(), 1u) << "destroying a song with samples stops the sound first";
  EXPECT_TRUE(sim.samples.calls[0].stop);
}

// A sample player that says b.wav decodes to decoded bytes, and whose
// prepare runs out of memory when told to.
class BigSamplePlayer : public SimSamplePlayer {
 public:
  BigSamplePlayer(Clock& clock, uint64_t decoded, bool throws)
      : SimSamplePlayer(clock), decoded_(decoded), throws_(throws) {}
  uint64_t decodedSize(const uint8_t* image, uint32_t size) override {
    // Recognises b.wav by the content Fixture wrote into it; any other image counts as 1 byte, so
    // only the second file can break the limit.
    return std::string(reinterpret_cast<const char*>(image), size) == "RIFFb.wav" ? decoded_ : 1;
  }
  std::shared_ptr<const PreparedSample> prepare(const uint8_t* image, uint32_t size) override {
    if (throws_) throw std::bad_alloc();
    return SimSamplePlayer::prepare(image, size);
  }

 private:
  uint64_t decoded_;
  bool throws_;
};

TEST(WaveMemory, ASampleThatWouldNotFitInMemoryFailsTheListAsOneThatCannotBeLoaded) {
  struct Case {
    const char* name;
    uint64_t decoded;
    bool throws;
    int loaded;
  } cases[] = {
      {"at the bound", limiteMemoria() / 2, false, 2},
      {"past the bound", limiteMemoria() + 1, false, 0},
      {"too large to tell", UINT64_MAX, false, 0},
      {"memory runs out decoding", 1, true, 0},
  };
  for (const Case& c : cases) {
    SimPlatform sim;
    BigSamplePlayer player(sim.time, c.decoded, c.throws);
    Platform macchina = sim.platform();
    // Replaces only the sample player in this copy of the platform; the player is declared before
    // the Fixture because the song uses it until destroyed.
    macchina.samples = &player;
    Fixture f("0 a.wav\n5 b.wav", {"a.wav", "b.wav"}, "brano.mid", macchina);
    EXPECT_EQ(f.song->NumeroWav, c.loaded) << c.name;
    EXPECT_EQ(f.result, c.loaded ? 0 : 1) << c.name;
    EXPECT_EQ(f.boxes.texts(), c.loaded ? Lines{} : Lines{"Errore nella lettura di un file wav"}) << c.name;
    if (!c.loaded) {
      // a.wav would have fitted by itself, but one failing file releases those already read, so no
      // half-loaded list remains.
      EXPECT_TRUE(f.song->DatiWav[1].empty() && f.song->DatiWav[2].empty()) << c.name << ": kept after the failure";
      EXPECT_EQ(f.song->CampioniWav[1], nullptr) << c.name;
    }
  }
}

TEST(WavePaths, ListAndSamplePaths) {
  EXPECT_EQ(percorsoLista("/a/b/song.mid"), "/a/b/song.suo");
  // A name shorter than the three characters to be replaced gives just the new extension.
  EXPECT_EQ(percorsoLista("ab"), "suo");
  EXPECT_EQ(percorsoCampione("song.mid", "x.wav"), "x.wav");
  EXPECT_EQ(percorsoCampione("/a/b/song.mid", "sub\\x.wav"), "/a/b/sub/x.wav");
  // An empty sample name yields the song's directory itself, which can't be read as a wav file;
  // compare the digits_only_has_empty_name row.
  EXPECT_EQ(percorsoCampione("/a/b/song.mid", ""), "/a/b/");
}
}  // namespace
