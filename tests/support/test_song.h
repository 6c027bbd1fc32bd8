#pragma once
// A song that is only loaded and inspected, for tests of the loader.
#include <string>

#include "song/midisong.h"

class TestSong : public MidiSong {
 public:
  using MidiSong::MidiSong;
  uint8_t Suona() override { return 1; }
  void Smetti() override {}
  int16_t LeggiSecondi() override { return 0; }
  uint8_t Reset() override { return 1; }
  int32_t LeggiTick() override { return 0; }
  void Forward(int) override {}
  void Backward(int) override {}
};
