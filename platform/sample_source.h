#pragma once
// The voice of the sample player, run on the audio thread: plays one decoded
// sample at a time from an absolute stream frame. A sample that is cut off
// (by a new one or by stop) fades out over kFadeFrames.
#include <atomic>
#include <cstdint>
#include <vector>

// A sample decoded to the output format: interleaved stereo float at the
// stream rate. Owned by the control thread; the audio thread sets released
// when it no longer reads it.
struct DecodedSample {
  std::vector<float> frames;  // 2 values per frame
  std::atomic<bool> released{false};
  int64_t frameCount() const { return static_cast<int64_t>(frames.size() / 2); }
};

class SampleSource {
 public:
  static constexpr int kFadeFrames = 64;

  // Replaces the sounding sample with s (nullptr: silence) from frame start,
  // or from the first frame rendered after it.
  void start(DecodedSample* s, int64_t start);
  // Adds frames [pos, pos + frames) to both channels.
  void render(float* left, float* right, int frames, int64_t pos);
  // Releases every sample it holds (when the stream ends).
  void releaseAll();

 private:
  struct Voice {
    DecodedSample* sample = nullptr;
    int64_t start = 0;
  };
  static void release(Voice& v);

  Voice current_;
  Voice fading_;
  int fadeLeft_ = 0;
  int64_t pendingStart_ = 0;
  DecodedSample* pending_ = nullptr;
  bool hasPending_ = false;
};
