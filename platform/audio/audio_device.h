#pragma once
// The machine's audio output through SDL2, 44100 Hz stereo float in blocks
// of a fixed size, asked for by SDL's audio thread (raised to real-time
// priority where the system allows it, see alzaThreadAudio). Each block is
// due when it is asked for.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/stream_driver.h"

class AudioDevice : public StreamDriver {
 public:
  // The default device, open and asking renderer for blocks of bufferFrames;
  // nullptr when there is none, with why. serverBufferMs: what a PulseAudio
  // server should hold of the stream (PULSE_LATENCY_MSEC in the environment
  // overrides it), nothing when 0.
  static std::unique_ptr<AudioDevice> open(int rate, int bufferFrames, int serverBufferMs, StreamRenderer& renderer,
                                           std::string& why);
  ~AudioDevice() override;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Name of the SDL audio driver in use.
  const std::string& driverName() const { return driver_; }
  // Returns within kCloseWaitMs even when the server has stalled the stream.
  void stop() override;
  static constexpr int kCloseWaitMs = 300;

 private:
  explicit AudioDevice(StreamRenderer& renderer) : renderer_(renderer) {}
  static void callback(void* self, uint8_t* stream, int len);

  StreamRenderer& renderer_;
  uint32_t id_ = 0;
  std::string driver_;
  bool alzato_ = false;  // the device's thread has been raised
  bool stopped_ = false;
  std::thread closing_;  // a close still waiting for a stalled server
};
