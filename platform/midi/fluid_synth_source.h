#pragma once
// The built-in General MIDI synthesizer (FluidSynth) as the voices of the
// audio engine. Built on the control thread; once handed to the engine, only
// the audio thread calls it.
#include <atomic>
#include <cstdint>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/voice_source.h"

class FluidSynthSource : public VoiceSource {
 public:
  // The default search of the machine's SoundFonts, tried in order.
  static std::vector<std::string> defaultSoundFonts();

  struct Options {
    // The chosen SoundFonts, a stack: where two define the same preset, the
    // first named wins. Each that cannot be read or is not a SoundFont is
    // reported through ErroreMsg and left out. Empty: search is used.
    std::vector<std::string> stack;
    // Tried in order when stack is empty; the first that loads is used, the
    // others are passed over quietly.
    std::vector<std::string> search;
    bool effects = true;  // reverb and chorus
    float gain = -1.0f;  // FluidSynth's gain, 0 to 10; negative: FluidSynth's own
    int polyphony = 0;  // voices, 1 to 65535; 0: FluidSynth's own (256)
    // Above 1 (at most 16 count): one synthesizer per group of channels, all
    // hearing the system-exclusive and mode messages, each rendered on a
    // thread of its own and their outputs summed, for a render off the
    // real-time path (renderPassi() then waits on the other threads). The
    // groups share the polyphony (see divisione).
    int threads = 1;
    // The song's notes on each channel, for the groups' shares: none counted
    // shares evenly.
    std::array<uint64_t, 16> noteCanali{};
  };

  // A synthesizer at rate Hz with the SoundFonts of options; nullptr when
  // none loads or the synthesizer cannot be made. The bad files of a stack
  // are reported together, as one box; *riferito, when given, tells whether
  // that report explains a nullptr.
  [[nodiscard]] static std::unique_ptr<FluidSynthSource> create(int rate, const Options& options,
                                                                bool* riferito = nullptr);
  // The voices that every synthesizer of the process has taken from a
  // sounding note for a new one, polyphony being reached, since the process
  // began: the difference over a performance is what it stole.
  static uint64_t vociRubate();
  ~FluidSynthSource() override;

  // System messages and data without a status byte are ignored.
  void apply(uint32_t message) override;
  // Through FluidSynth's own handling; the common kinds it leaves alone (GS
  // reset, XG System On, GM and GM2 System On, universal master volume, GS
  // "use for rhythm part") are applied here. Every reset also brings the
  // master volume back to full.
  void sysex(const uint8_t* message, size_t size) override;
  void release() override;
  // The player's volume, 0 to 1, on top of the gain and the song's master
  // volume; from any thread, taken at the next render.
  void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
  void render(float* left, float* right, int frames) override;
  bool sounding() const override;
  // On several threads only.
  bool aPassi() const override;
  void passo(int k) override;
  void renderPassi(float* left, float* right, int steps, bool* suona) override;

  // How threads synthesizers share channels and voices: no more groups than
  // channels with notes (when any are counted) nor than leave 16 voices
  // each; the channels, most notes first, each to the group with the fewest
  // notes so far; each group's voices in proportion to its notes, at least
  // one, together voci.
  struct Divisione {
    uint8_t gruppoDi[16] = {};  // each channel's group
    std::vector<int> voci;      // each group's, one group on one thread
  };
  static Divisione divisione(int threads, const std::array<uint64_t, 16>& noteCanali, int voci);

  // The SoundFonts loaded, the winning one first.
  const std::vector<std::string>& soundFonts() const { return soundFonts_; }
  const std::string& soundFont() const { return soundFonts_.front(); }

 private:
  struct Impl;
  explicit FluidSynthSource(std::unique_ptr<Impl> impl, std::vector<std::string> soundFonts);
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> soundFonts_;
  std::atomic<float> volume_{1.0f};
  // The gain, the song's master volume times the player's volume.
  void applicaGain();
};
