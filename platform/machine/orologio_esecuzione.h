#pragma once
// The performance's clock on the machine, chosen by the output in use: the
// audio stream's while what plays is rendered by it (the built-in
// synthesizer, the speaker), the monotonic clock while any other MIDI output
// (an ALSA port, a recorder) is open, so that a stall of the sound server
// does not stop an external synthesizer's song. Changing over, the reading
// goes on from where it was, without a jump.
//
// UsciteOrologio stands in for the MIDI outputs and tells the clock which
// output is open.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/midi_outputs.h"
#include "platform/monotonic_clock.h"

class OrologioEsecuzione : public MonotonicClock {
 public:
  explicit OrologioEsecuzione(MonotonicClock& flusso) : flusso_(flusso) {}
  uint32_t nowMs() override;
  std::chrono::steady_clock::time_point inizioDi(uint32_t ms) override;
  // An output that the stream does not render opens, or closes.
  void porta(bool aperta);
  bool monotono() const { return porte_ > 0; }

 private:
  // Milliseconds of the monotonic clock, counted so that ms turns at inizio.
  class Monotono : public MonotonicClock {
   public:
    uint32_t nowMs() override;
    std::chrono::steady_clock::time_point inizioDi(uint32_t ms) override;
    void allinea(std::chrono::steady_clock::time_point inizio, uint32_t ms);

   private:
    std::chrono::steady_clock::time_point zero_ = std::chrono::steady_clock::now();
  };

  MonotonicClock& flusso_;
  Monotono monotono_;
  int porte_ = 0;
  uint32_t scarto_ = 0;  // added to the stream's reading
};

class UsciteOrologio : public MidiOutputs {
 public:
  // flussoZero: device 0 of uscite is rendered by the stream.
  UsciteOrologio(OrologioEsecuzione& orologio, MidiOutputs& uscite, bool flussoZero)
      : orologio_(orologio), uscite_(&uscite), flussoZero_(flussoZero) {}
  // Stands in for other outputs from now on (none open).
  void sostituisci(MidiOutputs& uscite, bool flussoZero);

  unsigned count() const override { return uscite_->count(); }
  std::string name(unsigned id) const override { return uscite_->name(id); }
  OpenResult open(Handle& handle, unsigned id) override;
  void shortMsg(Handle handle, uint32_t message) override { uscite_->shortMsg(handle, message); }
  void longMsg(Handle handle, const uint8_t* message, size_t size) override { uscite_->longMsg(handle, message, size); }
  void close(Handle handle) override;
  // Also given to the outputs that stand in later.
  void setVolume(float volume) override {
    volume_ = volume;
    uscite_->setVolume(volume);
  }

 private:
  OrologioEsecuzione& orologio_;
  MidiOutputs* uscite_;
  bool flussoZero_;
  float volume_ = 1.0f;
  std::vector<Handle> porte_;  // the open handles of outputs the stream does not render
};
