// The one choice of player by output entry, and the hand-over of the output.
#include "play/player_factory.h"

#include <gtest/gtest.h>

#include "platform/recording_interfaccia.h"
#include "platform/recording_presenter.h"
#include "play/midisong_blaster.h"
#include "play/midisong_speaker.h"
#include "support/sim_platform.h"
#include "support/test_files.h"

namespace {

TEST(PlayerFactory, EntryZeroIsTheSpeakerAnyOtherAMidiDevice) {
  SimPlatform sim;
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  std::string path = writeTempFile("factory.mid", smf(0, 96, {{0x00, 0xFF, 0x2F, 0x00}}));
  for (int entry : {0, 1, 5}) {
    int8_t errore = 9;
    auto song = creaPlayer(entry, path.c_str(), errore, &bridge, sim.platform());
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(errore, 0);
    EXPECT_EQ(dynamic_cast<MidiSongSpeaker*>(song.get()) != nullptr, entry == 0) << entry;
    EXPECT_EQ(dynamic_cast<MidiSongBlaster*>(song.get()) != nullptr, entry != 0) << entry;
    EXPECT_EQ(song->Schermo, &bridge);
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(PlayerFactory, OutputGoesToTheKindOfPlayerThatUsesIt) {
  SimPlatform sim;
  RecordingPresenter boxes;
  std::string path = writeTempFile("factory2.mid", smf(0, 96, {{0x00, 0xFF, 0x2F, 0x00}}));
  int8_t errore = 0;
  MidiSongSpeaker speaker(path.c_str(), errore, nullptr, sim.platform());
  MidiSongBlaster blaster(path.c_str(), errore, nullptr, sim.platform());
  consegnaOutput(speaker, 0, &sim.tone);
  consegnaOutput(blaster, 3, &sim.tone);
  EXPECT_EQ(speaker.ControlloSoundz, &sim.tone);
  EXPECT_EQ(blaster.DevicioScelto, 3);
}

}  // namespace
