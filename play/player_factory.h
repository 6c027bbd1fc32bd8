#pragma once
// The one place where players are chosen: the output list's entry decides the
// class. Entry 0 is the PC speaker, entry k >= 1 the k-th MIDI output.
#include <cstdint>
#include <memory>

#include "play/midisong_wave.h"

class ToneGenerator;

// Builds the player that output entry devicio needs, on the services of
// macchina, and loads path into it; errore as the song's constructor leaves
// it.
std::unique_ptr<MidiSongWave> creaPlayer(int devicio, const char* path, int8_t& errore, Interfaccia* schermo,
                                         const Platform& macchina);

// Hands the output to the player before a performance: the tone generator to
// a speaker player, the entry number to a MIDI device player.
void consegnaOutput(MidiSongWave& song, int devicio, ToneGenerator* tono);
