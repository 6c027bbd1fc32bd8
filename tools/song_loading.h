#pragma once
// Opening a song and performing it as the window does, for the command-line
// tools.
#include <memory>

#include "play/midisong_wave.h"

class ToneGenerator;

// Builds the player that output entry device needs (0 the PC speaker, k >= 1
// the k-th MIDI output) and loads path into it. When loading reported an
// error, asks whether to play all the same if ask is set (errore is then
// cleared on Yes); the .suo samples are loaded only for a song without error.
std::unique_ptr<MidiSongWave> caricaCanzone(const char* path, int device, int8_t& errore, Interfaccia* schermo,
                                            bool ask);

// As the window's Play: hands the output to the player (device entry, or the
// tone generator for entry 0), resets it and performs the song; then stops
// any sample. The result of Suona.
uint8_t suonaCanzone(MidiSongWave& song, int device, ToneGenerator* tono);
