#pragma once
// Keys typed on a terminal in raw mode, from the bytes it sends.
#include <cstdint>
#include <string>
#include <vector>

struct Tasto {
  enum Tipo { kCarattere, kSinistra, kDestra, kSu, kGiu, kPaginaSu, kPaginaGiu, kEsc };
  Tipo tipo;
  std::string carattere;  // kCarattere: one character, in UTF-8
  bool operator==(const Tasto& o) const { return tipo == o.tipo && carattere == o.carattere; }
};

// Turns bytes into keys: the cursor keys and Page Up/Down in their CSI and
// SS3 forms, Escape, and characters. Sequences it does not know are dropped
// whole. An Escape is told from the start of a sequence by what follows it:
// a lone Escape becomes the key once kAttesaEscMs have passed with nothing
// after it.
class LettoreTasti {
 public:
  static constexpr uint32_t kAttesaEscMs = 50;

  // The keys completed by bytes (possibly none) read at nowMs.
  std::vector<Tasto> leggi(const std::string& bytes, uint32_t nowMs);

 private:
  std::string attesa_;  // an unfinished sequence or character
  uint32_t da_ = 0;     // when attesa_ began
};
