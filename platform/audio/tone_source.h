#pragma once
// The square-wave voice of the tone generator, run on the audio thread.
// Tones are scheduled at absolute stream frames; a tone that starts where the
// previous one ends continues its phase, so back-to-back tones form one
// unbroken wave. A run of tones fades in and out over a few frames.
//
// The wave is band-limited: it is the sum of the square's odd harmonics
// below the top of the band (the highest ones tapered off), so nothing folds
// back below half the rate. A pitch whose fundamental is at or above half the
// rate is silent.
#include <array>
#include <cstdint>

class ToneSource {
 public:
  static constexpr float kLevel = 0.2f;   // amplitude of the square, full scale is 1
  static constexpr int kRampFrames = 32;  // fade at the start and end of a run

  explicit ToneSource(int rate) : rate_(rate) {}

  // Schedules a tone; ignored when more than kQueue tones are pending.
  void schedule(int64_t start, int32_t frames, int32_t hz);
  // Adds frames [pos, pos + frames) of the tones to both channels.
  void render(float* left, float* right, int frames, int64_t pos);

 private:
  struct Tone {
    int64_t start;
    int64_t end;
    double increment;  // phase per frame; 0 for a silent (too high) tone
  };
  static constexpr int kQueue = 64;
  // Odd harmonics summed at most: enough to fill the band from 11 Hz up.
  static constexpr int kMaxHarmonics = 1024;

  // Sets the harmonics' weights for a pitch.
  void tune(double increment);
  // The wave at the current phase; then advances the phase.
  float next(double increment);

  int rate_;
  std::array<Tone, kQueue> queue_{};
  int head_ = 0;
  int size_ = 0;
  double phase_ = 0;
  double lastIncrement_ = 0;
  float gain_ = 0;  // envelope, 0 to 1
  // Weight of harmonic 2m + 1 at [m], for the pitch tuned_.
  std::array<double, kMaxHarmonics> weights_{};
  int harmonics_ = 0;
  double tuned_ = -1;
};
