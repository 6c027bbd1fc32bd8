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
  catchUp(frame, true);
}

void RenderAudioEngine::beforeQueue(const Command& c) {
  if (c.kind != Kind::kTone) catchUp(c.frame, false);
}

bool RenderAudioEngine::inPassi() const { return blockFrames_ == kStep && voicesAhead(); }

void RenderAudioEngine::catchUp(int64_t frame, bool subito) {
  if (finished_) return;
  // Rendering stops at the end of a recent tone, so that the next one, sent
  // after a short pump, can still follow it without a gap.
  int64_t toneEnd = lastToneEnd();
  if (toneEnd < frame && toneEnd >= frame - kChainSlackFrames) frame = toneEnd;
  int64_t blocks = frame < emitted_ ? 0 : (frame - emitted_) / blockFrames_;
  // Voices that render many steps at once wait until there are that many.
  if (!subito && inPassi() && blocks < VoiceSource::kMaxPassi) return;
  avanti(blocks);
}

void RenderAudioEngine::avanti(int64_t blocks) {
  for (; blocks > 0; --blocks) {
    if (inPassi() && !aheadPending()) renderAhead(int(std::min<int64_t>(blocks, VoiceSource::kMaxPassi)));
    pullBlock();
  }
}

bool RenderAudioEngine::ringFull() {
  if (!inPassi()) {
    pullBlock();
    return true;
  }
  // Everything before the current time is queued: it goes at once.
  int64_t frame = writeFrame();
  avanti(std::max<int64_t>(1, frame < emitted_ ? 0 : (frame - emitted_) / blockFrames_));
  return true;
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
  if (emitted_ < end) avanti((end - emitted_ + blockFrames_ - 1) / blockFrames_);
  int64_t last = end + int64_t(maxTailMs) * kRate / 1000;
  if (last > end) {
    fadeEnd_ = last;
    fadeStart_ = std::max(end, last - int64_t(kFadeMs) * kRate / 1000);
  }
  // Steps of voices rendered at once past the file's end are not written.
  while (emitted_ < last && emitted_ - audibleEnd() < kQuietFrames) {
    if (inPassi() && !aheadPending()) renderAhead(int(kQuietFrames / kStep));
    pullBlock();
  }
  finished_ = true;
  result_ = writer_.close();
  return result_;
}
