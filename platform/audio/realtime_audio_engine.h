#pragma once
// The audio engine on the machine's audio output (SDL2, 44100 Hz stereo
// float), or, where no output can be opened, on a silent sink that consumes
// the mix in real time; the fallback is announced once on standard error.
//
// Stamping: the driver publishes, at each block, how the stream position
// relates to the monotonic clock (smoothed over the device's callbacks; the
// silent sink gives its own exact schedule). A command sent at
// time t is stamped with the stream position estimated for t plus a fixed
// latency, so the spacing of commands in time is kept in the stream, to
// within one 64-frame step, whatever the block size. A message is heard
// latencyFrames plus the device's own output buffering after it is sent.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_engine.h"

class RealtimeAudioEngine : public AudioEngine {
 public:
  struct Options {
    int bufferFrames = 512;   // frames per device block, 64 to 8192
    int latencyFrames = -1;   // stamp offset; -1: bufferFrames + 64 + 441 (10 ms margin)
    bool silent = false;      // use the silent sink even if a device exists
    int64_t captureFrames = 0;  // keep the first frames of the mix (for tests)
  };

  explicit RealtimeAudioEngine(const Options& options);
  RealtimeAudioEngine() : RealtimeAudioEngine(Options()) {}
  ~RealtimeAudioEngine() override;

  // True when the mix goes to a real audio device.
  bool hasDevice() const { return device_ != 0; }
  // Name of the SDL audio driver in use, empty for the silent sink.
  const std::string& driverName() const { return driver_; }
  int bufferFrames() const { return bufferFrames_; }
  int latencyFrames() const { return latencyFrames_; }

  int64_t writeFrame() override;
  int64_t safeFrame() override;
  void waitForFrame(int64_t frame) override;

  // Returns once everything sent so far has been rendered and the sound has
  // rung out: the mix has then been quiet for kQuietFrames and one device
  // buffer more, so what the device still holds is silence. Waits for at
  // most maxTailMs past the end of what was sent.
  void drain(uint32_t maxTailMs = kMaxTailMs);
  // The captured mix (interleaved stereo) so far; read after stop().
  const std::vector<float>& capture() const { return capture_; }
  int64_t capturedFrames() const { return captured_.load(std::memory_order_acquire); }
  // Stops the device or the sink for good; nothing is rendered afterwards.
  void stop();

 protected:
  void ringFull() override;

 private:
  static void sdlCallback(void* self, uint8_t* stream, int len);
  // seconds: when the block is due, on the engine's clock.
  void onBlock(float* out, int frames, double seconds);
  void silentLoop();
  double secondsNow() const;

  int bufferFrames_;
  int latencyFrames_;
  uint32_t device_ = 0;
  bool sdlInit_ = false;
  std::string driver_;
  std::chrono::steady_clock::time_point epoch_;
  std::thread silentThread_;
  std::atomic<bool> running_{true};
  bool stopped_ = false;

  // Driver side.
  int64_t emitted_ = 0;
  bool firstBlock_ = true;
  double offset_ = 0;  // stream frame minus seconds * rate, smoothed
  std::vector<float> silentBuffer_;
  std::vector<float> capture_;
  std::atomic<int64_t> captured_{0};

  // Published by the driver.
  std::atomic<double> offsetShared_{0};

  // Control side.
  int64_t lastWrite_ = 0;
};
