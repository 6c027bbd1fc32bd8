// The fonivar-sound module's entry: play, render and the SoundFonts of
// devices, on the real and the render platform.
#include "tools/commands.h"
#include "tools/sound_modules.h"

namespace {
std::vector<std::string> soundFontCaricate(const FluidSynthSource::Options& options) {
  std::unique_ptr<FluidSynthSource> synth = FluidSynthSource::create(44100, options);
  return synth ? synth->soundFonts() : std::vector<std::string>();
}

const ModuloSuono kModulo{kFirmaModuli, cmdPlay, cmdRender, soundFontCaricate};
}  // namespace

extern "C" const ModuloSuono* fonivar_sound_module() { return &kModulo; }
