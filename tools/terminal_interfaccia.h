#pragma once
// The display bridge of "play" on a terminal: one status line rewritten in
// place; information lines go above it, and the lines above are never
// touched.
#include <cstdio>

#include "platform/errore.h"
#include "tools/interfaccia_testuale.h"
#include "tools/terminal_status.h"
#include "play/midisong_wave.h"

class TerminalInterfaccia : public InterfacciaTestuale {
 public:
  explicit TerminalInterfaccia(std::FILE* out) : out_(out) {}

  void SendTempoChange(int32_t tempo, int indice) override;
  void SendTesto(const char* testo) override;
  void SendInfo(const char* testo) override;
  void AggiornaSecondi() override { ridisegna(); }

  // From now on the line shows song's performance on the output named
  // uscita; null takes it away, ending the line.
  void mostra(MidiSongWave* song, const std::string& uscita);
  // Rewrites the status line with the song's elapsed time and channels;
  // nothing while the program is in the terminal's background.
  void ridisegna();
  // Clears the status line so that a line written next stands on its own;
  // the next ridisegna() brings the status line back below it.
  void libera();
  // Ends the status line as it stands, drawn afresh, so that what others
  // write next (the shell, at Ctrl-Z) goes below it; the next ridisegna()
  // draws it again on a line of its own.
  void fissa();
  // Whether "s" awaits a channel, shown on the line.
  bool attesaSolo = false;
  // The song milliseconds shown while the song does not perform (before a
  // start past 0, while paused); negative: the song's own time.
  int64_t fermoMs = -1;
  // Shown as "paused".
  bool inPausa = false;

 private:
  std::FILE* out_;
  MidiSongWave* song_ = nullptr;
  StatoEsecuzione stato_;
  bool inRiga_ = false;  // the status line is on the terminal's last line
};

// Message boxes on a terminal with a status line: each goes above the line.
class TerminalPresenter : public MessagePresenter {
 public:
  TerminalPresenter(MessagePresenter& inner, TerminalInterfaccia& riga) : inner_(inner), riga_(riga) {}
  int show(const std::string& text, const std::string& caption) override;
  bool ask(const std::string& text, const std::string& caption) override;

 private:
  MessagePresenter& inner_;
  TerminalInterfaccia& riga_;
};
