#pragma once
// The whole platform on simulated time, writing what would be heard to a
// sound file (WAV, FLAC or Ogg, by its extension): SimTime as clock and
// pump, the built-in synthesizer as the only MIDI output, the tone generator
// and the sample player, all on one file sink.
//
//   RenderPlatform render("out.wav");
//   if (!render.ok()) ...;
//   auto song = creaPlayer(entry, path, errore, schermo, render.platform(), nullptr);
//   ... play the song ...
//   render.finish();   // renders the ring-out and completes the file
#include <string>

#include "platform/audio/audio_sample_player.h"
#include "platform/audio/audio_tone_generator.h"
#include "platform/platform.h"
#include "platform/audio/render_audio_engine.h"
#include "platform/sim/sim_time.h"
#include "platform/midi/system_midi_outputs.h"

class RenderPlatform {
 public:
  // blockFrames: how much the sink renders at a time (the mix does not depend
  // on it). No ALSA port is listed.
  explicit RenderPlatform(const std::string& path, int blockFrames = AudioEngine::kStep);
  ~RenderPlatform();
  RenderPlatform(const RenderPlatform&) = delete;
  RenderPlatform& operator=(const RenderPlatform&) = delete;

  // False when the file could not be created or its name gives no format.
  bool ok() const { return audio_.ok(); }
  Platform platform();
  SimTime& time() { return time_; }
  RenderAudioEngine& audio() { return audio_; }
  BuiltinSynth& synth() { return *midi_.synth(); }
  // Renders to the current simulated time (or the end of a sounding sample
  // or tone), then on while the sound rings out, for at most maxTailMs (the
  // last 50 ms of a tail cut there faded out), and completes the file; false
  // on a write error. The destructor finishes without a tail.
  [[nodiscard]] bool finish(uint32_t maxTailMs = RenderAudioEngine::kMaxRenderTailMs) {
    return audio_.finish(maxTailMs);
  }

 private:
  SimTime time_;
  RenderAudioEngine audio_;
  SystemMidiOutputs midi_;
  AudioToneGenerator tone_;
  AudioSamplePlayer samples_;
};
