#pragma once
// The display bridge of the command-line tools, one line per report (the
// terminal's status line is TerminalInterfaccia).
#include <cstdio>
#include <functional>

#include "tools/interfaccia_testuale.h"

class ConsoleInterfaccia : public InterfacciaTestuale {
 public:
  enum class Mostra {
    kInfo,        // only the information line, as "info TEXT" lines
    kEsecuzione,  // information line, texts, tempo and elapsed time
  };

  ConsoleInterfaccia(std::FILE* out, Mostra mostra);

  void SendTempoChange(int32_t tempo, int indice) override;
  void SendTesto(const char* testo) override;
  void SendInfo(const char* testo) override;
  void AggiornaSecondi() override;

  // Elapsed whole seconds, read by AggiornaSecondi; unset shows nothing.
  std::function<int()> secondi;

 private:
  void riga(const char* testo);

  std::FILE* out_;
  Mostra mostra_;
};
