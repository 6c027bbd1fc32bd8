#pragma once
// The window's event pump: one call handles the Qt events pending now (Qt
// has no call for exactly one). With a wake-up time (svegliaAlle) it sleeps
// in the event dispatcher until that time or an event, as the console pump
// sleeps until it or a signal; the last kPassoMs it sleeps on the monotonic
// clock, where Qt's millisecond timers are too coarse, and the events that
// come then wait for the next pump. A pump due within kPassoMs also leaves
// the events to a later pump when they were handled less than kRinvioMs
// before, so that a redraw does not make a send late. Without a wake-up
// time, and with nothing pending, it yields the processor for idleUs (at
// most 1 ms), so a performance does not hold a core.
#include <chrono>

#include "platform/pump.h"

class QtPump : public PumpConSveglia {
 public:
  explicit QtPump(int idleUs = 500);
  void pumpOne() override;
  void svegliaAlle(std::chrono::steady_clock::time_point t) override;
  void inviato() override { giri_.inviato(); }
  // Pumps back to back with the wake-up time past, nothing else between
  // (GuardiaGiri), after which one yields for idleUs, as its caller would spin.
  static constexpr int kDiSeguito = GuardiaGiri::kDiSeguito;
  // How long events wait at most for a pump with time to spare.
  static constexpr int kRinvioMs = 50;

  // Handles the pending events of the calling thread; true when there were any.
  static bool elaboraEventi();

 private:
  // Sleeps in the dispatcher until about t or until an event, and handles
  // what came; true when events came first.
  static bool attendiEventi(std::chrono::steady_clock::time_point t);

  int idleUs_;
  bool sveglia_ = false;
  std::chrono::steady_clock::time_point quando_;
  GuardiaGiri giri_;
  std::chrono::steady_clock::time_point ultimiEventi_;  // when a pump last handled events
};
