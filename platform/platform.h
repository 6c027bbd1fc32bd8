#pragma once
// The services of the machine that the core uses, set once by the program
// (or by a test). Pointers are not owned.
#include "platform/clock.h"
#include "platform/midi_outputs.h"
#include "platform/pump.h"
#include "platform/sample_player.h"
#include "platform/tone_generator.h"

struct Platform {
  Clock* clock = nullptr;
  Pump* pump = nullptr;
  MidiOutputs* midi = nullptr;
  ToneGenerator* tone = nullptr;
  SamplePlayer* samples = nullptr;
};

// The services in use. Every pointer is set by the program before a song plays.
Platform& piattaforma();
// Installs services; returns the previous set.
Platform setPlatform(const Platform& p);
