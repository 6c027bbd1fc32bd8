#pragma once
// A sample player on simulated time: records what was prepared, started and
// stopped.
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sample_player.h"

class SimSamplePlayer : public SamplePlayer {
 public:
  static constexpr char kTipo = 0;  // marks the samples prepared here
  // A prepared image: where it was and how long, when prepared.
  struct Prepared : PreparedSample {
    Prepared(const uint8_t* i, uint32_t s) : PreparedSample(&kTipo), image(i), size(s) {}
    const uint8_t* image;
    uint32_t size;
  };
  struct Call {
    uint32_t ms;
    bool stop;                      // true for stop()
    const PreparedSample* sample;   // as handed to play(); nullptr for stop()
    const uint8_t* image;           // nullptr for stop() and for a sample not prepared here
    uint32_t size;
    bool wait;
  };

  explicit SimSamplePlayer(Clock& clock) : clock_(clock) {}
  using SamplePlayer::play;
  [[nodiscard]] std::shared_ptr<const PreparedSample> prepare(const uint8_t* image, uint32_t size) override {
    prepared.push_back(image);
    if (!image || size == 0) return nullptr;
    return std::make_shared<Prepared>(image, size);
  }
  bool play(const std::shared_ptr<const PreparedSample>& sample, bool wait) override {
    const auto* p = sample && sample->preparatoDa(&kTipo) ? static_cast<const Prepared*>(sample.get()) : nullptr;
    calls.push_back({clock_.nowMs(), false, sample.get(), p ? p->image : nullptr, p ? p->size : 0, wait});
    return p != nullptr;
  }
  void stop() override { calls.push_back({clock_.nowMs(), true, nullptr, nullptr, 0, false}); }

  std::vector<const uint8_t*> prepared;  // the image of each prepare(), in order
  std::vector<Call> calls;

 private:
  Clock& clock_;
};
