/*
 * Builds the one-line status of a performance from a snapshot of its state, left to right: times,
 * bar, tempo, output name, then the parts that apply at the moment. The whole line is assembled
 * first and cut once at the end, so on a narrow terminal the rightmost parts, such as the song
 * text, go first. Nothing is kept between calls.
 */
#include "tools/terminal_status.h"

#include <cstdio>

#include "platform/terminal_text.h"
#include "song/song_text.h"

namespace {
const int kBarra = 20;

std::string tempo(int s) {
  if (s < 0) s = 0;
  char t[24];
  std::snprintf(t, sizeof t, "%d:%02d", s / 60, s % 60);
  return t;
}

// Whether code point cp takes two columns (the East Asian wide ranges and
// the pictographs).
bool largo(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x1F900 && cp <= 0x1F9FF) ||
         (cp >= 0x20000 && cp <= 0x3FFFD);
}

// The longest start of valid UTF-8 text that fits in n columns.
std::string primi(const std::string& s, int n) {
  size_t i = 0;
  int colonne = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and the mask then keeps its payload bits: 0x1F for two
    // bytes, 0x0F for three, 0x07 for four. This relies on valid UTF-8 input.
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    uint32_t cp = len == 1 ? c : (c & (0xFF >> (len + 1)));
    for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const int w = largo(cp) ? 2 : 1;
    // A wide character that would straddle the limit is left out whole: with n = 2, one narrow and
    // one wide character give one column. An n of 0 or less gives an empty string.
    if (colonne + w > n) break;
    colonne += w;
    i += len;
  }
  return s.substr(0, i);
}
}  // namespace

std::string rigaStato(const StatoEsecuzione& stato, int colonne) {
  std::string riga = tempo(stato.secondi) + "/" + tempo(stato.totale) + " [";
  // Integer division rounds down: 62 s of 225 s is 1240 / 225, so 5 marks. A total of 0 leaves the
  // bar empty instead of dividing by it.
  int pieni = stato.totale > 0 ? stato.secondi * kBarra / stato.totale : 0;
  // Both counts become size_t below, where a negative one would turn into a huge length.
  pieni = pieni < 0 ? 0 : (pieni > kBarra ? kBarra : pieni);
  riga += std::string(static_cast<size_t>(pieni), '#') + std::string(static_cast<size_t>(kBarra - pieni), '-') + "]";
  if (stato.bpm > 0) riga += " " + std::to_string(stato.bpm) + " bpm";
  riga += " | " + perTerminale(testoInUtf8(stato.uscita));
  if (stato.inPausa) riga += " | paused";
  std::string muti;
  for (int c = 0; c < 16; ++c)
    if (stato.canali[c] == 0) muti += " " + std::to_string(c + 1);
  if (!muti.empty()) riga += " | muted" + muti;
  if (stato.attesaSolo) riga += " | solo: channel?";
  if (!stato.testo.empty()) {
    std::string testo = testoInUtf8(stato.testo);
    // Done before perTerminale so that these three become blanks and not visible control
    // characters.
    for (char& c : testo)
      if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    riga += " | " + perTerminale(testo);
  }
  return primi(riga, colonne - 1);
}
