#pragma once
// The terminal of the console player in raw mode: keys come one by one,
// without echo or line editing; Ctrl-C and Ctrl-\ stay signals. The terminal
// is restored when the object goes, and also when the program dies of a
// crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), whose previous
// handlers then run as before.
#include <string>

class RawTerminal {
 public:
  // Raw mode on fd when it is a terminal; otherwise nothing changes.
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool attivo() const { return attivo_; }
  // The bytes typed so far, without waiting.
  std::string leggi();

  // Puts the terminal back as it was; safe inside a signal handler.
  static void ripristina();

 private:
  int fd_;
  bool attivo_ = false;
};
