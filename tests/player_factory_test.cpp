// The one choice of player by output entry, each made with its output, and
// the hand-over of the output before a performance.
#include "play/player_factory.h"

#include <gtest/gtest.h>

#include "support/recording_interfaccia.h"
#include "support/recording_presenter.h"
#include "play/midisong_blaster.h"
#include "play/midisong_speaker.h"
#include "support/sim_platform.h"
#include "support/test_files.h"

namespace {

TEST(PlayerFactory, EntryZeroIsTheSpeakerAnyOtherAMidiDeviceEachWithItsOutput) {
  SimPlatform sim;
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  std::string path = writeTempFile("factory.mid", smf(0, 96, {{0x00, 0xFF, 0x2F, 0x00}}));
  for (int entry : {0, 1, 5}) {
    int8_t errore = 9;
    SimToneGenerator tone(sim.time);
    auto song = creaPlayer(entry, path.c_str(), errore, &bridge, sim.platform(), &tone);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(errore, 0);
    auto* speaker = dynamic_cast<MidiSongSpeaker*>(song.get());
    auto* blaster = dynamic_cast<MidiSongBlaster*>(song.get());
    EXPECT_EQ(speaker != nullptr, entry == 0) << entry;
    EXPECT_EQ(blaster != nullptr, entry != 0) << entry;
    if (speaker) {
      EXPECT_EQ(speaker->ControlloSoundz, &tone);
    }
    if (blaster) {
      EXPECT_EQ(blaster->DevicioScelto, entry);
    }
    EXPECT_EQ(song->Schermo, &bridge);
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

// Two machines side by side: each song performs on the one it was built on,
// and the other hears nothing. The output came with the song: nothing is
// handed over before the performance.
TEST(PlayerFactory, EachSongPlaysOnThePlatformItWasBuiltOn) {
  SimPlatform a, b;
  RecordingPresenter boxes;
  std::string path = writeTempFile("factory_two.mid", smf(0, 96, {{0x00, 0x90, 0x45, 0x40, 0x60, 0x80, 0x45, 0x00,
                                                                   0x00, 0xFF, 0x2F, 0x00}}));
  int8_t errore = 9;
  auto blaster = creaPlayer(1, path.c_str(), errore, nullptr, a.platform(), nullptr);
  auto speaker = creaPlayer(0, path.c_str(), errore, nullptr, b.platform(), nullptr);
  ASSERT_EQ(errore, 0);
  EXPECT_EQ(blaster->Reset(), 0);
  EXPECT_EQ(blaster->Suona(), 0);
  EXPECT_EQ(speaker->Suona(), 0);
  EXPECT_FALSE(a.midi.log.empty());
  EXPECT_TRUE(b.midi.log.empty());
  EXPECT_TRUE(a.tone.tones.empty());
  ASSERT_FALSE(b.tone.tones.empty());
  EXPECT_EQ(b.tone.tones.front().frequency, 879);
  EXPECT_GE(a.time.nowMs(), 500u) << "the note-off waited on its own clock";
  EXPECT_GE(b.time.nowMs(), 500u);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(PlayerFactory, OutputGoesToTheKindOfPlayerThatUsesIt) {
  SimPlatform sim;
  RecordingPresenter boxes;
  std::string path = writeTempFile("factory2.mid", smf(0, 96, {{0x00, 0xFF, 0x2F, 0x00}}));
  int8_t errore = 0;
  MidiSongSpeaker speaker(path.c_str(), errore, nullptr, sim.platform());
  MidiSongBlaster blaster(path.c_str(), errore, nullptr, sim.platform());
  speaker.ConsegnaOutput(0, &sim.tone);
  blaster.ConsegnaOutput(3, &sim.tone);
  EXPECT_EQ(speaker.ControlloSoundz, &sim.tone);
  EXPECT_EQ(blaster.DevicioScelto, 3);
}

}  // namespace
