#pragma once
// The event pump of the console player. Its events are signals: Ctrl-C
// (SIGINT), and SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (the reader of the
// output has gone), which end the program. Each is
// delivered as a stop request to onInterrupt from inside pumpOne(); signals
// that come before the pump delivers the first are one request. With nothing
// pending, pumpOne() sleeps until the wake-up time set for it (svegliaAlle),
// or without one yields the processor for idleUs (at most 1 ms). Each
// signal also asks for a stop (platform/arresto.h), which ends a load under
// way, when nothing pumps.
//
// A ConsolePump owns these signals from listen() or its first pumpOne(), so
// a program that replaces the pump (the window) keeps its own; one at a time
// owns them, and the previous handlers come back when it is destroyed.
#include <chrono>
#include <functional>

#include "platform/pump.h"

class ConsolePump : public PumpConSveglia {
 public:
  explicit ConsolePump(int idleUs = 500);
  // What an idle pump yields, in microseconds: idleUs kept within 0 to 1000.
  int idleUs() const { return idleUs_; }
  ~ConsolePump() override;
  ConsolePump(const ConsolePump&) = delete;
  ConsolePump& operator=(const ConsolePump&) = delete;

  void pumpOne() override;
  // Takes the signals over now, before the first pump.
  void listen();
  // The next pumpOne() returns at t (at once when t is past), and never in
  // the kPassoMs before t: it sleeps until t, or when t is further away
  // until a whole number of kPassoMs before it, so that a caller that pumps
  // again meanwhile stays responsive. A stop request ends the sleep. A
  // caller that keeps pumping with times past and nothing else between
  // (GuardiaGiri) is made to yield for idleUs, as it would spin.
  void svegliaAlle(std::chrono::steady_clock::time_point t) override;
  void inviato() override { giri_.inviato(); }
  static constexpr int kDiSeguito = GuardiaGiri::kDiSeguito;

  // Runs inside pumpOne() after each stop request.
  std::function<void()> onInterrupt;

  // The first of SIGTERM, SIGHUP, SIGQUIT and SIGPIPE received since construction (0
  // when none): the program is to end with 128 + its number once stopped.
  // Read outside the pump too, as a request may come when nothing pumps.
  static int terminatingSignal();

 private:
  int idleUs_;
  bool sveglia_ = false;
  std::chrono::steady_clock::time_point quando_;
  GuardiaGiri giri_;
  struct Saved;
  Saved* saved_;
};
