#pragma once
// What hears the mix as a stream plays it, block by block, on the driver's
// thread: it must not lock, allocate or block. A stream without one copies
// nothing.
class MixSink {
 public:
  // frames of interleaved stereo, as the stream plays them.
  virtual void mixed(const float* out, int frames) = 0;

 protected:
  ~MixSink() = default;
};
