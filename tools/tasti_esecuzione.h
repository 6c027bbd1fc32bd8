#pragma once
// The keys of a performance on a terminal, each performed on the song as the
// window's matching button does.
#include "play/midisong_wave.h"
#include "tools/terminal_keys.h"

// The keys, as "play --help" lists them.
extern const char kAiutoTasti[];

class TastiEsecuzione {
 public:
  explicit TastiEsecuzione(MidiSongWave& song) : song_(song) {}
  void premi(const Tasto& tasto);
  // "s" was pressed and a channel key is awaited.
  bool attesaSolo() const { return solo_; }
  MidiSongWave& canzone() { return song_; }

 private:
  MidiSongWave& song_;
  bool solo_ = false;
};
