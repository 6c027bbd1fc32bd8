/*
 * Writes reports as single lines to one stream, each flushed at once. The mode fixed at
 * construction filters them: information passes in both modes, while tempo, texts and time need
 * kEsecuzione. Time also needs the secondi callback set.
 */
#include "tools/console_interfaccia.h"

#include <string>

#include "platform/terminal_text.h"
#include "tools/uscita.h"

ConsoleInterfaccia::ConsoleInterfaccia(std::FILE* out, Mostra mostra)
    : out_(out), mostra_(mostra) {}

void ConsoleInterfaccia::riga(const char* testo) {
  std::fprintf(out_, "%s\n", testo);
  std::fflush(out_);
  if (out_ == stdout) (void)uscitaFallita();  // notes why, while errno says it
}

void ConsoleInterfaccia::SendTempoChange(int32_t tempo, int indice) {
  if (mostra_ != Mostra::kEsecuzione) return;
  // 60000000 microseconds make a minute, so a tempo of 500000 gives 120; zero is shown as 0 to
  // avoid dividing by it.
  int32_t bpm = tempo == 0 ? 0 : 60000000 / tempo;
  riga(("tempo " + std::to_string(indice) + ") " + std::to_string(bpm)).c_str());
}

void ConsoleInterfaccia::SendTesto(const char* testo) {
  if (mostra_ != Mostra::kEsecuzione || testo[0] == '\0') return;
  riga(("text " + perTerminale(testo)).c_str());
}

void ConsoleInterfaccia::SendInfo(const char* testo) {
  riga((std::string(mostra_ == Mostra::kInfo ? "info " : "") + perTerminale(testo)).c_str());
}

void ConsoleInterfaccia::AggiornaSecondi() {
  if (mostra_ != Mostra::kEsecuzione || !secondi) return;
  int s = secondi();
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  riga((std::string("time ") + text).c_str());
}
