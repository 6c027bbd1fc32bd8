#include "platform/audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/catalogo.h"

namespace {
// Linear up to the knee, then bends smoothly towards full scale, so that a
// loud sample over the synthesizer does not clip hard.
constexpr float kKnee = 0.9f;
float limit(float x) {
  float a = std::fabs(x);
  if (a <= kKnee) return x;
  float y = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
  return x < 0 ? -y : y;
}
}  // namespace

AudioEngine::AudioEngine() {
  std::memset(stage_, 0, sizeof stage_);
}

// The driver has stopped before this runs (subclasses stop it in their
// destructors), so nothing reads the voices or the samples any more.
AudioEngine::~AudioEngine() = default;

int32_t AudioEngine::framesOfMs(int32_t ms) {
  if (ms < 1) ms = 1;
  return static_cast<int32_t>((int64_t(ms) * kRate + 999) / 1000);  // never shorter than ms
}

bool AudioEngine::attachVoices(VoiceSource* voices) {
  if (voices_ || !voices) return false;
  voices_ = voices;
  voicesLive_.store(voices, std::memory_order_release);
  return true;
}

void AudioEngine::voiceMessage(uint32_t message) {
  if (!voices_ || !room(Kind::kVoice)) return;
  queue({writeFrame(), Kind::kVoice, static_cast<int32_t>(message), 0, nullptr});
}

void AudioEngine::voiceSysex(const uint8_t* message, size_t size) {
  if (!voices_) return;
  if (size > kMaxSysex) {
    std::fprintf(stderr, traduci("Messaggio esclusivo di %zu byte scartato: oltre %zu non si inviano."), size,
                 kMaxSysex);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return;
  }
  if (!room(Kind::kSysex, size)) return;
  Command c{writeFrame(), Kind::kSysex, static_cast<int32_t>(size), 0, nullptr};
  c.where = sysexBytes_.push(message, size);  // room() has made sure of it
  queue(c);
}

void AudioEngine::voiceRelease() {
  if (!voices_ || !room(Kind::kRelease)) return;
  queue({writeFrame(), Kind::kRelease, 0, 0, nullptr});
}

void AudioEngine::tone(int64_t start, int32_t frames, int32_t hz) {
  if (frames <= 0 || !room(Kind::kTone)) return;
  lastToneEnd_ = std::max(lastToneEnd_, start + frames);
  queue({start, Kind::kTone, frames, hz, nullptr});
}

int64_t AudioEngine::startSample(std::shared_ptr<const DecodedSample> sample) {
  const DecodedSample* s = sample.get();
  // Every loan out means starts still queued: the renderer takes them and
  // gives all but the last back.
  if (!room(Kind::kSample, 0, s != nullptr)) return writeFrame();
  int64_t start = writeFrame();
  lastSampleEnd_ = s ? start + s->frameCount() : std::min(lastSampleEnd_, start);
  int32_t ticket = s ? loans_.lend(sample) : -1;  // room() has made sure of it
  queue({start, Kind::kSample, ticket, 0, s});
  return start;
}

// Nothing between the last check and the push can take the room: only this
// side fills, and no wait (so no pump, whose handlers may send) comes after.
bool AudioEngine::room(Kind kind, size_t bytes, bool lends) {
  for (;;) {
    loans_.collect();
    bool ok = kind == Kind::kTone ? !toneRing_.full() : !ring_->full();
    if (ok && kind == Kind::kSysex) ok = sysexBytes_.fits(bytes);
    if (ok && lends) ok = loans_.available();
    if (ok) return true;
    if (!ringFull()) return false;
  }
}

void AudioEngine::queue(const Command& c) {
  loans_.collect();
  lastStamp_ = std::max(lastStamp_, c.frame);
  beforeQueue(c);
  bool queued = c.kind == Kind::kTone ? toneRing_.push(c) : ring_->push(c);
  (void)queued;  // room() came first
}

void AudioEngine::releaseAll() {
  sample_.releaseAll();
  loans_.collect();
}

void AudioEngine::apply(const Command& c) {
  // Voices attached after this step began are seen here: their first
  // message cannot be in the ring before them.
  if (!voicesRendered_ && c.kind != Kind::kTone && c.kind != Kind::kSample)
    voicesRendered_ = voicesLive_.load(std::memory_order_acquire);
  switch (c.kind) {
    case Kind::kVoice:
      if (voicesRendered_) voicesRendered_->apply(static_cast<uint32_t>(c.a));
      break;
    case Kind::kRelease:
      if (voicesRendered_) voicesRendered_->release();
      break;
    case Kind::kSysex:
      if (voicesRendered_) voicesRendered_->sysex(sysexBytes_.at(c.where), size_t(c.a));
      sysexBytes_.done(c.where, size_t(c.a));
      break;
    case Kind::kTone:
      tone_.schedule(c.frame, c.a, c.b);
      break;
    case Kind::kSample:
      sample_.start(c.sample, c.a, c.frame);
      break;
  }
}

void AudioEngine::renderStep() {
  if (!voicesRendered_) voicesRendered_ = voicesLive_.load(std::memory_order_acquire);
  // Tones schedule themselves by frame; everything else waits for its step.
  while (const Command* c = toneRing_.peek()) {
    apply(*c);
    toneRing_.pop();
  }
  while (const Command* c = ring_->peek()) {
    if (c->frame > stepPos_) break;
    apply(*c);
    ring_->pop();
  }
  std::fill(left_, left_ + kStep, 0.0f);
  std::fill(right_, right_ + kStep, 0.0f);
  if (voicesRendered_) voicesRendered_->render(left_, right_, kStep);
  tone_.render(left_, right_, kStep, stepPos_);
  sample_.render(left_, right_, kStep, stepPos_);
  float peak = 0;
  for (int i = 0; i < kStep; ++i) {
    peak = std::max(peak, std::max(std::fabs(left_[i]), std::fabs(right_[i])));
    stage_[2 * i] = limit(left_[i]);
    stage_[2 * i + 1] = limit(right_[i]);
  }
  stepPos_ += kStep;
  // The audible end goes out before the step, so a reader that takes the
  // step first never sees a newer step with an older audible end.
  if (peak >= kQuietLevel || (voicesRendered_ && voicesRendered_->sounding())) {
    audibleEnd_ = stepPos_;
    audibleShared_.store(audibleEnd_, std::memory_order_release);
  }
  stepShared_.store(stepPos_, std::memory_order_release);
}

void AudioEngine::renderAhead(int steps) {
  if (!voicesRendered_) voicesRendered_ = voicesLive_.load(std::memory_order_acquire);
  steps = std::clamp(steps, 1, VoiceSource::kMaxPassi);
  const size_t frames = size_t(steps) * kStep;
  if (ahead_.size() < 2 * frames) {
    ahead_.resize(2 * size_t(VoiceSource::kMaxPassi) * kStep);
    aheadAudible_.resize(size_t(VoiceSource::kMaxPassi));
    aheadLeft_.resize(size_t(VoiceSource::kMaxPassi) * kStep);
    aheadRight_.resize(size_t(VoiceSource::kMaxPassi) * kStep);
  }
  // The voices' messages first, each marked with the step it comes before;
  // they stay queued for the steps below, which take the other commands.
  size_t visti = 0;
  for (int k = 0; k < steps; ++k) {
    voicesRendered_->passo(k);
    const int64_t inizio = stepPos_ + int64_t(k) * kStep;
    for (const Command* c; (c = ring_->peekAt(visti)) && c->frame <= inizio; ++visti) {
      if (c->kind == Kind::kVoice)
        voicesRendered_->apply(static_cast<uint32_t>(c->a));
      else if (c->kind == Kind::kRelease)
        voicesRendered_->release();
      else if (c->kind == Kind::kSysex)
        voicesRendered_->sysex(sysexBytes_.at(c->where), size_t(c->a));
    }
  }
  std::fill(aheadLeft_.begin(), aheadLeft_.begin() + long(frames), 0.0f);
  std::fill(aheadRight_.begin(), aheadRight_.begin() + long(frames), 0.0f);
  voicesRendered_->renderPassi(aheadLeft_.data(), aheadRight_.data(), steps, aheadSuona_);
  int64_t audible = audibleEnd_;
  for (int k = 0; k < steps; ++k) {
    while (const Command* c = toneRing_.peek()) {
      apply(*c);
      toneRing_.pop();
    }
    while (const Command* c = ring_->peek()) {
      if (c->frame > stepPos_) break;
      if (c->kind == Kind::kSample)
        apply(*c);
      else if (c->kind == Kind::kSysex)
        sysexBytes_.done(c->where, size_t(c->a));
      ring_->pop();
    }
    std::copy_n(aheadLeft_.data() + k * kStep, kStep, left_);
    std::copy_n(aheadRight_.data() + k * kStep, kStep, right_);
    tone_.render(left_, right_, kStep, stepPos_);
    sample_.render(left_, right_, kStep, stepPos_);
    float peak = 0;
    float* stage = ahead_.data() + 2 * k * kStep;
    for (int i = 0; i < kStep; ++i) {
      peak = std::max(peak, std::max(std::fabs(left_[i]), std::fabs(right_[i])));
      stage[2 * i] = limit(left_[i]);
      stage[2 * i + 1] = limit(right_[i]);
    }
    stepPos_ += kStep;
    if (peak >= kQuietLevel || aheadSuona_[k]) {
      audible = stepPos_;
      audibleShared_.store(audible, std::memory_order_release);
    }
    aheadAudible_[size_t(k)] = audible;
    stepShared_.store(stepPos_, std::memory_order_release);
  }
  aheadSteps_ = steps;
  aheadNext_ = 0;
}

void AudioEngine::renderBlock(float* out, int frames) {
  while (frames > 0) {
    if (stageUsed_ == kStep) {
      if (aheadPending()) {
        std::copy_n(ahead_.data() + 2 * aheadNext_ * kStep, 2 * kStep, stage_);
        audibleEnd_ = aheadAudible_[size_t(aheadNext_++)];
      } else {
        renderStep();
      }
      stageUsed_ = 0;
    }
    int n = std::min(frames, kStep - stageUsed_);
    std::memcpy(out, stage_ + 2 * stageUsed_, sizeof(float) * 2 * n);
    stageUsed_ += n;
    out += 2 * n;
    frames -= n;
  }
}
