/*
 * Builds the synthesizer when it is first opened, attaches it to the audio engine and passes
 * messages to the engine while open. Closing releases the voices but keeps the synthesizer, so a
 * later open only sets the flag again.
 */
#include "platform/midi/builtin_synth.h"

#include <new>

#include "platform/audio/audio_engine.h"
#include "platform/midi/fluid_synth_source.h"

BuiltinSynth::BuiltinSynth(AudioEngine& engine) : engine_(engine) {
  options_.search = FluidSynthSource::defaultSoundFonts();
}

BuiltinSynth::~BuiltinSynth() = default;

void BuiltinSynth::setOptions(FluidSynthSource::Options options) {
  if (options.stack.empty() && options.search.empty()) options.search = FluidSynthSource::defaultSoundFonts();
  // Read only when open() builds the voices; once they exist, new options have no effect.
  options_ = std::move(options);
}

MidiOutputs::OpenResult BuiltinSynth::open() {
  if (open_) return MidiOutputs::kAllocated;
  if (!voices_) {
    bool riferito = false;
    std::unique_ptr<FluidSynthSource> voices;
    try {
      voices = FluidSynthSource::create(AudioEngine::kRate, options_, &riferito);
    } catch (const std::bad_alloc&) {
      return MidiOutputs::kNoMemory;
    }
    // Bad SoundFonts have been reported by name: that says it all.
    if (!voices) return riferito ? MidiOutputs::kRiferito : MidiOutputs::kNoMemory;
    if (!engine_.attachVoices(voices.get())) return MidiOutputs::kNoMemory;
    // Kept only after the engine has accepted them: on a refusal the local pointer destroys the
    // voices, and the next open builds them afresh.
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
  // The flag guards the release, so a repeated close sends the engine nothing.
  if (open_) engine_.voiceRelease();
  open_ = false;
}

std::string BuiltinSynth::soundFont() const { return voices_ ? voices_->soundFont() : std::string(); }

std::vector<std::string> BuiltinSynth::soundFonts() const {
  return voices_ ? voices_->soundFonts() : std::vector<std::string>();
}
