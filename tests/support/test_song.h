#pragma once
// Songs that are only loaded and inspected, for tests of the loader and of
// the wave layer.
#include "play/midisong_wave.h"
#include "song/midisong.h"

template <class Base>
class InspectedSong : public Base {
 public:
  using Base::Base;
  uint8_t Suona() override { return 1; }
  void Smetti() override {}
  int16_t LeggiSecondi() override { return 0; }
  uint8_t Reset() override { return 1; }
  int32_t LeggiTick() override { return 0; }
  void Forward(int) override {}
  void Backward(int) override {}
};

using TestSong = InspectedSong<MidiSong>;
// A wave level with no output of its own.
class WaveSong : public InspectedSong<MidiSongWave> {
 public:
  using InspectedSong<MidiSongWave>::InspectedSong;
  void ConsegnaOutput(int, ToneGenerator*) override {}
  void VaiA(uint32_t) override {}
  uint32_t LeggiMs() override { return 0; }
};
