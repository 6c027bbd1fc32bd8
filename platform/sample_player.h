#pragma once
#include <cstdint>
#include <memory>

// A sample made ready by a player's prepare(); only that kind of player can
// start it. Immutable, so it can be shared by the song and a sounding voice.
class PreparedSample {
 public:
  PreparedSample() = default;
  virtual ~PreparedSample() = default;
  // True when the kind of player marked tipo prepared this sample.
  bool preparatoDa(const void* tipo) const { return tipo != nullptr && tipo == tipo_; }

 protected:
  // tipo marks the kind of player that prepares it: the address of an object
  // of that kind's own.
  explicit PreparedSample(const void* tipo) : tipo_(tipo) {}

 private:
  const void* const tipo_ = nullptr;
};

// Plays WAV file images held in memory; one sample at a time.
class SamplePlayer {
 public:
  virtual ~SamplePlayer() = default;
  // Readies an image for playing (decoding it), so that starting it later
  // costs the same whatever its length. The image need not outlive the call.
  // nullptr when the image cannot be played.
  [[nodiscard]] virtual std::shared_ptr<const PreparedSample> prepare(const uint8_t* image, uint32_t size) = 0;
  // Starts a prepared sample, cutting off the one sounding. With wait,
  // returns when it has finished. False when sample is nullptr or was not
  // prepared by this kind of player; the sounding one is cut off all the same.
  virtual bool play(const std::shared_ptr<const PreparedSample>& sample, bool wait) = 0;
  // The most bytes prepare() takes to decode an image, from its header; 0
  // when it cannot tell.
  [[nodiscard]] virtual uint64_t decodedSize(const uint8_t* /*image*/, uint32_t /*size*/) { return 0; }
  // Prepares and starts an image at once, for a sample played only once.
  bool play(const uint8_t* image, uint32_t size, bool wait) { return play(prepare(image, size), wait); }
  // Silences whatever sample is sounding.
  virtual void stop() = 0;
};
