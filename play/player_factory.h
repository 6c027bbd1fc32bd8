#pragma once
// The one place where players are chosen: the output list's entry decides the
// class. Entry 0 is the PC speaker, entry k >= 1 the k-th MIDI output.
#include <cstdint>
#include <memory>

#include "play/midisong_wave.h"

// Builds the player that output entry devicio needs, on the services of
// macchina, loads path into it and hands it its output (ConsegnaOutput: the
// entry, or the tone generator tono for entry 0); errore as the song's
// constructor leaves it.
std::unique_ptr<MidiSongWave> creaPlayer(int devicio, const char* path, int8_t& errore, Interfaccia* schermo,
                                         const Platform& macchina, ToneGenerator* tono);
