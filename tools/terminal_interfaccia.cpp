/*
 * Keeps one status line on the terminal and rewrites it in place whenever the tempo, the text or
 * the song changes. inRiga_ tells whether that line is on the screen; other output calls libera
 * first, then ridisegna, so that the two never share a row.
 */
#include "tools/terminal_interfaccia.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/terminal_text.h"

void TerminalInterfaccia::SendTempoChange(int32_t tempo, int) {
  // Microseconds per beat to beats per minute, fraction dropped: 500000 gives 120. Zero would
  // divide by zero.
  stato_.bpm = tempo == 0 ? 0 : 60000000 / tempo;
  ridisegna();
}

void TerminalInterfaccia::SendTesto(const char* testo) {
  if (testo[0] == '\0') return;
  stato_.testo = testo;
  ridisegna();
}

void TerminalInterfaccia::SendInfo(const char* testo) {
  libera();
  std::fprintf(out_, "%s\n", perTerminale(testo).c_str());
  ridisegna();
}

void TerminalInterfaccia::libera() {
  if (!inRiga_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  inRiga_ = false;
}

void TerminalInterfaccia::fissa() {
  if (!inRiga_) return;
  // Drawn once more so that the line left behind shows the last values.
  ridisegna();
  std::fputs("\n", out_);
  std::fflush(out_);
  inRiga_ = false;
}

void TerminalInterfaccia::mostra(MidiSongWave* song, const std::string& uscita) {
  // Must come before song_ is replaced: without a song ridisegna draws nothing.
  if (!song && inRiga_) {
    ridisegna();
    std::fputs("\n", out_);
    std::fflush(out_);
    inRiga_ = false;
  }
  song_ = song;
  if (!song) return;
  stato_.uscita = uscita;
  stato_.totale = static_cast<int>(song->TickToTempi(song->TickMassimo, song->NumTempi));
  ridisegna();
}

void TerminalInterfaccia::ridisegna() {
  if (!song_) return;
  // In the background the terminal is the shell's, and its prompt.
  const int fd = fileno(out_);
  // Output that is no terminal fails this test too, as tcgetpgrp then returns -1.
  if (tcgetpgrp(fd) != getpgrp()) return;
  stato_.inPausa = inPausa;
  stato_.secondi = fermoMs >= 0 && !song_->Suonando ? static_cast<int>(fermoMs / 1000) : song_->LeggiSecondi();
  std::memcpy(stato_.canali, song_->Canali, sizeof stato_.canali);
  stato_.attesaSolo = attesaSolo;
  winsize w = {};
  int colonne = ioctl(fd, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 ? w.ws_col : 80;
  // Erasing to the end of the row removes what a longer earlier line left.
  std::fprintf(out_, "\r%s\x1b[K", rigaStato(stato_, colonne).c_str());
  std::fflush(out_);
  inRiga_ = true;
}

int TerminalPresenter::show(const std::string& text, const std::string& caption) {
  riga_.libera();
  int r = inner_.show(text, caption);
  riga_.ridisegna();
  return r;
}

bool TerminalPresenter::ask(const std::string& text, const std::string& caption) {
  riga_.libera();
  bool r = inner_.ask(text, caption);
  riga_.ridisegna();
  return r;
}
