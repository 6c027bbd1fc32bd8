#pragma once
// The whole platform on the machine: real clock, console pump, the audio
// engine on the audio device (or the silent sink), the MIDI outputs with the
// built-in synthesizer, the tone generator and the sample player.
//
//   RealPlatform machine;
//   auto song = creaPlayer(entry, path, errore, schermo, machine.platform());
//   machine.pump().onInterrupt = [&] { song->Smetti(); };
//
// A window replaces the pump: p = machine.platform(); p.pump =
// machine.usePump(windowPump). The clock is the audio stream's. The players'
// deadlines (p.scadenze) are the wake-up times of the pump in use when it
// takes them (PumpConSveglia), else of the console pump. Front ends run each
// performance inside PreparativiInUso(p) (PreparativiMacchina).
#include <memory>

#include "platform/audio/audio_sample_player.h"
#include "platform/audio/audio_tone_generator.h"
#include "platform/machine/console_pump.h"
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
  // The pump that waits inside tones pump too; returns &pump. A pump with
  // wake-up times also takes the players' deadlines.
  Pump* usePump(Pump& pump);
  Pump* usePump(PumpConSveglia& pump);
  MonotonicClock& clock() { return audio_.clock(); }
  RealtimeAudioEngine& audio() { return audio_; }
  SystemMidiOutputs& midi() { return midi_; }
  BuiltinSynth& synth() { return *midi_.synth(); }

 private:
  ConsolePump pump_;
  RealtimeAudioEngine audio_;
  Sveglia sveglia_{audio_.clock(), pump_};
  PreparativiMacchina preparativi_{audio_};
  SystemMidiOutputs midi_;
  AudioToneGenerator tone_;
  AudioSamplePlayer samples_;
};
