#pragma once
// A driver of the output stream: on a thread of its own it asks for the mix
// block by block and tells when each block is due, so that the stream's
// progress can be read from it. The machine's audio device and the silent
// sink are drivers.
#include <chrono>

// What a driver asks for the mix, on the driver's thread only. It must not
// lock, allocate or block.
class StreamRenderer {
 public:
  // The stream consumes the mix from the next block on (a driver that keeps
  // its own time knows it at once; a device's is learnt from its blocks).
  virtual void streamRuns() = 0;
  // Renders the next frames of the stream into out (interleaved stereo),
  // due to play at due.
  virtual void renderStream(float* out, int frames, std::chrono::steady_clock::time_point due) = 0;

 protected:
  ~StreamRenderer() = default;
};

class StreamDriver {
 public:
  virtual ~StreamDriver() = default;
  // Stops asking for blocks, for good: once it returns the renderer is not
  // called again.
  virtual void stop() = 0;
};
