#pragma once
#include <chrono>

// Handles one pending user-interface event, if any, and returns. The players
// call it once per turn of their waiting loops; commands of the user run as
// nested calls inside it.
class Pump {
 public:
  virtual ~Pump() = default;
  virtual void pumpOne() = 0;
};

// A pump that can be told when the wait its caller is in ends: the players'
// deadlines (Scadenze) become its wake-up times on the machine. The next
// pumpOne() returns at t (at once when t is past), or earlier for an event or
// a stop request, but never in the kPassoMs before t for anything but a stop
// request: a caller whose own whole-millisecond test would pass there does
// not end its wait early. When t is further away it may return a whole
// number of kPassoMs before it, so that the caller stays responsive.
class PumpConSveglia : public Pump {
 public:
  virtual void svegliaAlle(std::chrono::steady_clock::time_point t) = 0;
  // The caller has handed something to an output since it last pumped: it
  // is working through what is due, not spinning.
  virtual void inviato() {}
  static constexpr int kPassoMs = 10;
};

// Tells a caller that spins from one that works through what is due: a pump
// whose wake-up time is past returns at once, and kDiSeguito of them back to
// back (each within 20 us of the one before) with nothing handed to an
// output between them are a spin, after which the pump yields. A tick of
// many messages, each with its pump, is not one.
class GuardiaGiri {
 public:
  static constexpr int kDiSeguito = 256;
  // A pump with its wake-up time past, at adesso: true when it is to yield.
  bool gira(std::chrono::steady_clock::time_point adesso) {
    diSeguito_ = adesso - ultimo_ < std::chrono::microseconds(20) ? diSeguito_ + 1 : 0;
    if (diSeguito_ < kDiSeguito) return false;
    diSeguito_ = 0;
    return true;
  }
  // A pump that is no spin: it handled events.
  void lavora() { diSeguito_ = 0; }
  // The pump returns, at adesso.
  void tornato(std::chrono::steady_clock::time_point adesso) { ultimo_ = adesso; }
  void inviato() { diSeguito_ = 0; }

 private:
  int diSeguito_ = 0;
  std::chrono::steady_clock::time_point ultimo_;
};
