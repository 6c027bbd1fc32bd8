#pragma once
// The built-in General MIDI synthesizer (FluidSynth) as a voice of the audio
// engine. Built on the control thread; apply() and render() run on the audio
// thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FluidSynthSource {
 public:
  // SoundFonts tried in order.
  static const std::vector<std::string>& defaultSoundFonts();

  // A synthesizer at rate Hz with the first SoundFont of paths that loads;
  // nullptr when none loads or the synthesizer cannot be made. effects
  // switches reverb and chorus.
  static std::unique_ptr<FluidSynthSource> create(int rate, const std::vector<std::string>& paths,
                                                  bool effects = true);
  ~FluidSynthSource();

  // One packed short message (status in bits 0-7); system messages and data
  // without a status byte are ignored.
  void apply(uint32_t message);
  // Lifts the pedals and releases every voice, which then ends as its
  // instrument lets it.
  void release();
  // Renders frames (a multiple of 64) and adds them to left and right.
  void render(float* left, float* right, int frames);
  // True while any voice plays, in its release too.
  bool sounding() const;

  const std::string& soundFont() const { return soundFont_; }

 private:
  struct Impl;
  explicit FluidSynthSource(std::unique_ptr<Impl> impl, std::string soundFont);
  std::unique_ptr<Impl> impl_;
  std::string soundFont_;
};
