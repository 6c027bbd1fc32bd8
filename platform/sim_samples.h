#pragma once
// A sample player on simulated time: records what was started and stopped.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sample_player.h"

class SimSamplePlayer : public SamplePlayer {
 public:
  struct Call {
    uint32_t ms;
    bool stop;             // true for stop()
    const uint8_t* image;  // nullptr for stop()
    uint32_t size;
    bool wait;
  };

  explicit SimSamplePlayer(Clock& clock) : clock_(clock) {}
  bool play(const uint8_t* image, uint32_t size, bool wait) override {
    calls.push_back({clock_.nowMs(), false, image, size, wait});
    return image != nullptr && size > 0;
  }
  void stop() override { calls.push_back({clock_.nowMs(), true, nullptr, 0, false}); }

  std::vector<Call> calls;

 private:
  Clock& clock_;
};
