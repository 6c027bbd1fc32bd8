#pragma once
// The audio engine on the machine's audio output (SDL2, 44100 Hz stereo
// float), or, where no output can be opened, on a silent sink that consumes
// the mix in real time; the fallback is announced once on standard error, and
// its notice is kept for a window to show.
//
// The stream is the performance's clock: clock() counts the milliseconds of
// the stream as it plays (estimated from the device's callbacks, see
// StreamTiming; the silent sink gives its own exact schedule), so a song
// keeps the device's pace and drifts nothing against it. A command is
// stamped with the stream frame of the current millisecond plus a fixed
// latency: commands keep their spacing in the stream to within one 64-frame
// step, as in a render, whatever the block size. A message is heard
// latencyFrames plus the device's own output buffering after it is sent.
// While the stream stalls the clock holds (a few blocks ahead of what was
// rendered), so the performance pauses with it and goes on when it is back.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_engine.h"
#include "platform/audio/stream_timing.h"
#include "platform/monotonic_clock.h"
#include "platform/pump.h"

class RealtimeAudioEngine : public AudioEngine {
 public:
  struct Options {
    int bufferFrames = 512;   // frames per device block, 64 to 8192
    int latencyFrames = -1;   // stamp offset; -1: bufferFrames + 64 + 441 (10 ms margin), in whole steps
    // What a PulseAudio server should hold of the stream: enough that a late
    // callback does not run it dry (each time it does, the server plays a
    // stretch of silence and everything after is late). SDL asks for one
    // block only. PULSE_LATENCY_MSEC in the environment overrides it.
    int serverBufferMs = 25;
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
  // Why the mix goes to the silent sink although a device was asked for, as
  // the line on standard error says it; empty with a device or a silent sink
  // asked for.
  const std::string& noAudioNotice() const { return noAudioNotice_; }
  int bufferFrames() const { return bufferFrames_; }
  int latencyFrames() const { return latencyFrames_; }

  int64_t writeFrame() override;
  int64_t safeFrame() override;
  void waitForFrame(int64_t frame) override;
  void waitForFrameAtMost(int64_t frame, int32_t ms) override;
  // No block asked for in kStalledMs.
  bool stalled() override;

  // The stream's milliseconds, as a clock for the performance; it holds
  // while the stream stalls.
  MonotonicClock& clock() { return clock_; }
  // A wait for room in the engine pumps it (but not from inside a handler
  // it runs), so that a stop reaches a player whose stream has stalled.
  void setPump(Pump* pump) { pump_ = pump; }
  // True once the device consumes the mix (its pre-fill is past).
  bool running() const { return timing_.running(); }
  // Pumps until the stream runs or timeoutMs has passed, or fermato (when
  // given) tells of a stop; false unless the stream runs. A performance
  // started after it is not swallowed or squeezed by a sink that is still
  // resuming.
  bool waitUntilRunning(Pump& pump, uint32_t timeoutMs, const std::function<bool()>& fermato = nullptr);

  // Returns once everything sent so far has been rendered and the sound has
  // rung out: the mix has then been quiet for kQuietFrames and one device
  // buffer more, so what the device still holds is silence. Waits for at
  // most maxTailMs past the end of what was sent.
  void drain(uint32_t maxTailMs = kMaxTailMs);
  // The captured mix (interleaved stereo) so far; read after stop().
  const std::vector<float>& capture() const { return capture_; }
  int64_t capturedFrames() const { return captured_.load(std::memory_order_acquire); }
  // Stops the device or the sink for good; nothing is rendered afterwards.
  // Returns within kCloseWaitMs even when the server has stalled the stream.
  void stop();
  static constexpr int kCloseWaitMs = 300;
  // A stream that asks for no block for this long has stalled: drain() and
  // the waits stop waiting for it, and what finds no room is dropped.
  static constexpr int kStalledMs = 500;

 protected:
  bool ringFull() override;

 private:
  class StreamClock : public MonotonicClock {
   public:
    explicit StreamClock(RealtimeAudioEngine& engine) : engine_(engine) {}
    uint32_t nowMs() override { return static_cast<uint32_t>(engine_.streamMs()); }
    std::chrono::steady_clock::time_point inizioDi(uint32_t ms) override { return engine_.instantOfMs(ms); }

   private:
    RealtimeAudioEngine& engine_;
  };

  static void sdlCallback(void* self, uint8_t* stream, int len);
  // seconds: when the block is due, on the engine's clock.
  void onBlock(float* out, int frames, double seconds);
  void silentLoop();
  double secondsNow() const;
  // The stream's millisecond now (control side; never decreases).
  int64_t streamMs();
  // When the stream's clock turns to ms, by the estimate of now.
  std::chrono::steady_clock::time_point instantOfMs(uint32_t ms);

  int bufferFrames_;
  int latencyFrames_;
  uint32_t device_ = 0;
  bool sdlInit_ = false;
  std::string driver_;
  std::string noAudioNotice_;
  std::chrono::steady_clock::time_point epoch_;
  std::thread silentThread_;
  std::thread closing_;  // a close still waiting for a stalled server
  std::atomic<bool> running_{true};
  bool stopped_ = false;

  StreamTiming timing_;
  StreamClock clock_{*this};
  std::atomic<double> lastBlock_{0};  // when the last block was asked for, in seconds

  // Driver side.
  bool audioAlzato_ = false;  // the device's thread has been raised
  int64_t streamPos_ = 0;  // frames rendered, with those skipped after a stall
  std::vector<float> silentBuffer_;
  std::vector<float> discard_;
  std::vector<float> capture_;
  std::atomic<int64_t> captured_{0};

  // Control side.
  int64_t lastMs_ = 0;
  int64_t lastWrite_ = 0;
  Pump* pump_ = nullptr;
  bool pumping_ = false;  // a wait for room is pumping
};
