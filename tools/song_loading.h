#pragma once
// Loading a song as the program does, for the command-line tools.
#include <memory>

#include "song/midisong.h"

// Loads path with the classes the window uses; errore as MidiSong's.
std::unique_ptr<MidiSong> caricaCanzone(const char* path, int8_t& errore, Interfaccia* schermo);
