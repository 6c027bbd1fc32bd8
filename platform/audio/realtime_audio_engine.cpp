#include "platform/audio/realtime_audio_engine.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/audio/alsa_quiet.h"
#include "platform/audio/priorita_thread.h"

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
  return "Nessuna uscita audio disponibile (" + why + "): si suona in silenzio.";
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
      epoch_(std::chrono::steady_clock::now()),
      timing_(bufferFrames_, kRate),
      discard_(size_t(2) * 1024),
      capture_(size_t(2) * std::max<int64_t>(0, options.captureFrames), 0.0f) {
  std::string why = "uscita silenziosa richiesta";
  if (!options.silent) {
    quietAlsa();
    if (options.serverBufferMs > 0)
      setenv("PULSE_LATENCY_MSEC", std::to_string(options.serverBufferMs).c_str(), 0);  // the user's own wins
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // signals stay the program's own
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = SDL_GetError();
    } else {
      sdlInit_ = true;
      SDL_AudioSpec want;
      SDL_zero(want);
      want.freq = kRate;
      want.format = AUDIO_F32SYS;
      want.channels = 2;
      want.samples = static_cast<Uint16>(bufferFrames_);
      want.callback = &RealtimeAudioEngine::sdlCallback;
      want.userdata = this;
      SDL_AudioSpec have;
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device_ == 0) {
        why = SDL_GetError();
      } else {
        const char* d = SDL_GetCurrentAudioDriver();
        driver_ = d ? d : "";
        SDL_PauseAudioDevice(device_, 0);
        return;
      }
    }
    noAudioNotice_ = noAudioText(why);
    announceNoAudio(noAudioNotice_);
  }
  silentBuffer_.assign(size_t(2) * bufferFrames_, 0.0f);
  silentThread_ = std::thread(&RealtimeAudioEngine::silentLoop, this);
}

RealtimeAudioEngine::~RealtimeAudioEngine() {
  stop();
  // After a close that did not finish, SDL's audio thread is still waiting.
  if (sdlInit_ && !closing_.joinable()) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (closing_.joinable()) closing_.detach();
}

void RealtimeAudioEngine::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (device_ != 0) {
    // Paused, the device never calls back again: SDL takes the callback's
    // lock to pause. Closing joins SDL's audio thread, which waits for the
    // server to ask for more; a stalled server never asks, so the close is
    // given kCloseWaitMs and then left to finish on its own.
    SDL_PauseAudioDevice(device_, 1);
    auto closed = std::make_shared<std::atomic<bool>>(false);
    uint32_t device = device_;
    closing_ = std::thread([device, closed] {
      SDL_CloseAudioDevice(device);
      closed->store(true, std::memory_order_release);
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
    while (!closed->load(std::memory_order_acquire) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (closed->load(std::memory_order_acquire)) closing_.join();
  }
  running_.store(false);
  if (silentThread_.joinable()) silentThread_.join();
  releaseAll();
}

double RealtimeAudioEngine::secondsNow() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

void RealtimeAudioEngine::sdlCallback(void* self, uint8_t* stream, int len) {
  auto* engine = static_cast<RealtimeAudioEngine*>(self);
  alzaThreadAudio(engine->audioAlzato_);
  engine->onBlock(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)), engine->secondsNow());
}

void RealtimeAudioEngine::onBlock(float* out, int frames, double seconds) {
  lastBlock_.store(seconds, std::memory_order_release);
  // After a stall: the few blocks the clock ran ahead of the stream before it
  // held are rendered unheard, so the stream is where the clock is.
  for (int64_t skip = timing_.onBlock(streamPos_, frames, seconds); skip > 0;) {
    int n = static_cast<int>(std::min<int64_t>(skip, int64_t(discard_.size() / 2)));
    renderBlock(discard_.data(), n);
    skip -= n;
    streamPos_ += n;
  }
  renderBlock(out, frames);
  int64_t have = captured_.load(std::memory_order_relaxed);
  int64_t room = int64_t(capture_.size() / 2) - have;
  if (room > 0) {
    int64_t n = std::min<int64_t>(room, frames);
    std::memcpy(&capture_[size_t(have) * 2], out, sizeof(float) * 2 * size_t(n));
    captured_.store(have + n, std::memory_order_release);
  }
  streamPos_ += frames;
}

// The sink's own clock is its schedule: block k is due at start + k periods,
// however late the thread wakes, so the stamps do not jitter.
void RealtimeAudioEngine::silentLoop() {
  timing_.markRunning();
  const double start = secondsNow();
  const double period = double(bufferFrames_) / kRate;
  for (int64_t k = 0; running_.load(std::memory_order_acquire); ++k) {
    onBlock(silentBuffer_.data(), bufferFrames_, start + double(k) * period);
    auto due = std::chrono::duration<double>(start + double(k + 1) * period);
    std::this_thread::sleep_until(epoch_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(due));
  }
}

int64_t RealtimeAudioEngine::streamMs() {
  if (timing_.started()) {
    double frame = timing_.frameAt(secondsNow());
    lastMs_ = std::max(lastMs_, static_cast<int64_t>(std::floor(frame * 1000.0 / kRate)));
  }
  return lastMs_;
}

std::chrono::steady_clock::time_point RealtimeAudioEngine::instantOfMs(uint32_t ms) {
  int64_t now = streamMs();
  int64_t target = now + static_cast<int32_t>(ms - static_cast<uint32_t>(now));
  double seconds = timing_.secondsAt(double(target) * kRate / 1000.0);
  // A microsecond late rather than early: the clock has surely turned then.
  auto since = std::chrono::ceil<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  auto at = epoch_ + since + std::chrono::microseconds(1);
  // Due but not turned: the clock holds for a stalled stream; a block later
  // it may go on.
  auto nowT = std::chrono::steady_clock::now();
  if (target > now && at <= nowT) at = nowT + std::chrono::microseconds(int64_t(bufferFrames_) * 1000000 / kRate);
  return at;
}

bool RealtimeAudioEngine::stalled() {
  return secondsNow() - lastBlock_.load(std::memory_order_acquire) > kStalledMs / 1000.0;
}

int64_t RealtimeAudioEngine::writeFrame() {
  lastWrite_ = std::max(lastWrite_, frameOfMs(streamMs()) + latencyFrames_);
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
    auto until = std::min(instantOfMs(static_cast<uint32_t>(target)), giveUp);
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
