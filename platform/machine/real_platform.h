#pragma once
// The whole platform on the machine: real clock, console pump, the audio
// engine on the audio device (or the silent sink), the MIDI outputs with the
// built-in synthesizer, the tone generator and the sample player.
//
//   RealPlatform machine;
//   auto song = creaPlayer(entry, path, errore, schermo, machine.platform(), nullptr);
//   machine.pump().onInterrupt = [&] { song->Smetti(); };
//
// A window replaces the pump: p = machine.platform(); p.pump =
// machine.usePump(windowPump). The clock is the audio stream's, but the
// monotonic clock's while a MIDI output other than the built-in synthesizer
// is open (OrologioEsecuzione); outputs that replace the machine's go
// through useMidi() to keep that choice. The players' deadlines (p.scadenze)
// are the wake-up times of the pump in use when it takes them
// (PumpConSveglia), else of the console pump. Front ends run each
// performance inside PreparativiInUso(p) (PreparativiMacchina).
#include <memory>

#include "platform/audio/audio_sample_player.h"
#include "platform/audio/audio_tone_generator.h"
#include "platform/machine/console_pump.h"
#include "platform/machine/orologio_esecuzione.h"
#include "platform/machine/preparativi_macchina.h"
#include "platform/platform.h"
#include "platform/machine/sveglia.h"
#include "platform/audio/realtime_audio_engine.h"
#include "platform/midi/system_midi_outputs.h"

class RealPlatform {
 public:
  explicit RealPlatform(const RealtimeAudioEngine::Options& audio = {});
  ~RealPlatform();
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  // Pointers into this object.
  Platform platform();
  ConsolePump& pump() { return pump_; }
  // The pump that waits inside tones and for room in the audio engine pump
  // too; returns &pump. A pump with wake-up times also takes the players'
  // deadlines.
  Pump* usePump(Pump& pump);
  Pump* usePump(PumpConSveglia& pump);
  // Outputs that replace the machine's (none of them the built-in
  // synthesizer); returns what platform().midi is to be.
  MidiOutputs* useMidi(MidiOutputs& outputs);
  // The performance's clock.
  MonotonicClock& clock() { return orologio_; }
  RealtimeAudioEngine& audio() { return audio_; }
  SystemMidiOutputs& midi() { return midi_; }
  BuiltinSynth& synth() { return *midi_.synth(); }

 private:
  ConsolePump pump_;
  RealtimeAudioEngine audio_;
  OrologioEsecuzione orologio_{audio_.clock()};
  Sveglia sveglia_{orologio_, pump_};
  PreparativiMacchina preparativi_{audio_};
  SystemMidiOutputs midi_;
  UsciteOrologio uscite_{orologio_, midi_, true};  // device 0 is the built-in synthesizer
  AudioToneGenerator tone_;
  AudioSamplePlayer samples_;
};
