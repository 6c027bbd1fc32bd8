/*
 * Wires the machine's parts together and hands them out as a Platform of pointers, redirecting
 * those that pump or take deadlines when a front end brings its own pump.
 */
#include "platform/machine/real_platform.h"

RealPlatform::RealPlatform(const RealtimeAudioEngine::Options& audio)
    : audio_(audio), midi_(&audio_), tone_(audio_), samples_(audio_) {
  tone_.setPump(&pump_);
  audio_.setPump(&pump_);
  sveglia_.avvisa(midi_);
}

Pump* RealPlatform::usePump(Pump& pump) {
  tone_.setPump(&pump);
  audio_.setPump(&pump);
  return &pump;
}

MidiOutputs* RealPlatform::useMidi(MidiOutputs& outputs) {
  // With false, device 0 of these outputs counts as an external one too and moves the clock to the
  // monotonic source.
  uscite_.sostituisci(outputs, false);
  return &uscite_;
}

Pump* RealPlatform::usePump(PumpConSveglia& pump) {
  sveglia_.usa(pump);
  // The cast picks the Pump overload; without it this method would call itself endlessly.
  return usePump(static_cast<Pump&>(pump));
}

// The stream stops first: the built-in synthesizer, which goes with the
// outputs, is rendered by it until then.
RealPlatform::~RealPlatform() { audio_.stop(); }

Platform RealPlatform::platform() {
  Platform p;
  p.clock = &orologio_;
  p.pump = &pump_;
  p.midi = &uscite_;
  p.tone = &tone_;
  p.samples = &samples_;
  p.scadenze = &sveglia_;
  if (!audio_.noAudioNotice().empty()) p.senzaAudio = audio_.noAudioNotice().c_str();
  p.preparativi = &preparativi_;
  return p;
}
