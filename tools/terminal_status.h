#pragma once
// The one status line of a performance on a terminal.
#include <cstdint>
#include <string>

struct StatoEsecuzione {
  int secondi = 0;          // elapsed
  int totale = 0;           // the song's duration
  int32_t bpm = 0;          // 0 until the first tempo
  std::string uscita;       // the output's name
  uint8_t canali[16] = {};  // 1 = the channel sounds
  std::string testo;        // the newest song text, as read from the file
  bool attesaSolo = false;  // "s" was pressed: a channel key follows
  bool inPausa = false;     // paused at secondi
};

// The line for stato, at most colonne - 1 characters so that it never wraps:
// "1:02/3:45 [#####-----] 120 bpm | PC Speaker | paused | muted 3 11 | text",
// "paused" only while paused. The
// text is decoded as UTF-8 or Windows-1252, with blanks for line breaks and
// tabs and every control character made visible.
std::string rigaStato(const StatoEsecuzione& stato, int colonne);
