#include "platform/audio/render_audio_engine.h"

#include <algorithm>

namespace {
int64_t frameOfUs(uint64_t us) { return static_cast<int64_t>(us * AudioEngine::kRate / 1000000); }
uint64_t usOfFrame(int64_t frame) {
  return (static_cast<uint64_t>(frame) * 1000000 + AudioEngine::kRate - 1) / AudioEngine::kRate;
}
}  // namespace

RenderAudioEngine::RenderAudioEngine(SimTime& time, const std::string& path, int blockFrames)
    : time_(time),
      writer_(path, kRate, 2),
      blockFrames_(std::max(1, blockFrames)),
      block_(size_t(2) * blockFrames_) {}

RenderAudioEngine::~RenderAudioEngine() {
  (void)finish(0);
  releaseAll();
}

int64_t RenderAudioEngine::writeFrame() {
  lastWrite_ = std::max(lastWrite_, frameOfUs(time_.nowUs()));
  return lastWrite_;
}

void RenderAudioEngine::waitForFrame(int64_t frame) {
  if (frame <= 0) return;
  uint64_t us = usOfFrame(frame);
  if (us > time_.nowUs()) time_.setNowUs(us);
  catchUp(frame);
}

void RenderAudioEngine::beforeQueue(const Command& c) {
  if (c.kind != Kind::kTone) catchUp(c.frame);
}

void RenderAudioEngine::catchUp(int64_t frame) {
  if (finished_) return;
  // Rendering stops at the end of a recent tone, so that the next one, sent
  // after a short pump, can still follow it without a gap.
  int64_t toneEnd = lastToneEnd();
  if (toneEnd < frame && toneEnd >= frame - kChainSlackFrames) frame = toneEnd;
  while (emitted_ + blockFrames_ <= frame) pullBlock();
}

void RenderAudioEngine::pullBlock() {
  renderBlock(block_.data(), blockFrames_);
  int64_t frames = std::min<int64_t>(blockFrames_, fadeEnd_ - emitted_);
  for (int64_t i = std::max<int64_t>(0, fadeStart_ - emitted_); i < frames; ++i) {
    float gain = float(fadeEnd_ - emitted_ - i) / float(fadeEnd_ - fadeStart_);
    block_[size_t(2 * i)] *= gain;
    block_[size_t(2 * i + 1)] *= gain;
  }
  if (!finished_ && frames > 0) writer_.write(block_.data(), frames);
  emitted_ += blockFrames_;
}

bool RenderAudioEngine::finish(uint32_t maxTailMs) {
  if (finished_) return result_;
  int64_t end = std::max(writeFrame(), sentEnd());
  while (emitted_ < end) pullBlock();
  int64_t last = end + int64_t(maxTailMs) * kRate / 1000;
  if (last > end) {
    fadeEnd_ = last;
    fadeStart_ = std::max(end, last - int64_t(kFadeMs) * kRate / 1000);
  }
  while (emitted_ < last && emitted_ - audibleEnd() < kQuietFrames) pullBlock();
  finished_ = true;
  result_ = writer_.close();
  return result_;
}
