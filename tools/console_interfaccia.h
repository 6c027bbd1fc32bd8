#pragma once
// The display bridge of the command-line tools, one line per report (the
// terminal's status line is TerminalInterfaccia).
#include <cstdio>
#include <functional>

#include "platform/interfaccia.h"

class ConsoleInterfaccia : public Interfaccia {
 public:
  enum class Mostra {
    kInfo,        // only the information line, as "info TEXT" lines
    kEsecuzione,  // information line, texts, tempo and elapsed time
  };

  ConsoleInterfaccia(std::FILE* out, Mostra mostra);

  void SendProgramChange(uint8_t, uint8_t) override {}
  void SendNoteOn(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void SendNoteOff(uint8_t, uint8_t, uint8_t) override {}
  void SendPitchBend(uint8_t, uint8_t, uint8_t) override {}
  void SendTempoChange(int32_t tempo, int indice) override;
  void SendTesto(const char* testo) override;
  void SendInfo(const char* testo) override;
  void SendPanChange(uint8_t, uint8_t) override {}
  void SendVolChange(uint8_t, uint8_t) override {}
  void AggiornaSecondi() override;

  // Elapsed whole seconds, read by AggiornaSecondi; unset shows nothing.
  std::function<int()> secondi;

 private:
  void riga(const char* testo);

  std::FILE* out_;
  Mostra mostra_;
};
