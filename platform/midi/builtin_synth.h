#pragma once
// MIDI device 0, the built-in General MIDI synthesizer. It owns FluidSynth,
// built at the first open with its SoundFonts and kept for its life, and
// hands its voices to the audio engine, which renders them at the frames its
// messages are stamped with. The engine's driver must stop
// before this object goes (the engine renders the voices until then).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/fluid_synth_source.h"
#include "platform/midi_outputs.h"

class AudioEngine;

class BuiltinSynth {
 public:
  explicit BuiltinSynth(AudioEngine& engine);
  ~BuiltinSynth();
  BuiltinSynth(const BuiltinSynth&) = delete;
  BuiltinSynth& operator=(const BuiltinSynth&) = delete;

  // The whole set-up of the first open, set before it; the default search
  // when its stack is empty and its search too.
  void setOptions(FluidSynthSource::Options options);
  // kAllocated when open already; kRiferito when no SoundFont of the stack
  // loads (each reported already); kNoMemory when the synthesizer or its
  // SoundFont cannot be set up otherwise, or the engine renders other voices
  // already (tried again at the next open).
  MidiOutputs::OpenResult open();
  // A short message, stamped now; nothing while closed.
  void shortMsg(uint32_t message);
  // A whole system-exclusive message, stamped now; nothing while closed.
  void longMsg(const uint8_t* message, size_t size);
  // Releases every voice, pedals lifted; they ring out. Harmless when closed.
  void close();
  // The SoundFont in use (the winning one of a stack); empty until an open
  // has built the synthesizer.
  std::string soundFont() const;
  // Every SoundFont in use, the winning one first.
  std::vector<std::string> soundFonts() const;

 private:
  AudioEngine& engine_;
  FluidSynthSource::Options options_;
  std::unique_ptr<FluidSynthSource> voices_;
  bool open_ = false;
};
