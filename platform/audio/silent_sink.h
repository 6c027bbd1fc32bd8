#pragma once
// A stream that nobody hears: a thread of its own asks for the mix in real
// time, block k due at its start plus k periods however late the thread
// wakes, so that the stream's progress does not jitter. It consumes from its
// first block.
#include <atomic>
#include <thread>
#include <vector>

#include "platform/audio/stream_driver.h"

class SilentSink : public StreamDriver {
 public:
  SilentSink(int rate, int bufferFrames, StreamRenderer& renderer);
  ~SilentSink() override { stop(); }
  SilentSink(const SilentSink&) = delete;
  SilentSink& operator=(const SilentSink&) = delete;

  void stop() override;

 private:
  void loop();

  const int rate_;
  const int bufferFrames_;
  StreamRenderer& renderer_;
  std::vector<float> buffer_;
  std::atomic<bool> running_{true};
  std::thread thread_;  // last: it starts once the rest is there
};
