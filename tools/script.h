#pragma once
// Scripts of commands given during a performance on the simulated clock, as
// the window's buttons would give them: "5000 fw 10; 9000 bw 30; 12000 mute 3;
// 13000 unmute 3; 15000 solo 5; 20000 stop". Times are simulated ms;
// channels 1 to 16.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_time.h"
#include "play/midisong_wave.h"

struct Comando {
  enum Tipo { kFw, kBw, kMute, kUnmute, kSolo, kAllOn, kAllOff, kStop };
  uint32_t ms;
  Tipo tipo;
  int valore;  // seconds or channel
};

// Parses a script; false (with the reason in errore) when it is malformed.
bool leggiScript(const std::string& testo, std::vector<Comando>& comandi, std::string& errore);
// Performs one command on song.
void esegui(const Comando& c, MidiSongWave& song);
// Schedules every command on time.
void programma(const std::vector<Comando>& comandi, SimTime& time, MidiSongWave& song);
