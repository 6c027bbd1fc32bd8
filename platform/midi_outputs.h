#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The system's MIDI output devices, numbered from 0 in a stable order for the
// life of the program.
class MidiOutputs {
 public:
  // Result of open(): kOk, or an error code; the codes named here besides
  // kOk have texts.
  enum [[nodiscard]] OpenResult : unsigned {
    kOk = 0,
    kBadDeviceId = 2,   // "Bad Device ID"
    kAllocated = 4,     // "Already Allocated"
    kNoMemory = 7,      // "No Memory for Device"
    kNoDriver = 66,
    kNoDevice = 68,     // "No Device"
    // The output could not be set up and has said why itself: no text.
    kRiferito = 1000,
  };
  using Handle = int;
  // The longest system-exclusive message that goes out: the loader keeps no
  // longer one.
  static constexpr size_t kMaxLongMsg = 65536;

  virtual ~MidiOutputs() = default;
  virtual unsigned count() const = 0;
  virtual std::string name(unsigned id) const = 0;
  // Opens device id; fills handle on success.
  virtual OpenResult open(Handle& handle, unsigned id) = 0;
  // One packed short message: status in bits 0-7, first data byte in bits
  // 8-15, second in bits 16-23.
  virtual void shortMsg(Handle handle, uint32_t message) = 0;
  // One whole system-exclusive message, f0 to f7, of size bytes.
  virtual void longMsg(Handle handle, const uint8_t* message, size_t size) = 0;
  virtual void close(Handle handle) = 0;
  // The player's volume, 0 to 1 (1 as built), for the outputs that have a
  // level of their own: the built-in synthesizer's gain. Other outputs are
  // left alone. Kept for the outputs' life, open or not.
  virtual void setVolume(float volume) { static_cast<void>(volume); }
};
