#include "platform/machine/real_platform.h"

RealPlatform::RealPlatform(const RealtimeAudioEngine::Options& audio)
    : audio_(audio), midi_(&audio_), tone_(audio_), samples_(audio_) {}

// Members go in reverse order: the outputs before the engine they feed.
RealPlatform::~RealPlatform() = default;

Platform RealPlatform::platform() {
  Platform p;
  p.clock = &clock_;
  p.pump = &pump_;
  p.midi = &midi_;
  p.tone = &tone_;
  p.samples = &samples_;
  return p;
}
