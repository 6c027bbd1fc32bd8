#pragma once
// Command-line options shared by the performing subcommands.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/script.h"

class Riproduzione;

struct Opzioni {
  std::vector<std::string> posizionali;
  int device = -1;  // -1: the subcommand's default
  std::vector<Comando> script;
  int tempo = 100;  // --tempo: percent of the song's tempo
  int transpose = 0;  // --transpose: semitones
  bool loop = false;  // --loop
  std::vector<std::string> soundFonts;  // --soundfont, in the order given
  bool effects = true;  // off with --no-effects
  float gain = -1.0f;  // --gain (0 to 10); negative: the synthesizer's own
  int polyphony = 0;  // --polyphony (16 to 65535); 0: the synthesizer's own
  uint32_t inizioMs = 0;  // --start: song milliseconds the performance starts at
};

// Reads "--device K", "--script S", "--tempo PERCENT" (25 to 400),
// "--transpose N" (-24 to 24), "--loop", "--soundfont FILE" (repeatable),
// "--no-effects", "--gain G" (0 to 10), "--polyphony N" (16 to 65535) and
// "--start TIME" (seconds, or M:SS; fractions of a second to the
// millisecond) among positional arguments; false after printing the reason on standard
// error, which names the option: an option whose value is missing or empty
// is refused so. allowScript: whether --script is accepted.
bool leggiOpzioni(int argc, char** argv, bool allowScript, Opzioni& o);

// --loop without a stop in the script: a performance on the simulated clock
// that would never end.
bool ripeteSenzaFine(const Opzioni& o);

// The tempo, the transposition and the repetition that the options ask for,
// for every song the playback loads.
void applicaOpzioni(Riproduzione& riproduzione, const Opzioni& o);

// TIME of --start as song milliseconds: "75", "75.5", "1:15" or "1:15.5"
// (seconds below 60 after a colon); false for anything else, or a time
// beyond 2^31 ms.
bool leggiInizio(const char* testo, uint32_t& ms);
