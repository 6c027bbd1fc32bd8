// Damaged files, systematically: real files of several kinds cut at every
// byte and with a fixed set of bytes changed, each loaded, verified and
// performed with Yes on both players of the simulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "play/midisong_speaker.h"
#include "play/player_factory.h"
#include "play/polifonia.h"
#include "support/recording_interfaccia.h"
#include "support/recording_presenter.h"
#include "support/sim_platform.h"
#include "support/stuck_notes.h"
#include "support/test_files.h"

namespace {
using Texts = std::vector<std::string>;

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string corpus(const std::string& name) { return std::string(FONIVAR_CORPUS_DIR) + "/test-midi-files/" + name; }
std::string demo(const std::string& name) { return std::string(FONIVAR_SOURCE_DIR) + "/demo/" + name; }

// Every text the loader, the store's insertions and the .suo list show for a
// damaged file; any other text is a fault of its own.
bool loaderText(const std::string& t) {
  static const std::set<std::string> texts = {
      "Fine File Prematura",
      "Si aspettavano i caratteri MThd",
      "Si aspettavano i caratteri MTrk",
      "Il formato 2 del Midi File non è supportato",
      "Errore nella lettura dell'Header",
      "Errore nella lettura di una traccia",
      "Errore nella lettura della variabile AncoraDaLeggere",
      "Errore nella lettura del DeltaTime",
      "Errore nella lettura dello Status Byte",
      "Running Status inaspettato",
      "Errore nella lettura del primo argomento",
      "Errore nella lettura del secondo argomento",
      "Errore nel Channel Message",
      "Errore nella lettura del tipo Meta Event",
      "Errore nella lettura della lunghezza del Meta Event",
      "Errore nell'esecuzione del Meta Event",
      "Errore nella lettura della lunghezza del system exclusive",
      "Errore nella lunghezza di Sysex Continuation",
      "Errore nella lettura di un carattere Sysex",
      "Errore nella lettura di un carattere Sysex Continuation",
      "Errore nella lettura di un carattere di un messaggio",
      "Superati MaxTempi",
      "Errore nel file .suo, ci si aspettava una cifra",
      "Errore nel file .suo, al massimo 19 file wav",
      "Errore nella lettura di un file wav",
  };
  return texts.count(t) != 0 || (t.rfind("unexpected byte: 0x", 0) == 0 && t.size() == 21);
}

// The damaged copies of one file: every truncation point (every stride-th
// for large files), then three changes of every byte at a fixed spacing.
struct Variant {
  std::string what;
  Bytes bytes;
};
std::vector<Variant> damaged(const Bytes& good, size_t truncationStride, size_t flipStride) {
  std::vector<Variant> out;
  for (size_t n = 0; n < good.size(); n += truncationStride)
    out.push_back({"cut at " + std::to_string(n), Bytes(good.begin(), good.begin() + long(n))});
  for (size_t i = 0; i < good.size(); i += flipStride)
    for (uint8_t mask : {0x80, 0x0F, 0xFF}) {
      Bytes b = good;
      b[i] ^= mask;
      out.push_back({"byte " + std::to_string(i) + " ^ " + std::to_string(mask), b});
    }
  return out;
}

// The store's events as the players deliver them, with their due times.
struct Stored {
  std::vector<uint32_t> messages;  // channel messages for a device, in order
  struct Note {
    uint32_t onMs, offMs;
    uint8_t key;
  };
  std::vector<Note> notes;  // each note on with the end of its note
  uint32_t lastMs = 0;      // of the last event
  uint32_t lastNoteMs = 0;  // of the last note that starts or ends one
  size_t mostHeld = 0;      // notes held at once, at most
};
Stored readBack(MidiSong& song) {
  Stored s;
  int32_t indice = 0;
  song.Partenza(indice);
  int32_t tick = 0;
  uint8_t tipo, status, primo, secondo;
  char testo[80];
  std::vector<long> held[16][256];  // open notes, as indices into s.notes
  while (song.Prossimo(tick, tipo, status, primo, secondo, testo, sizeof testo)) {
    uint32_t ms = MidiSong::InMs(song.Dovuto(indice, tick));
    s.lastMs = ms;
    if (tipo != 0) continue;
    // Data bytes are kept as read, high bit and all.
    uint8_t kind = status & 0xF0, ch = status & 0x0F, key = primo;
    s.messages.push_back(status | uint32_t(primo) << 8 | uint32_t(secondo) << 16);
    if (kind == 0x90 && secondo != 0) {
      s.lastNoteMs = ms;
      held[ch][key].push_back(long(s.notes.size()));
      s.notes.push_back({ms, UINT32_MAX, key});
      size_t now = 0;
      for (const auto& channel : held)
        for (const auto& k : channel) now += k.size();
      s.mostHeld = std::max(s.mostHeld, now);
    } else if (kind == 0x80 || kind == 0x90) {
      if (!held[ch][key].empty()) s.lastNoteMs = ms;
      for (long n : held[ch][key]) s.notes[size_t(n)].offMs = ms;
      held[ch][key].clear();
    }
  }
  return s;
}

// Songs whose last event falls later than this are stopped there.
constexpr uint32_t kCapMs = 60000;

struct Loaded {
  SimPlatform sim;
  RecordingInterfaccia schermo;
  int8_t errore = 0;
  std::unique_ptr<MidiSongWave> song;
};

// Loads path for output device as the window does when the answer is Yes.
void load(Loaded& l, const std::string& path, int device) {
  l.song = creaPlayer(device, path.c_str(), l.errore, &l.schermo, l.sim.platform(), &l.sim.tone);
  if (l.song->Aperto) l.song->CaricaWave();
}

// Performs a loaded song to its end (or kCapMs) and checks that what was
// heard is what was read, with no note left sounding.
void performAndCheck(Loaded& l, int device, const std::string& what) {
  MidiSongWave& song = *l.song;
  const Stored stored = readBack(song);
  const bool capped = stored.lastMs > kCapMs;
  if (capped) l.sim.time.at(kCapMs, [&song] { song.Smetti(); });
  song.ConsegnaOutput(device, &l.sim.tone);
  ASSERT_EQ(song.Reset(), 0) << what;
  ASSERT_EQ(song.Suona(), 0) << what;
  song.Smetti();
  song.StopSound();
  if (device == 1) {
    std::vector<uint32_t> sent;
    for (const auto& e : l.sim.midi.log)
      if (e.sysex.empty()) sent.push_back(e.message);
    for (const std::string& s : stuckNotes(sent)) ADD_FAILURE() << what << ": " << s << " left sounding";
    // The reset's 96 messages, the song, the stop's pedal up and All Notes
    // Off on every channel.
    ASSERT_GE(sent.size(), 96u + 32u) << what;
    std::vector<uint32_t> played(sent.begin() + 96, sent.end() - 32);
    if (capped) {
      ASSERT_LE(played.size(), stored.messages.size()) << what;
      EXPECT_TRUE(std::equal(played.begin(), played.end(), stored.messages.begin())) << what;
    } else {
      EXPECT_EQ(played, stored.messages) << what;
    }
  } else {
    // Every tone is of a note held at its start, or ended less than one
    // round of the held notes before it, as notes change between rounds; the
    // song is played to the last note that starts or ends one.
    const uint64_t round = uint64_t(Polifonia::LunghezzaTono) * (stored.mostHeld + 1);
    for (const SimToneGenerator::Tone& t : l.sim.tone.tones) {
      bool explained = std::any_of(stored.notes.begin(), stored.notes.end(), [&](const Stored::Note& n) {
        return n.onMs <= t.startMs && t.startMs < n.offMs + round && Polifonia::PitchToFreq(n.key) == t.frequency;
      });
      if (!explained) {
        ADD_FAILURE() << what << ": a tone of " << t.frequency << " Hz at " << t.startMs << " ms, no note held";
        break;
      }
    }
    if (!capped) {
      EXPECT_GE(l.sim.time.nowMs(), stored.lastNoteMs) << what;
    }
    EXPECT_EQ(static_cast<MidiSongSpeaker&>(song).Voci, nullptr) << what;
  }
}

// Loads bytes as path on both players and checks the load's messages, the
// store, and (when play) each performance; with cli, also fonivar-cli's
// exit status: 1 for a load with errors, 0 for a clean one.
void checkSong(const std::string& path, const Bytes& bytes, const std::string& what, bool play, bool cli) {
  writeTempFile(path.substr(tempDir().size() + 1), bytes);
  int8_t errore = 0;
  for (int device : {1, 0}) {
    RecordingPresenter boxes;
    Loaded l;
    load(l, path, device);
    errore = l.errore;
    Texts texts = boxes.texts();
    for (const std::string& t : texts) EXPECT_TRUE(loaderText(t)) << what << ": \"" << t << "\"";
    if (l.errore != 0) {
      ASSERT_FALSE(texts.empty()) << what;
      EXPECT_TRUE(texts.back() == "Errore nella lettura dell'Header" ||
                  texts.back() == "Errore nella lettura di una traccia")
          << what << " ends with \"" << texts.back() << "\"";
    }
    ASSERT_TRUE(l.song->Eventi) << what;
    EXPECT_EQ(l.song->LeggiAllocate(), 1) << what << ": a small file fills one zone";
    boxes.clear();
    l.song->Eventi->Verifica();
    Texts verifica = boxes.texts();
    ASSERT_FALSE(verifica.empty());
    EXPECT_EQ(verifica.back().rfind("Memoria ok, ", 0), 0u) << what << ": " << verifica.back();
    if (play) {
      boxes.clear();
      performAndCheck(l, device, what + (device ? " (device)" : " (speaker)"));
      EXPECT_EQ(boxes.texts(), Texts{}) << what;
    }
  }
  if (cli) {
    int status = runCommand(std::string(FONIVAR_CLI) + " log '" + path + "' >/dev/null 2>&1", nullptr);
    EXPECT_EQ(status, errore != 0 ? 1 : 0) << what;
  }
}

struct Source {
  const char* kind;
  std::string path;
  size_t truncationStride, flipStride, playEvery;
};

class DamagedSong : public ::testing::TestWithParam<Source> {};

TEST_P(DamagedSong, LoadsWithTheLoadersMessagesAndPlaysWhatWasRead) {
  const Source& s = GetParam();
  Bytes good = readFile(s.path);
  ASSERT_FALSE(good.empty()) << s.path;
  const std::string path = tempDir() + "/damaged.mid";
  checkSong(path, good, std::string(s.kind) + " whole", true, true);
  size_t n = 0;
  for (const Variant& v : damaged(good, s.truncationStride, s.flipStride)) {
    checkSong(path, v.bytes, std::string(s.kind) + ", " + v.what, n % s.playEvery == 0, n % 60 == 0);
    ++n;
  }
}

// Every truncation point of the small files and a third of the positions
// for the flips; the demo, four times their size, a seventh and a 17th.
// A seventh of the variants are also performed, and one in 60 goes through
// fonivar-cli as well.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSong,
    ::testing::Values(Source{"format 0", corpus("test-c-major-scale.mid"), 1, 3, 7},
                      Source{"format 1 with texts", corpus("test-karaoke-kar.mid"), 1, 3, 7},
                      Source{"running status", corpus("test-running-status-metaevent.mid"), 1, 3, 7},
                      Source{"sysex", corpus("test-sysex-gs-40-1x-15-drum-part-change.mid"), 1, 3, 7},
                      Source{"demo with samples", demo("demo.mid"), 7, 17, 7}),
    [](const auto& info) {
      std::string n = info.param.kind;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// The demo's .suo list damaged the same way (every byte), beside the demo
// and its samples: the song loads whole and the list either loads or says
// why.
TEST(DamagedList, LoadsWithTheListsMessagesAndPlaysItsCues) {
  const std::string dir = "suo";
  ASSERT_EQ(runCommand("mkdir -p '" + tempDir() + "/" + dir + "'", nullptr), 0);
  for (const char* f : {"demo.mid", "bell.wav", "clap.wav"}) writeTempFile(dir + "/" + f, readFile(demo(f)));
  const std::string song = tempDir() + "/" + dir + "/demo.mid";
  const Bytes good = readFile(demo("demo.suo"));
  ASSERT_FALSE(good.empty());
  std::vector<Variant> variants = damaged(good, 1, 1);
  variants.insert(variants.begin(), {"whole", good});
  for (const Variant& v : variants) {
    writeTempFile(dir + "/demo.suo", v.bytes);
    RecordingPresenter boxes;
    Loaded l;
    load(l, song, 1);
    ASSERT_EQ(l.errore, 0);
    for (const std::string& t : boxes.texts()) EXPECT_TRUE(loaderText(t)) << v.what << ": \"" << t << "\"";
    ASSERT_LE(l.song->NumeroWav, MidiSongWave::MaxWav);
    if (l.song->NumeroWav == 0) {
      for (const auto& d : l.song->DatiWav) EXPECT_TRUE(d.empty()) << v.what << ": a failed list keeps no sample";
    }
    // A fifth of the lists are also performed.
    if ((&v - variants.data()) % 5 != 0) continue;
    performAndCheck(l, 1, "demo.suo " + v.what);
    // Every cue starts one of the song's own samples.
    for (const SimSamplePlayer::Call& c : l.sim.samples.calls) {
      if (c.stop) continue;
      bool own = false;
      for (int k = 1; k <= l.song->NumeroWav; ++k) own = own || l.song->CampioniWav[k].get() == c.sample;
      EXPECT_TRUE(own) << v.what;
    }
  }
}
}  // namespace
