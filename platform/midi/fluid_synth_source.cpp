#include "platform/midi/fluid_synth_source.h"

#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/apri_file.h"
#include "platform/errore.h"
#include "platform/midi/soundfont_search.h"
#include "platform/sysex_kind.h"

namespace {
constexpr int kMaxFrames = 1024;

std::atomic<uint64_t> vociRubate_{0};

// FluidSynth's words for a voice that polyphony takes when every voice is
// in use: the one it kills to start a new note ("Killing voice", at
// FLUID_DBG in 2.3, at other levels in other versions), or the new note's
// own when no voice can be killed (a FLUID_WARN: notes struck in the same
// block as the voices they would take). Called on the thread that renders.
void contaRubate(int, const char* message, void*) {
  static constexpr char kUccisa[] = "Killing voice";
  static constexpr char kMancata[] = "Failed to allocate a synthesis process";
  if (message && (std::strncmp(message, kUccisa, sizeof kUccisa - 1) == 0 ||
                  std::strncmp(message, kMancata, sizeof kMancata - 1) == 0))
    vociRubate_.fetch_add(1, std::memory_order_relaxed);
}

// Failures reach the caller as results; FluidSynth's own log stays quiet
// but for the voices it steals, which are counted.
void quietFluidSynth() {
  static std::once_flag done;
  std::call_once(done, [] {
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    fluid_set_log_function(FLUID_WARN, contaRubate, nullptr);
    fluid_set_log_function(FLUID_INFO, contaRubate, nullptr);
    fluid_set_log_function(FLUID_DBG, contaRubate, nullptr);
  });
}
enum class Testa { kSoundFont, kMancante, kIlleggibile, kAltro };

// Whether path starts like a SoundFont 2 or 3 file ("RIFF" size "sfbk").
// Other files never reach FluidSynth, whose other loaders would complain;
// nor does a FIFO, whose open would block. A SoundFont stays open in *fd.
Testa testaSoundFont(const std::string& path, int* fd) {
  *fd = apriLettura(path.c_str());
  if (*fd < 0) return errno == ENOENT ? Testa::kMancante : Testa::kIlleggibile;
  unsigned char head[12] = {};
  ssize_t n = pread(*fd, head, sizeof head, 0);
  struct stat st;
  bool errore = n < 0 || fstat(*fd, &st) != 0;
  bool sf = n == ssize_t(sizeof head) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
  // A file cut short is refused here too, before the loaders of other formats see it.
  uint32_t riff = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 | uint32_t(head[7]) << 24;
  Testa t = errore ? Testa::kIlleggibile
            : sf && S_ISREG(st.st_mode) && st.st_size >= 8 && uint64_t(st.st_size) - 8 >= riff ? Testa::kSoundFont
                                                                                              : Testa::kAltro;
  if (t != Testa::kSoundFont) {
    close(*fd);
    *fd = -1;
  }
  return t;
}

// The name FluidSynth opens for the SoundFont open in fd: the file itself
// through /proc, so that what was checked is what loads, even if path now
// names a FIFO. path where there is no /proc.
std::string nomePerFluidSynth(int fd, const std::string& path) {
  std::string proprio = "/proc/self/fd/" + std::to_string(fd);
  return access(proprio.c_str(), R_OK) == 0 ? proprio : path;
}

std::string messaggioSoundFont(Testa t, const std::string& path) {
  if (t == Testa::kMancante) return traduciCon("Non esiste il SoundFont %s", path);
  if (t == Testa::kIlleggibile) return traduciCon("Errore nella lettura del SoundFont %s", path);
  return traduciCon("Il file %s non è un SoundFont", path);
}
}  // namespace

struct FluidSynthSource::Impl {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  // The SoundFonts checked, open for the synthesizer's life: FluidSynth
  // knows them by the name of their descriptor.
  std::vector<int> aperti;
  float gain = 0.2f;  // as built: master volume scales it
  float left[kMaxFrames];
  float right[kMaxFrames];
  ~Impl() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
    for (int fd : aperti) close(fd);
  }
  // Loads the SoundFont checked open in fd; false when FluidSynth cannot.
  bool carica(int fd, const std::string& path) {
    aperti.push_back(fd);
    return fluid_synth_sfload(synth, nomePerFluidSynth(fd, path).c_str(), 1) != FLUID_FAILED;
  }
};

std::vector<std::string> FluidSynthSource::defaultSoundFonts() { return searchSoundFonts(); }

uint64_t FluidSynthSource::vociRubate() {
  quietFluidSynth();
  return vociRubate_.load(std::memory_order_relaxed);
}

std::unique_ptr<FluidSynthSource> FluidSynthSource::create(int rate, const Options& options, bool* riferito) {
  if (riferito) *riferito = false;
  quietFluidSynth();
  const bool effects = options.effects;
  auto impl = std::make_unique<Impl>();
  impl->settings = new_fluid_settings();
  if (!impl->settings) return nullptr;
  fluid_settings_setnum(impl->settings, "synth.sample-rate", rate);
  // Only the audio thread touches the synthesizer once it is built.
  fluid_settings_setint(impl->settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(impl->settings, "synth.reverb.active", effects ? 1 : 0);
  fluid_settings_setint(impl->settings, "synth.chorus.active", effects ? 1 : 0);
  if (options.gain >= 0) fluid_settings_setnum(impl->settings, "synth.gain", options.gain);
  if (options.polyphony > 0) fluid_settings_setint(impl->settings, "synth.polyphony", options.polyphony);
  impl->synth = new_fluid_synth(impl->settings);
  if (!impl->synth) return nullptr;
  impl->gain = fluid_synth_get_gain(impl->synth);
  if (options.stack.empty()) {
    for (const std::string& path : options.search) {
      int fd;
      if (testaSoundFont(path, &fd) != Testa::kSoundFont) continue;
      if (impl->carica(fd, path)) {
        return std::unique_ptr<FluidSynthSource>(new FluidSynthSource(std::move(impl), {path}));
      }
    }
    return nullptr;
  }
  // FluidSynth looks in the SoundFont loaded last first: the stack loads
  // from its bottom. The reports come in the order the files were named.
  const std::vector<std::string>& stack = options.stack;
  std::vector<Testa> esiti(stack.size());
  std::vector<int> fd(stack.size(), -1);
  for (size_t i = 0; i < stack.size(); ++i) esiti[i] = testaSoundFont(stack[i], &fd[i]);
  for (size_t i = stack.size(); i-- > 0;) {
    if (esiti[i] == Testa::kSoundFont && !impl->carica(fd[i], stack[i])) esiti[i] = Testa::kAltro;
  }
  std::vector<std::string> loaded;
  std::vector<std::string> rifiutati;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (esiti[i] == Testa::kSoundFont)
      loaded.push_back(stack[i]);
    else
      rifiutati.push_back(messaggioSoundFont(esiti[i], stack[i]));
  }
  // One box however many there are.
  ErroriMsg(rifiutati, "Errore");
  if (loaded.empty()) {
    if (riferito) *riferito = true;
    return nullptr;
  }
  return std::unique_ptr<FluidSynthSource>(new FluidSynthSource(std::move(impl), std::move(loaded)));
}

FluidSynthSource::FluidSynthSource(std::unique_ptr<Impl> impl, std::vector<std::string> soundFonts)
    : impl_(std::move(impl)), soundFonts_(std::move(soundFonts)) {}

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

namespace {
// The channel of a GS part's block number: block 0 is part 10, blocks 1 to 9
// parts 1 to 9, blocks 10 to 15 parts 11 to 16.
int canaleGs(int blocco) { return blocco == 0 ? 9 : blocco <= 9 ? blocco - 1 : blocco; }
}  // namespace

void FluidSynthSource::sysex(const uint8_t* m, size_t n) {
  if (n < 3 || m[0] != 0xF0 || m[n - 1] != 0xF7) return;
  fluid_synth_t* s = impl_->synth;
  const SysexClass tipo = classifySysex(m, n);
  // The GM System Off is left to FluidSynth; the others only when exact.
  const bool reset = isSysexReset(tipo.kind) && tipo.kind != SysexKind::kGmSystemOff && tipo.exact;
  int handled = 0;
  fluid_synth_sysex(s, reinterpret_cast<const char*>(m + 1), int(n - 2), nullptr, nullptr, &handled, 0);
  if (reset) {
    // FluidSynth resets some kinds itself, but never its gain: every reset
    // brings the master volume back to full here.
    if (!handled) {
      fluid_synth_system_reset(s);
      for (int c = 0; c < 16; ++c) fluid_synth_set_channel_type(s, c, c == 9 ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
    }
    fluid_synth_set_gain(s, impl_->gain);
    return;
  }
  if (handled) return;
  if (tipo.kind == SysexKind::kMasterVolume) {
    int volume = (m[5] & 0x7F) | (m[6] & 0x7F) << 7;
    fluid_synth_set_gain(s, impl_->gain * float(volume) / 16383.0f);
    return;
  }
  if (tipo.kind == SysexKind::kGsRhythmPart) {
    int channel = canaleGs(m[6] & 0x0F);
    int sfont = 0, bank = 0, program = 0;
    fluid_synth_get_program(s, channel, &sfont, &bank, &program);
    fluid_synth_set_channel_type(s, channel, m[8] == 0 ? CHANNEL_TYPE_MELODIC : CHANNEL_TYPE_DRUM);
    fluid_synth_bank_select(s, channel, m[8] == 0 ? 0 : 128);
    fluid_synth_program_change(s, channel, program);  // takes the kit, or the melodic preset, at once
    return;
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
