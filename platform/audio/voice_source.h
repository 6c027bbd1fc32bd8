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

  // Voices that render many steps of 64 frames in one go, off the real-time
  // path (a render to a file): the messages of each step are handed over
  // first, marked with passo(), then renderPassi() renders them all. False:
  // step by step only.
  static constexpr int kMaxPassi = 64;
  virtual bool aPassi() const { return false; }
  // The messages that follow are applied before step k (0 the first) of the
  // next renderPassi(), after those of the steps before it.
  virtual void passo(int k) { (void)k; }
  // Renders steps steps (1 to kMaxPassi) and adds them to left and right,
  // each step after its messages; suona[k] tells, as sounding() would, whether
  // a voice plays after step k. Then the steps start again from 0.
  virtual void renderPassi(float* left, float* right, int steps, bool* suona) {
    for (int k = 0; k < steps; ++k) {
      render(left + 64 * k, right + 64 * k, 64);
      suona[k] = sounding();
    }
  }
};
