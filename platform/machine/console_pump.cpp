#include "platform/machine/console_pump.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/arresto.h"

namespace {
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Set by the handler, read by the pump: lock-free, so safe in a handler.
std::atomic<bool> pending{false};
std::atomic<int> terminating{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal flags must be lock-free");

// Sleeps until t on the monotonic clock, or until a stop request.
void dormiFino(std::chrono::steady_clock::time_point t) {
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec ts = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
    if (pending.load()) return;
}

extern "C" void onSignal(int signal) {
  richiediArresto(signal);  // a load under way ends
  if (signal != SIGINT) {
    int none = 0;
    terminating.compare_exchange_strong(none, signal);
  }
  pending.store(true);
}
}  // namespace

struct ConsolePump::Saved {
  bool installed = false;
  struct sigaction actions[sizeof kSignals / sizeof kSignals[0]];
};

ConsolePump::ConsolePump(int idleUs)
    : idleUs_(idleUs < 0 ? 0 : (idleUs > 1000 ? 1000 : idleUs)), saved_(new Saved) {
  pending.store(false);
  terminating.store(0);
  azzeraArresto();
}

ConsolePump::~ConsolePump() {
  if (saved_->installed) {
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
      sigaction(kSignals[i], &saved_->actions[i], nullptr);
    azzeraArresto();  // the request goes with the handlers that made it
  }
  delete saved_;
}

void ConsolePump::listen() {
  if (saved_->installed) return;
  saved_->installed = true;
  struct sigaction sa = {};
  sa.sa_handler = &onSignal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &sa, &saved_->actions[i]);
}

int ConsolePump::terminatingSignal() { return terminating.load(); }

void ConsolePump::svegliaAlle(std::chrono::steady_clock::time_point t) {
  sveglia_ = true;
  quando_ = t;
}

void ConsolePump::pumpOne() {
  listen();
  const bool sveglia = sveglia_;
  sveglia_ = false;
  if (pending.exchange(false)) {
    if (onInterrupt) onInterrupt();
    return;
  }
  if (sveglia) {
    const auto passo = std::chrono::milliseconds(kPassoMs);
    const auto adesso = std::chrono::steady_clock::now();
    auto resta = quando_ - adesso;
    if (resta <= resta.zero()) {
      // Without a yield it returns at once: adesso stands for its return.
      if (giri_.gira(adesso)) {
        dormiFino(adesso + std::chrono::microseconds(idleUs_));
        giri_.tornato(std::chrono::steady_clock::now());
      } else {
        giri_.tornato(adesso);
      }
      return;
    }
    if (resta > passo) {
      dormiFino(quando_ - passo * ((resta - std::chrono::nanoseconds(1)) / passo));
      // Woken late, within the last step: on to the wake-up time.
      if (pending.load() || quando_ - std::chrono::steady_clock::now() > passo) return;
    }
    dormiFino(quando_);
    return;
  }
  if (idleUs_ > 0) {
    timespec ts = {};
    ts.tv_nsec = idleUs_ * 1000;
    nanosleep(&ts, nullptr);
  }
}
