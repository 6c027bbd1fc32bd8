#pragma once
// The display bridge: the only way the song and the players show anything.
// Channels are 0 to 15. The window implements it; tests record it.
#include <cstdint>

class Interfaccia {
 public:
  virtual ~Interfaccia() = default;
  virtual void SendProgramChange(uint8_t canale, uint8_t programma) = 0;
  // sounded: 1 when the note reached the output, 0 when the channel is muted.
  virtual void SendNoteOn(uint8_t canale, uint8_t nota, uint8_t velocita, uint8_t suonata) = 0;
  virtual void SendNoteOff(uint8_t canale, uint8_t nota, uint8_t velocita) = 0;
  virtual void SendPitchBend(uint8_t canale, uint8_t primo, uint8_t secondo) = 0;
  // tempo in microseconds per quarter note; indice is the tempo-map entry.
  virtual void SendTempoChange(int32_t tempo, int indice) = 0;
  virtual void SendTesto(const char* testo) = 0;
  virtual void SendInfo(const char* testo) = 0;
  virtual void SendPanChange(uint8_t canale, uint8_t valore) = 0;
  virtual void SendVolChange(uint8_t canale, uint8_t valore) = 0;
  virtual void AggiornaSecondi() = 0;
};
