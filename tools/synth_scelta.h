#pragma once
// The built-in synthesizer's set-up that the command line asks for.
#include "platform/midi/fluid_synth_source.h"
#include "tools/options.h"

// The --soundfont stack (FONIVAR_SOUNDFONT's without one, the default search
// without either), --no-effects, --gain and --polyphony.
FluidSynthSource::Options opzioniSynth(const Opzioni& o);
