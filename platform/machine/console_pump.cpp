#include "platform/machine/console_pump.h"

#include <csignal>
#include <ctime>

namespace {
volatile std::sig_atomic_t pending = 0;

extern "C" void onSigint(int) {
  if (pending) {  // the first one was never handled: give up waiting
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return;
  }
  pending = 1;
}
}  // namespace

struct ConsolePump::Saved {
  struct sigaction action;
};

ConsolePump::ConsolePump(int idleUs)
    : idleUs_(idleUs < 0 ? 0 : (idleUs > 1000 ? 1000 : idleUs)), saved_(new Saved) {
  struct sigaction sa = {};
  sa.sa_handler = &onSigint;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &saved_->action);
  pending = 0;
}

ConsolePump::~ConsolePump() {
  sigaction(SIGINT, &saved_->action, nullptr);
  delete saved_;
}

void ConsolePump::pumpOne() {
  if (pending) {
    pending = 0;
    if (onInterrupt) onInterrupt();
    return;
  }
  if (idleUs_ > 0) {
    timespec ts = {};
    ts.tv_nsec = idleUs_ * 1000;
    nanosleep(&ts, nullptr);
  }
}
