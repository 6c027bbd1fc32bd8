#pragma once
// Opening a song and performing it as the window does, for the command-line
// tools.
#include <memory>

#include "play/midisong_wave.h"
#include "tools/options.h"

class ToneGenerator;

// Builds the player that output entry device needs (0 the PC speaker, k >= 1
// the k-th MIDI output) on the services of macchina and loads path into it;
// errore is nonzero when the loader reported an error. Without ask, the song
// is returned in any case, with its .suo samples only when it loaded without
// error. With ask, a damaged song is returned with its samples when the
// answer to "Vuoi provare a suonare lo stesso?" is Yes; null when it is No,
// or when the file did not open, which leaves nothing to play. erroreLista
// is set when the .suo list or one of its samples failed (the song then has
// no samples, and the command ends with 1); it is left as it was otherwise.
// A stop request (arrestoRichiesto) cuts the load short: the song comes back
// as far as it was read, without questions.
std::unique_ptr<MidiSongWave> caricaCanzone(const char* path, int device, int8_t& errore, Interfaccia* schermo,
                                            const Platform& macchina, bool ask, bool& erroreLista);

// As the window's Play: hands the output to the player (device entry, or the
// tone generator for entry 0), resets it and performs the song; then stops
// any sample. The result of Suona.
uint8_t suonaCanzone(MidiSongWave& song, int device, ToneGenerator* tono);

// The tempo, the transposition and the repetition that the options ask for.
void applicaOpzioni(MidiSongWave& song, const Opzioni& o);
