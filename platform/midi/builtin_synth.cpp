#include "platform/midi/builtin_synth.h"

#include "platform/audio/audio_engine.h"
#include "platform/midi/fluid_synth_source.h"

BuiltinSynth::BuiltinSynth(AudioEngine& engine)
    : engine_(engine), soundFonts_(FluidSynthSource::defaultSoundFonts()) {}

BuiltinSynth::~BuiltinSynth() = default;

void BuiltinSynth::setOptions(std::vector<std::string> soundFonts, bool effects) {
  soundFonts_ = std::move(soundFonts);
  effects_ = effects;
}

MidiOutputs::OpenResult BuiltinSynth::open() {
  if (open_) return MidiOutputs::kAllocated;
  if (!voices_) {
    std::unique_ptr<FluidSynthSource> voices = FluidSynthSource::create(AudioEngine::kRate, soundFonts_, effects_);
    if (!voices || !engine_.attachVoices(voices.get())) return MidiOutputs::kNoMemory;
    voices_ = std::move(voices);
  }
  open_ = true;
  return MidiOutputs::kOk;
}

void BuiltinSynth::shortMsg(uint32_t message) {
  if (open_) engine_.voiceMessage(message);
}

void BuiltinSynth::longMsg(const uint8_t* message, size_t size) {
  if (open_) engine_.voiceSysex(message, size);
}

void BuiltinSynth::close() {
  if (open_) engine_.voiceRelease();
  open_ = false;
}

std::string BuiltinSynth::soundFont() const { return voices_ ? voices_->soundFont() : std::string(); }
