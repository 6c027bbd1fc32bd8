#pragma once
// Voices that the audio engine mixes and drives with short MIDI messages
// stamped on the stream: the built-in synthesizer's. Every call comes from
// the audio thread, inside the engine's render step, and must neither lock,
// allocate nor free.
#include <cstddef>
#include <cstdint>

class VoiceSource {
 public:
  virtual ~VoiceSource() = default;
  // One packed short message (status in bits 0-7, data in bits 8-15 and
  // 16-23).
  virtual void apply(uint32_t message) = 0;
  // One whole system-exclusive message, f0 to f7.
  virtual void sysex(const uint8_t* message, size_t size) = 0;
  // Lifts the pedals and releases every voice, which then ends as its
  // instrument lets it.
  virtual void release() = 0;
  // Renders frames (a multiple of 64) and adds them to left and right.
  virtual void render(float* left, float* right, int frames) = 0;
  // True while any voice plays, in its release too.
  virtual bool sounding() const = 0;
};
