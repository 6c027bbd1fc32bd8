#pragma once
// MIDI outputs for tests and tools: every message is logged with the clock's
// time. Opening can be made to fail with a chosen code.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/midi_outputs.h"

class RecorderMidiOutputs : public MidiOutputs {
 public:
  struct Entry {
    uint32_t ms;
    unsigned device;
    uint32_t message;             // 0 for a system-exclusive message
    std::vector<uint8_t> sysex;   // a system-exclusive message, f0 to f7
  };

  // One device per name; times come from clock.
  RecorderMidiOutputs(Clock& clock, std::vector<std::string> names = {"Registratore MIDI"})
      : clock_(clock), names_(std::move(names)), open_(names_.size(), false),
        failCode_(names_.size(), kOk) {}

  unsigned count() const override { return static_cast<unsigned>(names_.size()); }
  std::string name(unsigned id) const override { return id < names_.size() ? names_[id] : std::string(); }
  OpenResult open(Handle& handle, unsigned id) override;
  void shortMsg(Handle handle, uint32_t message) override;
  void longMsg(Handle handle, const uint8_t* message, size_t size) override;
  void close(Handle handle) override;
  void setVolume(float v) override { volume = v; }

  // Makes every later open of device id fail with code (kOk to succeed again).
  void failOpen(unsigned id, OpenResult code) { failCode_.at(id) = code; }
  bool isOpen(unsigned id) const { return id < open_.size() && open_[id]; }

  std::vector<Entry> log;
  int opens = 0;
  int closes = 0;
  float volume = 1.0f;  // the last setVolume's

 private:
  Clock& clock_;
  std::vector<std::string> names_;
  std::vector<bool> open_;
  std::vector<OpenResult> failCode_;
};
