#include "platform/sim/sim_time.h"

void SimTime::pumpOne() {
  us_ += kStepUs;
  ++pumps_;
  while (!actions_.empty() && actions_.begin()->first <= us_) {
    auto action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action();
  }
}

void SimTime::at(uint32_t ms, std::function<void()> action) {
  actions_.emplace(uint64_t(ms) * 1000, std::move(action));
}
