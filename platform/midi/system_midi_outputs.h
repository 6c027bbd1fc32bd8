#pragma once
// The machine's MIDI outputs. Device 0 is the built-in synthesizer, whose
// voices the audio engine renders; then every writable ALSA sequencer port
// found when the object was made, by name, then the MIDI input ports of a
// JACK server running then ("JACK: client:port"). The list does not change
// afterwards. Without an ALSA sequencer and a JACK server the list holds only
// the synthesizer, and nothing is printed.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/midi/alsa_ports.h"
#include "platform/midi/builtin_synth.h"
#include "platform/midi_outputs.h"

class AudioEngine;

class SystemMidiOutputs : public MidiOutputs {
 public:
  static constexpr const char* kSynthName = "Synth interno (FluidSynth)";

  // engine renders the synthesizer's voices (not owned; its driver must stop
  // before these outputs go); without one, opening device 0 fails with
  // kNoMemory. seqDevice is the ALSA sequencer's device node; an empty one
  // makes the list the synthesizer alone, without ALSA's or JACK's ports.
  explicit SystemMidiOutputs(AudioEngine* engine, const std::string& seqDevice = kAlsaSequencer);
  ~SystemMidiOutputs() override;

  unsigned count() const override;
  std::string name(unsigned id) const override;
  // kBadDeviceId outside the list; kAllocated when the device is open already
  // or the port refuses the connection; kNoDevice when the port (or the JACK
  // server) has gone;
  // kNoMemory when the synthesizer or its SoundFont cannot be set up.
  OpenResult open(Handle& handle, unsigned id) override;
  void shortMsg(Handle handle, uint32_t message) override;
  void longMsg(Handle handle, const uint8_t* message, size_t size) override;
  // Closing the synthesizer releases its voices, which ring out.
  void close(Handle handle) override;
  // The synthesizer's gain; the ALSA ports are left alone, their own level
  // being the song's (its master volume and channel volumes).
  void setVolume(float volume) override;

  // The next message sent is due at t on the monotonic clock: a JACK port
  // writes it at that time's frame rather than at the moment it is sent.
  // Told right before that message; any message uses it up.
  void dovutoAlle(std::chrono::steady_clock::time_point t) { dovuto_ = t; }
  // Whether a JACK port is open, the only output that uses dovutoAlle.
  bool vuoleDovuto() const { return jackAperte_ > 0; }

  // Device 0; nullptr without an audio engine.
  BuiltinSynth* synth() { return synth_.get(); }

 private:
  struct Port;
  std::unique_ptr<BuiltinSynth> synth_;
  std::vector<std::unique_ptr<Port>> ports_;
  std::optional<std::chrono::steady_clock::time_point> dovuto_;
  int jackAperte_ = 0;
};
