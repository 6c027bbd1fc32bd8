#pragma once
// The terminal of the console player in raw mode: keys come one by one,
// without echo or line editing; Ctrl-C and Ctrl-\ stay signals. The terminal
// is restored when the object goes, and also when the program dies of a
// crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), whose previous
// handlers then run as before.
//
// Job control: Ctrl-Z (SIGTSTP) is caught, for the owner to ask
// (sospensioneChiesta) and to stop the program with sospendi(); continued in
// the foreground, the terminal is raw again. Raw mode is on only while the
// program is in the terminal's foreground: in the background the terminal is
// left to the shell and no key is read.
#include <string>

class RawTerminal {
 public:
  // Raw mode on fd when it is a terminal; otherwise nothing changes.
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // fd is a terminal, and this object looks after it.
  bool attivo() const { return attivo_; }
  // The bytes typed so far, without waiting. After a resume from a stop that
  // was not sospendi()'s (SIGSTOP), and once back in the foreground, raw mode
  // is set again first.
  std::string leggi();

  // Ctrl-Z came since the last call. Served by sospendi(); one left
  // unserved stops the program when the object goes.
  bool sospensioneChiesta();
  // Puts the terminal back as it was and stops the program as Ctrl-Z does;
  // returns once the program is continued, with raw mode on again when it is
  // in the foreground.
  void sospendi();

  // Puts the terminal back as it was; safe inside a signal handler.
  static void ripristina();

 private:
  int fd_;
  bool attivo_ = false;
};
