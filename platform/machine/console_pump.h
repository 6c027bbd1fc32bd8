#pragma once
// The event pump of the console player. Its only event is Ctrl-C (SIGINT),
// delivered as a stop request to onInterrupt from inside pumpOne(). With
// nothing pending, pumpOne() yields the processor for idleUs (at most 1 ms).
// A second Ctrl-C before the first was handled ends the program as usual.
//
// One ConsolePump at a time owns SIGINT; the previous handler comes back when
// it is destroyed.
#include <functional>

#include "platform/pump.h"

class ConsolePump : public Pump {
 public:
  explicit ConsolePump(int idleUs = 500);
  ~ConsolePump() override;
  ConsolePump(const ConsolePump&) = delete;
  ConsolePump& operator=(const ConsolePump&) = delete;

  void pumpOne() override;

  // Runs inside pumpOne() after each Ctrl-C.
  std::function<void()> onInterrupt;

 private:
  int idleUs_;
  struct Saved;
  Saved* saved_;
};
