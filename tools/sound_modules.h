#pragma once
// fonivar-cli's sound side lives in two modules that only the commands using
// them load, so that dump, log and devices start without the audio stack:
//   fonivar-sound  play, render and the SoundFonts of devices (SDL2,
//                  FluidSynth, libsndfile, RtMidi, ALSA);
//   fonivar-ports  the ALSA sequencer's ports of devices (RtMidi, ALSA).
// The core and the commands are a shared library of their own,
// libfonivar-core.so, that the program loads first: fonivar-sound links it,
// so a process holds one copy of the core. fonivar-ports needs none of it.
// Each of the three has one C entry point returning its table; the table's
// firma must equal the program's, so that one of another build is refused.
#include <string>
#include <vector>

#include "platform/midi/fluid_synth_source.h"

// The build's version and the tables' layout; change the number with them
// (2: the core in its own library, the modules without a copy of it; 3: the
// synthesizer's options with its polyphony).
inline constexpr const char* kFirmaModuli = "fonivar " FONIVAR_VERSION " moduli 3";

struct ModuloSuono {
  const char* firma;
  // The subcommands, as in commands.h.
  int (*play)(int argc, char** argv);
  int (*render)(int argc, char** argv);
  // The SoundFonts the built-in synthesizer loads with options, the winning
  // one first; empty when none loads. Bad ones are reported on standard
  // error, each as one message box.
  std::vector<std::string> (*soundFonts)(const FluidSynthSource::Options& options);
};

struct ModuloPorte {
  const char* firma;
  // The writable sequencer ports by name, as the output list shows them.
  std::vector<std::string> (*porte)();
};

// The program's loader: the table that file's entry point returns, the file
// loaded for the rest of the run; nullptr, after a message on standard error,
// when the file is missing, does not load or is not of this build. Files are
// looked for in the program's own folder (a build tree), then in the
// installed library folder for them, found from the program's folder as bin/
// relates to it.
using CaricaOggetto = const void* (*)(const char* file, const char* entrata);

inline constexpr const char* kBibliotecaCore = "libfonivar-core.so";

struct BibliotecaCore {
  const char* firma;
  // fonivar-cli's main, which loads the modules with carica.
  int (*main)(int argc, char** argv, CaricaOggetto carica);
};

extern "C" {
const BibliotecaCore* fonivar_core_library();
const ModuloSuono* fonivar_sound_module();
const ModuloPorte* fonivar_ports_module();
}

// In the core library: the loader the modules are loaded with, set by main.
void usaCaricatore(CaricaOggetto carica);

// The module's table, the module loaded at the first call; nullptr, after a
// message on standard error, when it cannot be had.
const ModuloSuono* moduloSuono();
const ModuloPorte* moduloPorte();
