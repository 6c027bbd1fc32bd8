// fonivar-cli devices [--soundfonts] [--soundfont FILE]...: the output list
// as the window shows it. With --soundfonts, a --soundfont or
// FONIVAR_SOUNDFONT, the synthesizer's line is followed by one line per
// SoundFont it loads, "  SoundFont: PATH", the winning one first.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/errore.h"
#include "platform/midi/fluid_synth_source.h"
#include "platform/midi/soundfont_search.h"
#include "platform/midi/system_midi_outputs.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/synth_scelta.h"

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
  // Listing needs no audio: the synthesizer is only named, not built.
  SystemMidiOutputs outputs(nullptr);
  std::printf("PC Speaker\n");
  for (unsigned i = 0; i < outputs.count(); ++i) {
    std::printf("%s\n", outputs.name(i).c_str());
    if (i != 0 || !mostraSoundFont) continue;
    std::fflush(stdout);  // a bad SoundFont's report comes after the line it belongs to
    ConsolePresenter presenter;
    PresenterInUso inUso(presenter);
    std::unique_ptr<FluidSynthSource> synth = FluidSynthSource::create(44100, scelta);
    if (!synth) std::printf("  SoundFont: (none)\n");
    for (const std::string& sf : synth ? synth->soundFonts() : std::vector<std::string>())
      std::printf("  SoundFont: %s\n", sf.c_str());
  }
  return 0;
}
