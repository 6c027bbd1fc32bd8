/*
 * A deadline told by attesa serves one pump: pumpOne goes to it or to the first scripted action,
 * whichever is sooner, and then forgets it.
 */
#include "platform/sim/sim_time.h"

#include <algorithm>
#include <cmath>

uint64_t SimTime::passiFino(uint64_t us) const {
  // Rounds up so that the clock does not stop short: from 5 to 1000 takes 100 steps and lands on
  // 1005.
  return us > us_ + kStepUs ? (us - us_ + kStepUs - 1) / kStepUs : 1;
}

void SimTime::pumpOne() {
  uint64_t passi = 1;
  if (scadenzaUs_ != 0) {
    passi = passiFino(scadenzaUs_);
    if (!actions_.empty()) passi = std::min(passi, passiFino(actions_.begin()->first));
    scadenzaUs_ = 0;
  }
  us_ += passi * kStepUs;
  ++pumps_;
  while (!actions_.empty() && actions_.begin()->first <= us_) {
    // Taken out of the map before it runs, since the action may itself call at().
    auto action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action();
  }
}

void SimTime::attesa(uint32_t origineMs, double dopoUs) {
  // The origin is as many milliseconds back as the 32-bit clock counts.
  const int64_t adesso = int64_t(us_ / 1000);
  const int64_t origine = adesso - int64_t(static_cast<uint32_t>(static_cast<uint32_t>(adesso) - origineMs));
  const double ms = double(origine) + std::floor(dopoUs / 1000.0);
  scadenzaUs_ = ms > double(adesso) ? uint64_t(ms) * 1000 : 0;
}

void SimTime::at(uint32_t ms, std::function<void()> action) {
  actions_.emplace(uint64_t(ms) * 1000, std::move(action));
}
