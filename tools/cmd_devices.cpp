// fonivar-cli devices [--soundfonts] [--soundfont FILE]...: the output list
// as the window shows it. With --soundfonts, a --soundfont or
// FONIVAR_SOUNDFONT, the synthesizer's line is followed by one line per
// SoundFont it loads, "  SoundFont: PATH", the winning one first.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/midi/system_midi_outputs.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/sound_modules.h"
#include "tools/synth_scelta.h"
#include "tools/uscita.h"

int cmdDevices(int argc, char** argv) {
  bool mostraSoundFont = false;
  std::vector<char*> resto;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--soundfonts") == 0)
      mostraSoundFont = true;
    else
      resto.push_back(argv[i]);
  }
  Opzioni o;
  if (!leggiOpzioni(static_cast<int>(resto.size()), resto.data(), false, o) || !o.posizionali.empty()) {
    std::fprintf(stderr, "usage: fonivar-cli devices [--soundfonts] [--soundfont FILE]...\n");
    return 2;
  }
  FluidSynthSource::Options scelta = opzioniSynth(o);
  mostraSoundFont = mostraSoundFont || !scelta.stack.empty();
  // Listing needs no audio: the synthesizer is only named, not built. Only
  // its SoundFonts need the sound module, and the sequencer's ports, when
  // there is a sequencer, the ports module.
  const ModuloSuono* suono = mostraSoundFont ? moduloSuono() : nullptr;
  if (mostraSoundFont && !suono) return 1;
  std::vector<std::string> porte;
  if (access(kAlsaSequencer, R_OK | W_OK) == 0) {
    const ModuloPorte* m = moduloPorte();
    if (!m) return 1;
    porte = m->porte();
  }
  std::printf("PC Speaker\n");
  std::printf("%s\n", SystemMidiOutputs::kSynthName);
  if (suono) {
    std::fflush(stdout);  // a bad SoundFont's report comes after the line it belongs to
    std::vector<std::string> caricate = suono->soundFonts(scelta);
    if (caricate.empty()) std::printf("  SoundFont: (none)\n");
    for (const std::string& sf : caricate) std::printf("  SoundFont: %s\n", sf.c_str());
  }
  for (const std::string& porta : porte) std::printf("%s\n", porta.c_str());
  return esitoUscita(0);
}
