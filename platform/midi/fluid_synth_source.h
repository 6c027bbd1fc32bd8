#pragma once
// The built-in General MIDI synthesizer (FluidSynth) as the voices of the
// audio engine. Built on the control thread; once handed to the engine, only
// the audio thread calls it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/voice_source.h"

class FluidSynthSource : public VoiceSource {
 public:
  // SoundFonts tried in order.
  static const std::vector<std::string>& defaultSoundFonts();

  // A synthesizer at rate Hz with the first SoundFont of paths that loads;
  // nullptr when none loads or the synthesizer cannot be made. effects
  // switches reverb and chorus.
  [[nodiscard]] static std::unique_ptr<FluidSynthSource> create(int rate, const std::vector<std::string>& paths,
                                                                bool effects = true);
  ~FluidSynthSource() override;

  // System messages and data without a status byte are ignored.
  void apply(uint32_t message) override;
  // Through FluidSynth's own handling; the common kinds it leaves alone (GS
  // reset, XG System On, GM System On, universal master volume, GS "use for
  // rhythm part") are applied here.
  void sysex(const uint8_t* message, size_t size) override;
  void release() override;
  void render(float* left, float* right, int frames) override;
  bool sounding() const override;

  const std::string& soundFont() const { return soundFont_; }

 private:
  struct Impl;
  explicit FluidSynthSource(std::unique_ptr<Impl> impl, std::string soundFont);
  std::unique_ptr<Impl> impl_;
  std::string soundFont_;
};
