#include "platform/midi/fluid_synth_source.h"

#include <fluidsynth.h>

#include <cstdio>
#include <cstring>

namespace {
constexpr int kMaxFrames = 1024;

// Failures reach the caller as results; FluidSynth's own log stays quiet.
void quietFluidSynth() {
  static bool done = false;
  if (done) return;
  done = true;
  fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}
// True when path starts like a SoundFont 2 file ("RIFF" size "sfbk"). Other
// files never reach FluidSynth, whose other loaders would complain.
bool looksLikeSoundFont(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[12] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
}
}  // namespace

struct FluidSynthSource::Impl {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  float left[kMaxFrames];
  float right[kMaxFrames];
  ~Impl() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

const std::vector<std::string>& FluidSynthSource::defaultSoundFonts() {
  static const std::vector<std::string> paths = {"/usr/share/sounds/sf2/default-GM.sf2",
                                                 "/usr/share/sounds/sf2/TimGM6mb.sf2"};
  return paths;
}

std::unique_ptr<FluidSynthSource> FluidSynthSource::create(int rate, const std::vector<std::string>& paths,
                                                           bool effects) {
  quietFluidSynth();
  auto impl = std::make_unique<Impl>();
  impl->settings = new_fluid_settings();
  if (!impl->settings) return nullptr;
  fluid_settings_setnum(impl->settings, "synth.sample-rate", rate);
  // Only the audio thread touches the synthesizer once it is built.
  fluid_settings_setint(impl->settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(impl->settings, "synth.reverb.active", effects ? 1 : 0);
  fluid_settings_setint(impl->settings, "synth.chorus.active", effects ? 1 : 0);
  impl->synth = new_fluid_synth(impl->settings);
  if (!impl->synth) return nullptr;
  for (const std::string& path : paths) {
    if (!looksLikeSoundFont(path)) continue;
    if (fluid_synth_sfload(impl->synth, path.c_str(), 1) != FLUID_FAILED) {
      return std::unique_ptr<FluidSynthSource>(new FluidSynthSource(std::move(impl), path));
    }
  }
  return nullptr;
}

FluidSynthSource::FluidSynthSource(std::unique_ptr<Impl> impl, std::string soundFont)
    : impl_(std::move(impl)), soundFont_(std::move(soundFont)) {}

FluidSynthSource::~FluidSynthSource() = default;

void FluidSynthSource::apply(uint32_t message) {
  fluid_synth_t* s = impl_->synth;
  int status = message & 0xFF;
  int channel = status & 0x0F;
  int d1 = (message >> 8) & 0x7F;
  int d2 = (message >> 16) & 0x7F;
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, channel, d1); break;
    case 0x90: fluid_synth_noteon(s, channel, d1, d2); break;  // velocity 0 is a note-off
    case 0xA0: fluid_synth_key_pressure(s, channel, d1, d2); break;
    case 0xB0: fluid_synth_cc(s, channel, d1, d2); break;
    case 0xC0: fluid_synth_program_change(s, channel, d1); break;
    case 0xD0: fluid_synth_channel_pressure(s, channel, d1); break;
    case 0xE0: fluid_synth_pitch_bend(s, channel, d1 | (d2 << 7)); break;
    default: break;
  }
}

void FluidSynthSource::release() {
  for (int channel = 0; channel < 16; ++channel) {
    fluid_synth_cc(impl_->synth, channel, 64, 0);  // sustain
    fluid_synth_cc(impl_->synth, channel, 66, 0);  // sostenuto
  }
  fluid_synth_all_notes_off(impl_->synth, -1);
}

bool FluidSynthSource::sounding() const { return fluid_synth_get_active_voice_count(impl_->synth) > 0; }

void FluidSynthSource::render(float* left, float* right, int frames) {
  while (frames > 0) {
    int n = frames < kMaxFrames ? frames : kMaxFrames;
    fluid_synth_write_float(impl_->synth, n, impl_->left, 0, 1, impl_->right, 0, 1);
    for (int i = 0; i < n; ++i) {
      left[i] += impl_->left[i];
      right[i] += impl_->right[i];
    }
    left += n;
    right += n;
    frames -= n;
  }
}
