#include "platform/machine/raw_terminal.h"

#include <poll.h>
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
std::atomic<bool> daRipristinare{false};  // raw mode is on, salvato to be put back
struct sigaction precedenti[kCrashN];
// Job control: SIGTSTP (Ctrl-Z) asks for a stop, SIGCONT tells of a resume.
std::atomic<bool> sospensione{false};
std::atomic<bool> ripresa{false};
struct sigaction precedenteTstp, precedenteCont;

extern "C" void onCrash(int signal) {
  RawTerminal::ripristina();
  for (size_t i = 0; i < kCrashN; ++i)
    if (kCrash[i] == signal) sigaction(signal, &precedenti[i], nullptr);
  // Delivered again once this handler returns, to the previous handler.
  raise(signal);
}

extern "C" void onTstp(int) { sospensione.store(true); }
extern "C" void onCont(int) { ripresa.store(true); }

// Raw mode when the program is in the terminal's foreground; the terminal's
// state is saved first, unless raw mode is on already. In the background the
// terminal is the shell's: left alone (setting it would stop the program),
// and nothing of it is to be put back.
void entra(int fd) {
  if (tcgetpgrp(fd) != getpgrp()) {
    daRipristinare.store(false);
    return;
  }
  if (!daRipristinare.load() && tcgetattr(fd, &salvato) != 0) return;
  termios raw = salvato;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  daRipristinare.store(true);
  tcsetattr(fd, TCSANOW, &raw);
}
}  // namespace

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  termios t;
  if (isatty(fd) == 0 || tcgetattr(fd, &t) != 0) return;
  fdSalvato = fd;
  daRipristinare.store(false);
  sospensione.store(false);
  ripresa.store(false);
  struct sigaction sa = {};
  sa.sa_handler = &onCrash;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < kCrashN; ++i) sigaction(kCrash[i], &sa, &precedenti[i]);
  // The libraries' threads may take them in a system call: restarted.
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = &onTstp;
  sigaction(SIGTSTP, &sa, &precedenteTstp);
  sa.sa_handler = &onCont;
  sigaction(SIGCONT, &sa, &precedenteCont);
  attivo_ = true;
  entra(fd);
}

RawTerminal::~RawTerminal() {
  if (!attivo_) return;
  sigaction(SIGTSTP, &precedenteTstp, nullptr);
  sigaction(SIGCONT, &precedenteCont, nullptr);
  ripristina();
  for (size_t i = 0; i < kCrashN; ++i) sigaction(kCrash[i], &precedenti[i], nullptr);
  fdSalvato = -1;
  // A Ctrl-Z that nothing served stops the program now, as it would have
  // without this object.
  if (sospensione.exchange(false)) raise(SIGTSTP);
}

std::string RawTerminal::leggi() {
  std::string bytes;
  if (!attivo_) return bytes;
  // Continued after a stop that was not ours (SIGSTOP): the shell may have
  // put the terminal back in line mode. Out of raw mode, in the background:
  // a shell's fg brings a running job forward without a signal.
  if (ripresa.exchange(false) || !daRipristinare.load()) entra(fd_);
  if (!daRipristinare.load()) return bytes;
  // Only what is there: read() never waits, whatever mode the terminal is in.
  pollfd p = {fd_, POLLIN, 0};
  char buffer[64];
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

bool RawTerminal::sospensioneChiesta() { return attivo_ && sospensione.exchange(false); }

void RawTerminal::sospendi() {
  if (!attivo_) return;
  ripristina();
  // Stopped as Ctrl-Z stops a program that does not catch it, until SIGCONT.
  // A process group that no shell controls is not stopped by it: then this
  // returns at once.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction nostro;
  sigaction(SIGTSTP, &dfl, &nostro);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &nostro, nullptr);
  ripresa.store(false);
  entra(fd_);
}

void RawTerminal::ripristina() {
  if (daRipristinare.exchange(false)) tcsetattr(fdSalvato, TCSANOW, &salvato);
}
