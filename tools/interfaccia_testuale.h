#pragma once
// A display bridge for text: the tools show the tempo, the song's texts, the
// information line and the time; the channel reports have nowhere to go.
#include "platform/interfaccia.h"

class InterfacciaTestuale : public Interfaccia {
 public:
  void SendProgramChange(uint8_t, uint8_t) override {}
  void SendNoteOn(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void SendNoteOff(uint8_t, uint8_t, uint8_t) override {}
  void SendPitchBend(uint8_t, uint8_t, uint8_t) override {}
  void SendPanChange(uint8_t, uint8_t) override {}
  void SendVolChange(uint8_t, uint8_t) override {}
};
