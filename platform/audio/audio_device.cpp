#include "platform/audio/audio_device.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "platform/audio/alsa_quiet.h"
#include "platform/audio/priorita_thread.h"

std::unique_ptr<AudioDevice> AudioDevice::open(int rate, int bufferFrames, int serverBufferMs,
                                               StreamRenderer& renderer, std::string& why) {
  quietAlsa();
  // SDL asks a server for one block only: too little against a late callback.
  if (serverBufferMs > 0)
    setenv("PULSE_LATENCY_MSEC", std::to_string(serverBufferMs).c_str(), 0);  // the user's own wins
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // signals stay the program's own
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  // From here on the device quits the subsystem when it goes.
  std::unique_ptr<AudioDevice> device(new AudioDevice(renderer));
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(bufferFrames);
  want.callback = &AudioDevice::callback;
  want.userdata = device.get();
  SDL_AudioSpec have;
  device->id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device->id_ == 0) {
    why = SDL_GetError();
    return nullptr;
  }
  const char* d = SDL_GetCurrentAudioDriver();
  device->driver_ = d ? d : "";
  SDL_PauseAudioDevice(device->id_, 0);
  return device;
}

AudioDevice::~AudioDevice() {
  stop();
  // After a close that did not finish, SDL's audio thread is still waiting.
  if (closing_.joinable())
    closing_.detach();
  else
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* self, uint8_t* stream, int len) {
  auto* device = static_cast<AudioDevice*>(self);
  alzaThreadAudio(device->alzato_);
  device->renderer_.renderStream(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)),
                                 std::chrono::steady_clock::now());
}

void AudioDevice::stop() {
  if (stopped_ || id_ == 0) return;
  stopped_ = true;
  // Paused, the device never calls back again: SDL takes the callback's
  // lock to pause. Closing joins SDL's audio thread, which waits for the
  // server to ask for more; a stalled server never asks, so the close is
  // given kCloseWaitMs and then left to finish on its own.
  SDL_PauseAudioDevice(id_, 1);
  auto closed = std::make_shared<std::atomic<bool>>(false);
  uint32_t id = id_;
  closing_ = std::thread([id, closed] {
    SDL_CloseAudioDevice(id);
    closed->store(true, std::memory_order_release);
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
  while (!closed->load(std::memory_order_acquire) && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (closed->load(std::memory_order_acquire)) closing_.join();
}
