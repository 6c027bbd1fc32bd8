// Long performances on the simulated clock: a long dense song performed over
// and over by both players under random scripts of seeks, mutes, solos, All
// ON/OFF and stops. FONIVAR_LONG_RUN_MINUTES sets the simulated minutes per
// player (12 unless set; 120 for the full run).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "play/midisong_speaker.h"
#include "play/player_factory.h"
#include "play/polifonia.h"
#include "support/random_script.h"
#include "support/recording_interfaccia.h"
#include "support/recording_presenter.h"
#include "support/sim_platform.h"
#include "support/store_lines.h"
#include "support/stuck_notes.h"
#include "support/test_files.h"
#include "tools/script.h"

namespace {
constexpr int kDivision = 96;
// Every 40 beats the music rests for two: every note has ended at the rest's
// start, and a note starts on every channel at its end.
constexpr uint32_t kPeriod = 40 * kDivision;
constexpr uint32_t kRest = 2 * kDivision;

uint32_t minutesPerPlayer() {
  const char* v = std::getenv("FONIVAR_LONG_RUN_MINUTES");
  int m = v ? std::atoi(v) : 0;
  return m > 0 ? uint32_t(m) : 12;
}

// The start of the first rest after tick t.
uint32_t nextRest(uint32_t t) { return (t / kPeriod + 1) * kPeriod - kRest; }

// About `minutes` of music: one tempo track with a change every three beats
// (200000 to 800000 us), and 16 channel tracks of notes, chords and runs,
// with the pedal down and up in every bar and pitch bends, and the rests.
Bytes longSong(std::mt19937& rng, int minutes) {
  const uint32_t end = uint32_t(minutes) * 120 * kDivision;
  std::vector<Timed> tempo;
  for (uint32_t t = 0; t < end; t += 3 * kDivision) {
    uint32_t us = 200000 + rng() % 600000;
    tempo.push_back({t, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}});
  }
  tempo.push_back({end, {0xFF, 0x01, 0x04, 'f', 'i', 'n', 'e'}});
  std::vector<Bytes> tracks{timedTrack(tempo)};
  for (uint8_t ch = 0; ch < 16; ++ch) {
    std::vector<Timed> ev;
    ev.push_back({0, {uint8_t(0xC0 | ch), uint8_t(rng() % 128)}});
    for (uint32_t t = 0; t < end;) {
      if (t >= nextRest(t)) {
        t = nextRest(t) + kRest;
        continue;
      }
      uint8_t key = uint8_t(24 + rng() % 84);
      uint32_t off = std::min({t + 6 + uint32_t(rng() % (2 * kDivision)), nextRest(t), end});
      int voices = rng() % 4 == 0 ? 3 : 1;
      for (int v = 0; v < voices; ++v) {
        uint8_t k = uint8_t(key + 4 * v);
        ev.push_back({t, {uint8_t(0x90 | ch), k, uint8_t(1 + rng() % 127)}});
        // Half the note offs are note ons of velocity 0.
        Bytes b = rng() % 2 ? Bytes{uint8_t(0x80 | ch), k, 0x40} : Bytes{uint8_t(0x90 | ch), k, 0x00};
        ev.push_back({off, b});
      }
      if (rng() % 3 == 0) ev.push_back({(t + off) / 2, {uint8_t(0xE0 | ch), uint8_t(rng() % 128), uint8_t(rng() % 128)}});
      // Runs of short steps now and then, else a step up to a beat; a rest's
      // end is never stepped over.
      uint32_t next = t + (rng() % 5 == 0 ? 12 : 12 + uint32_t(rng() % kDivision));
      t = std::min(next, nextRest(t) + kRest);
    }
    for (uint32_t bar = 0; bar * 4 * kDivision < end; ++bar) {
      ev.push_back({bar * 4 * kDivision + 1, {uint8_t(0xB0 | ch), 64, 127}});
      ev.push_back({std::min(bar * 4 * kDivision + 3 * kDivision, end), {uint8_t(0xB0 | ch), 64, 0}});
    }
    ev.push_back({end, {uint8_t(0xE0 | ch), 0x00, 0x40}});
    tracks.push_back(timedTrack(ev));
  }
  Bytes song = header(1, int(tracks.size()), kDivision);
  for (const Bytes& t : tracks) song = cat({song, track(t)});
  return song;
}

// The speaker's tones, each with the tick of the event it was waiting for.
class TonesByTick : public ToneGenerator {
 public:
  TonesByTick(SimToneGenerator& out, MidiSong& song) : out_(out), song_(song) {}
  void setLength(int ms) override { out_.setLength(ms); }
  void setFrequency(int hz) override { out_.setFrequency(hz); }
  void setAction(int action) override {
    size_t before = out_.tones.size();
    out_.setAction(action);
    if (out_.tones.size() != before) ticks.push_back(song_.LeggiTick());
  }
  std::vector<int32_t> ticks;

 private:
  SimToneGenerator& out_;
  MidiSong& song_;
};

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The song and its samples, written once for the test program.
const std::string& songPath() {
  static const std::string path = [] {
    std::mt19937 rng(1907);
    runCommand("mkdir -p '" + tempDir() + "/lunga'", nullptr);
    for (const char* f : {"bell.wav", "clap.wav"})
      writeTempFile(std::string("lunga/") + f, readFile(std::string(FONIVAR_SOURCE_DIR) + "/demo/" + f));
    std::string list;
    for (int k = 0; k < MidiSongWave::MaxWav; ++k)
      list += std::to_string(k * 8 * kDivision * 4) + (k % 2 ? " clap.wav\n" : " bell.wav\n");
    writeTempFile("lunga/lunga.suo", list);
    return writeTempFile("lunga/lunga.mid", longSong(rng, 10));
  }();
  return path;
}

// One song performed again and again on one simulated machine until the
// performances add up to the minutes asked for.
void performLong(int device) {
  RecordingPresenter boxes;
  RecordingInterfaccia schermo;
  SimPlatform sim;
  int8_t errore = 0;
  std::unique_ptr<MidiSongWave> song = creaPlayer(device, songPath().c_str(), errore, &schermo, sim.platform(), &sim.tone);
  ASSERT_EQ(errore, 0);
  ASSERT_EQ(song->CaricaWave(), 0);
  ASSERT_EQ(song->NumeroWav, MidiSongWave::MaxWav);
  ASSERT_GT(song->LeggiAllocate(), 4) << "a song of several zones";
  const std::vector<std::string> stored = storeLines(*song->Eventi);
  const int32_t usati = song->Eventi->Usati;
  const int16_t zone = song->LeggiAllocate();
  const size_t prepared = sim.samples.prepared.size();
  std::vector<size_t> bytes;
  for (int k = 1; k <= song->NumeroWav; ++k) bytes.push_back(song->DatiWav[k].size());

  std::mt19937 rng(device == 0 ? 11 : 17);
  const uint64_t targetMs = uint64_t(minutesPerPlayer()) * 60000;
  uint64_t performedMs = 0;
  int round = 0;
  size_t tonesChecked = 0;
  while (performedMs < targetMs) {
    ++round;
    const std::string what = std::string(device ? "device" : "speaker") + " round " + std::to_string(round);
    std::string script = randomScript(rng, 600000, ScriptShape{40, 16, true});
    std::vector<Comando> comandi;
    std::string errore;
    ASSERT_TRUE(leggiScript(script, comandi, errore)) << errore;
    sim.midi.log.clear();
    sim.tone.tones.clear();
    sim.samples.calls.clear();
    const uint32_t start = sim.time.nowMs();
    // Commands left over from an earlier round do nothing.
    for (const Comando& c : comandi)
      sim.time.at(start + c.ms, [&, c, r = round] {
        if (r != round) return;
        esegui(c, *song);
      });
    TonesByTick tones(sim.tone, *song);
    song->ConsegnaOutput(device, &tones);
    ASSERT_EQ(song->Reset(), 0) << what;
    ASSERT_EQ(song->Suona(), 0) << what;
    song->Smetti();
    song->StopSound();
    performedMs += sim.time.nowMs() - start;

    ASSERT_EQ(boxes.texts(), std::vector<std::string>{}) << what;
    if (device == 1) {
      std::vector<uint32_t> sent;
      for (const auto& e : sim.midi.log)
        if (e.sysex.empty()) sent.push_back(e.message);
      for (const std::string& s : stuckNotes(sent)) ADD_FAILURE() << what << " with " << script << ": " << s;
      EXPECT_FALSE(sim.midi.isOpen(0)) << what;
      EXPECT_EQ(sim.midi.opens, sim.midi.closes) << what;
    } else {
      EXPECT_EQ(static_cast<MidiSongSpeaker&>(*song).Voci, nullptr) << what;
      // While the speaker waits for the notes at a rest's end, nothing is
      // held: a tone then is of a note left sounding.
      for (size_t i = 0; i < tones.ticks.size(); ++i) {
        int32_t t = tones.ticks[i];
        if (t > 0 && uint32_t(t) % kPeriod == 0) {
          ADD_FAILURE() << what << " with " << script << ": a tone of " << sim.tone.tones[i].frequency
                        << " Hz in the rest before tick " << t;
          break;
        }
      }
      tonesChecked += tones.ticks.size();
    }
    // Neither the store nor the samples change or grow.
    EXPECT_EQ(song->Eventi->Usati, usati) << what;
    EXPECT_EQ(song->LeggiAllocate(), zone) << what;
    EXPECT_EQ(sim.samples.prepared.size(), prepared) << what << ": a sample was prepared again";
    for (int k = 1; k <= song->NumeroWav; ++k) {
      EXPECT_EQ(song->DatiWav[k].size(), bytes[size_t(k - 1)]) << what;
      EXPECT_EQ(song->CampioniWav[k].use_count(), 1) << what << ": sample " << k << " still held";
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(storeLines(*song->Eventi), stored) << "the store reads as it did after loading";
  std::printf("%s: %s, %d zones; %d performances, %.1f simulated minutes, %zu tones\n",
              device ? "device" : "speaker", song->LeggiDurata(), zone, round, double(performedMs) / 60000.0,
              tonesChecked);
}

TEST(LongPerformance, DeviceLeavesNoNoteOnAndNothingGrows) { performLong(1); }
TEST(LongPerformance, SpeakerLeavesNoNoteSoundingAndNothingGrows) { performLong(0); }
}  // namespace
