#include "platform/machine/raw_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace {
const int kCrash[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const size_t kCrashN = sizeof kCrash / sizeof kCrash[0];

// What the handlers need, set before they are installed.
termios salvato;
int fdSalvato = -1;
std::atomic<bool> daRipristinare{false};
struct sigaction precedenti[kCrashN];

extern "C" void onCrash(int signal) {
  RawTerminal::ripristina();
  for (size_t i = 0; i < kCrashN; ++i)
    if (kCrash[i] == signal) sigaction(signal, &precedenti[i], nullptr);
  // Delivered again once this handler returns, to the previous handler.
  raise(signal);
}
}  // namespace

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (isatty(fd) == 0 || tcgetattr(fd, &salvato) != 0) return;
  termios raw = salvato;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  fdSalvato = fd;
  daRipristinare.store(true);
  struct sigaction sa = {};
  sa.sa_handler = &onCrash;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < kCrashN; ++i) sigaction(kCrash[i], &sa, &precedenti[i]);
  attivo_ = tcsetattr(fd, TCSANOW, &raw) == 0;
}

RawTerminal::~RawTerminal() {
  if (fdSalvato != fd_ || !daRipristinare.load()) return;
  ripristina();
  for (size_t i = 0; i < kCrashN; ++i) sigaction(kCrash[i], &precedenti[i], nullptr);
  fdSalvato = -1;
}

std::string RawTerminal::leggi() {
  std::string bytes;
  if (!attivo_) return bytes;
  char buffer[64];
  ssize_t n;
  while ((n = read(fd_, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

void RawTerminal::ripristina() {
  if (daRipristinare.exchange(false)) tcsetattr(fdSalvato, TCSANOW, &salvato);
}
