#pragma once
// The keys of a performance on a terminal, each performed on the song as the
// window's matching button does.
#include "play/midisong_wave.h"
#include "tools/terminal_keys.h"

// The keys, as "play --help" lists them.
extern const char kAiutoTasti[];

class Riproduzione;

class TastiEsecuzione {
 public:
  // riproduzione: the playback song is loaded in, for Space (pause and
  // resume) and for the seeks while paused; null leaves Space unused.
  explicit TastiEsecuzione(MidiSongWave& song, Riproduzione* riproduzione = nullptr)
      : song_(song), riproduzione_(riproduzione) {}
  void premi(const Tasto& tasto);
  // "s" was pressed and a channel key is awaited.
  bool attesaSolo() const { return solo_; }
  // Space was pressed while paused: the performance is to go on. The front
  // end resumes it, outside the pump, and clears this.
  bool ripresaChiesta() const { return ripresa_; }
  void ripresaFatta() { ripresa_ = false; }
  MidiSongWave& canzone() { return song_; }

 private:
  // A seek of secondi (back when negative): while paused it moves the
  // position resumed from, never before the start.
  void salta(int secondi);

  MidiSongWave& song_;
  Riproduzione* riproduzione_;
  bool solo_ = false;
  bool ripresa_ = false;
};
