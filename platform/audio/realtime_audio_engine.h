#pragma once
// The audio engine on the machine's audio output (AudioDevice, 44100 Hz
// stereo float), or, where no output can be opened, on a silent sink that
// consumes the mix in real time (SilentSink); the fallback is announced once
// on standard error, and its notice is kept for a window to show.
//
// The stream is the performance's clock (StreamClock, from the blocks the
// driver asks for). A command is stamped with the stream frame of the
// current millisecond plus a fixed latency: commands keep their spacing in
// the stream to within one 64-frame step, as in a render, whatever the block
// size. A message is heard latencyFrames plus the device's own output
// buffering after it is sent. While the stream stalls the clock holds, so
// the performance pauses with it and goes on when it is back.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_engine.h"
#include "platform/audio/mix_sink.h"
#include "platform/audio/stream_clock.h"
#include "platform/audio/stream_driver.h"
#include "platform/pump.h"

class RealtimeAudioEngine : public AudioEngine, private StreamRenderer {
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
    // Hears every block the stream plays, from the first, until stop(); not
    // owned.
    MixSink* capture = nullptr;
  };

  explicit RealtimeAudioEngine(const Options& options);
  RealtimeAudioEngine() : RealtimeAudioEngine(Options()) {}
  ~RealtimeAudioEngine() override;

  // True when the mix goes to a real audio device.
  bool hasDevice() const { return hasDevice_; }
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
  bool stalled() override { return clock_.stalled(); }

  // The stream's milliseconds, as a clock for the performance; it holds
  // while the stream stalls.
  StreamClock& clock() { return clock_; }
  // A wait for room in the engine pumps it (but not from inside a handler
  // it runs), so that a stop reaches a player whose stream has stalled.
  void setPump(Pump* pump) { pump_ = pump; }
  // True once the device consumes the mix (its pre-fill is past).
  bool running() const { return clock_.running(); }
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
  // Stops the device or the sink for good; nothing is rendered afterwards.
  // Returns within kCloseWaitMs even when the server has stalled the stream.
  void stop();
  static constexpr int kCloseWaitMs = AudioDevice::kCloseWaitMs;
  // A stream that asks for no block for this long has stalled: drain() and
  // the waits stop waiting for it, and what finds no room is dropped.
  static constexpr int kStalledMs = StreamClock::kStalledMs;

 protected:
  bool ringFull() override;

 private:
  void streamRuns() override { clock_.markRunning(); }
  void renderStream(float* out, int frames, std::chrono::steady_clock::time_point due) override;

  int bufferFrames_;
  int latencyFrames_;
  bool hasDevice_ = false;
  std::string driver_;
  std::string noAudioNotice_;
  bool stopped_ = false;
  StreamClock clock_;

  // Driver side.
  MixSink* const capture_;
  int64_t streamPos_ = 0;  // frames rendered, with those skipped after a stall
  std::vector<float> discard_;

  // Control side.
  int64_t lastWrite_ = 0;
  Pump* pump_ = nullptr;
  bool pumping_ = false;  // a wait for room is pumping

  std::unique_ptr<StreamDriver> stream_;  // last: it calls back until it stops
};
