#include "platform/machine/render_platform.h"

RenderPlatform::RenderPlatform(const std::string& path, int blockFrames)
    : audio_(time_, path, blockFrames), midi_(&audio_, std::string()), tone_(audio_), samples_(audio_) {}

// The file is finished (without a tail) first: the built-in synthesizer,
// which goes with the outputs, is rendered until then.
RenderPlatform::~RenderPlatform() { (void)audio_.finish(0); }

Platform RenderPlatform::platform() {
  Platform p;
  p.clock = &time_;
  p.pump = &time_;
  p.midi = &midi_;
  p.tone = &tone_;
  p.samples = &samples_;
  return p;
}
