#include "platform/audio/realtime_audio_engine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/silent_sink.h"
#include "platform/catalogo.h"

namespace {
// A block, a step and 10 ms of margin, rounded up to whole steps: stamps
// then fall on the steps a render gives the same times.
int defaultLatency(int bufferFrames) {
  int frames = bufferFrames + AudioEngine::kStep + 441;
  return (frames + AudioEngine::kStep - 1) / AudioEngine::kStep * AudioEngine::kStep;
}

// Frames at the start of stream millisecond ms.
int64_t frameOfMs(int64_t ms) { return ms * AudioEngine::kRate / 1000; }

std::string noAudioText(const std::string& why) {
  return traduciCon("Nessuna uscita audio disponibile (%s): si suona in silenzio.", why);
}

void announceNoAudio(const std::string& notice) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  std::fprintf(stderr, "%s\n", notice.c_str());
  std::fflush(stderr);
}
}  // namespace

RealtimeAudioEngine::RealtimeAudioEngine(const Options& options)
    : bufferFrames_(std::min(8192, std::max(kStep, options.bufferFrames))),
      latencyFrames_(options.latencyFrames >= 0 ? options.latencyFrames : defaultLatency(bufferFrames_)),
      clock_(bufferFrames_, kRate),
      capture_(options.capture),
      discard_(size_t(2) * 1024) {
  StreamRenderer& renderer = *this;
  if (!options.silent) {
    std::string why;
    std::unique_ptr<AudioDevice> device =
        AudioDevice::open(kRate, bufferFrames_, options.serverBufferMs, renderer, why);
    if (device) {
      hasDevice_ = true;
      driver_ = device->driverName();
      stream_ = std::move(device);
      return;
    }
    noAudioNotice_ = noAudioText(why);
    announceNoAudio(noAudioNotice_);
  }
  stream_ = std::make_unique<SilentSink>(kRate, bufferFrames_, renderer);
}

RealtimeAudioEngine::~RealtimeAudioEngine() { stop(); }

void RealtimeAudioEngine::stop() {
  if (stopped_) return;
  stopped_ = true;
  stream_->stop();
  releaseAll();
}

void RealtimeAudioEngine::renderStream(float* out, int frames, std::chrono::steady_clock::time_point due) {
  // After a stall: the few blocks the clock ran ahead of the stream before it
  // held are rendered unheard, so the stream is where the clock is.
  for (int64_t skip = clock_.onBlock(streamPos_, frames, due); skip > 0;) {
    int n = static_cast<int>(std::min<int64_t>(skip, int64_t(discard_.size() / 2)));
    renderBlock(discard_.data(), n);
    skip -= n;
    streamPos_ += n;
  }
  renderBlock(out, frames);
  if (capture_) capture_->mixed(out, frames);
  streamPos_ += frames;
}

int64_t RealtimeAudioEngine::writeFrame() {
  lastWrite_ = std::max(lastWrite_, frameOfMs(clock_.streamMs()) + latencyFrames_);
  return lastWrite_;
}

bool RealtimeAudioEngine::waitUntilRunning(Pump& pump, uint32_t timeoutMs, const std::function<bool()>& fermato) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!running()) {
    if (stopped_ || std::chrono::steady_clock::now() >= giveUp) return false;
    pump.pumpOne();
    if (fermato && fermato()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int64_t RealtimeAudioEngine::safeFrame() {
  // The renderer may be inside the next step already, and drains the ring
  // only at the start of each step.
  return renderedShared() + 2 * kStep;
}

void RealtimeAudioEngine::waitForFrame(int64_t frame) { waitForFrameAtMost(frame, INT32_MAX); }

void RealtimeAudioEngine::waitForFrameAtMost(int64_t frame, int32_t ms) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The stream's millisecond at which writeFrame() reaches frame; one sleep
  // to its instant, again only if the estimate has moved meanwhile.
  const int64_t target = ((frame - latencyFrames_) * 1000 + kRate - 1) / kRate;
  while (writeFrame() < frame && !stopped_ && !stalled()) {
    auto until = std::min(clock_.inizioDi(static_cast<uint32_t>(target)), giveUp);
    if (std::chrono::steady_clock::now() >= giveUp) return;
    std::this_thread::sleep_until(until);
  }
}

void RealtimeAudioEngine::drain(uint32_t maxTailMs) {
  if (stopped_) return;
  const int64_t end = sentEnd();
  const int64_t last = end + int64_t(maxTailMs) * kRate / 1000;
  const int64_t quiet = kQuietFrames + bufferFrames_;
  // Against a device that stops calling back: the time the stream needs to
  // reach the last frame, and a second more.
  const auto giveUp = std::chrono::steady_clock::now() +
                      std::chrono::microseconds((last - renderedShared()) * 1000000 / kRate + 1000000);
  // A stalled stream renders nothing: what it still holds is not waited for.
  int64_t seen = renderedShared();
  auto moved = std::chrono::steady_clock::now();
  for (;;) {
    int64_t rendered = renderedShared();  // first: the renderer publishes it last
    if (rendered >= last || (rendered >= end && rendered - audibleShared() >= quiet)) return;
    if (stalled()) return;
    auto now = std::chrono::steady_clock::now();
    if (now > giveUp) return;
    if (rendered != seen) {
      seen = rendered;
      moved = now;
    } else if (now - moved > std::chrono::milliseconds(kStalledMs)) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool RealtimeAudioEngine::ringFull() {
  // Nothing renders any more, or not for now: what has no room goes.
  if (stopped_ || stalled()) return false;
  // A handler run by the pump may send too; its own wait does not pump again.
  if (pump_ && !pumping_) {
    pumping_ = true;
    pump_->pumpOne();
    pumping_ = false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}
