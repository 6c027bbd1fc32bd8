#include "platform/midi/fluid_synth_source.h"

#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/apri_file.h"
#include "platform/errore.h"
#include "platform/midi/soundfont_search.h"
#include "platform/midi/squadra.h"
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

// One short message on synthesizer s.
void applica(fluid_synth_t* s, uint32_t message) {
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
  std::vector<std::string> caricati;  // those names, in the order loaded
  float gain = 0.2f;     // as built: master volume and the player's volume scale it
  float master = 1.0f;   // the song's universal master volume
  float volume = 1.0f;   // the player's volume applied
  float left[kMaxFrames];
  float right[kMaxFrames];
  // On several threads: one synthesizer per group of channels (group 0 is
  // synth, each further one a synthesizer of its own, set up as synth is),
  // each sharing the polyphony and rendering on the team, with its own mix.
  // The messages wait, marked with the step they come before, until
  // renderPassi renders the steps.
  struct Evento {
    enum Tipo : uint8_t { kCorto, kEsclusivo, kRilascio } tipo;
    int passo;
    uint32_t messaggio;  // a short message; a system-exclusive one's index in esclusivi
  };
  struct Esclusivo {
    size_t dove, size;  // in byteEsclusivi
    SysexClass tipo;
  };
  struct Gruppo {
    fluid_synth_t* synth = nullptr;
    bool caricato = false;  // with every SoundFont
    int voci = 0;  // its share of the polyphony
    std::vector<Evento> eventi;
    std::vector<float> left, right;
    bool suona[VoiceSource::kMaxPassi] = {};
  };
  std::vector<Gruppo> gruppi;  // empty on one thread
  uint8_t gruppoDi[16] = {};  // each channel's group
  std::vector<Esclusivo> esclusivi;
  std::vector<uint8_t> byteEsclusivi;
  int passo = 0;  // of the messages now handed over
  int passi = 0;  // that the team renders
  std::unique_ptr<Squadra> squadra;
  bool suona[VoiceSource::kMaxPassi] = {};
  ~Impl() {
    squadra.reset();
    for (size_t g = 1; g < gruppi.size(); ++g)
      if (gruppi[g].synth) delete_fluid_synth(gruppi[g].synth);
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
    for (int fd : aperti) close(fd);
  }
  // Loads the SoundFont checked open in fd; false when FluidSynth cannot.
  bool carica(int fd, const std::string& path) {
    aperti.push_back(fd);
    std::string nome = nomePerFluidSynth(fd, path);
    if (fluid_synth_sfload(synth, nome.c_str(), 1) == FLUID_FAILED) return false;
    caricati.push_back(nome);
    return true;
  }
  // The groups of options, the further ones built by the team, their
  // SoundFonts loaded as synth's were (FluidSynth keeps one copy of the
  // samples of a file); false when one cannot be made.
  bool dividi(const Options& options) {
    int voci = 0;
    fluid_settings_getint(settings, "synth.polyphony", &voci);
    Divisione d = divisione(options.threads, options.noteCanali, voci);
    if (d.voci.size() <= 1) return true;
    std::copy(std::begin(d.gruppoDi), std::end(d.gruppoDi), gruppoDi);
    gruppi.resize(d.voci.size());
    for (size_t g = 0; g < gruppi.size(); ++g) {
      gruppi[g].voci = d.voci[g];
      gruppi[g].left.resize(size_t(VoiceSource::kMaxPassi) * 64);
      gruppi[g].right.resize(size_t(VoiceSource::kMaxPassi) * 64);
      gruppi[g].eventi.reserve(8192);
    }
    gruppi[0].synth = synth;
    gruppi[0].caricato = true;
    fluid_synth_set_polyphony(synth, gruppi[0].voci);
    squadra = std::make_unique<Squadra>(int(gruppi.size()));
    squadra->esegui(int(gruppi.size()) - 1, &Impl::costruisciGruppo, this);
    for (const Gruppo& g : gruppi)
      if (!g.caricato) return false;
    return true;
  }
  static void costruisciGruppo(void* context, int i) {
    Impl* impl = static_cast<Impl*>(context);
    Gruppo& g = impl->gruppi[size_t(i) + 1];
    g.synth = new_fluid_synth(impl->settings);
    if (!g.synth) return;
    for (const std::string& nome : impl->caricati)
      if (fluid_synth_sfload(g.synth, nome.c_str(), 1) == FLUID_FAILED) return;
    fluid_synth_set_polyphony(g.synth, g.voci);
    g.caricato = true;
  }
  void aTutti(Evento e) {
    for (Gruppo& g : gruppi) g.eventi.push_back(e);
  }
  // Group g renders the team's steps into its own mix, each after its messages.
  static void renderGruppo(void* context, int g) {
    Impl* impl = static_cast<Impl*>(context);
    Gruppo& gruppo = impl->gruppi[size_t(g)];
    fluid_synth_t* s = gruppo.synth;
    size_t e = 0;
    for (int k = 0; k < impl->passi; ++k) {
      for (; e < gruppo.eventi.size() && gruppo.eventi[e].passo <= k; ++e) impl->esegui(s, gruppo.eventi[e]);
      fluid_synth_write_float(s, 64, gruppo.left.data(), 64 * k, 1, gruppo.right.data(), 64 * k, 1);
      gruppo.suona[k] = fluid_synth_get_active_voice_count(s) > 0;
    }
    gruppo.eventi.clear();
  }
  void esegui(fluid_synth_t* s, const Evento& e) const;
};

namespace {
// The most voices of a group: FluidSynth's own limit.
constexpr int kMaxVoci = 65535;
}  // namespace

FluidSynthSource::Divisione FluidSynthSource::divisione(int threads, const std::array<uint64_t, 16>& noteCanali,
                                                        int voci) {
  Divisione d;
  int usati = 0;
  for (uint64_t n : noteCanali) usati += n > 0 ? 1 : 0;
  const bool contate = usati > 0;
  // No more groups than channels with notes, nor than leave 16 voices each.
  int gruppi = std::min({threads, 16, contate ? usati : 16, std::max(1, voci / 16)});
  if (gruppi <= 1) {
    d.voci = {voci};
    return d;
  }
  // The channels, most notes first, each to the group with fewest so far;
  // those without notes to the group with fewest channels.
  std::array<uint64_t, 16> carico{};
  std::vector<int> canali(16);
  for (int c = 0; c < 16; ++c) canali[size_t(c)] = c;
  if (!contate) {
    for (int c = 0; c < 16; ++c) d.gruppoDi[c] = uint8_t(c % gruppi);
  } else {
    std::stable_sort(canali.begin(), canali.end(),
                     [&](int a, int b) { return noteCanali[size_t(a)] > noteCanali[size_t(b)]; });
    std::array<int, 16> quanti{};
    for (int c : canali) {
      int meno = 0;
      for (int g = 1; g < gruppi; ++g) {
        bool meglio = noteCanali[size_t(c)] > 0 ? carico[size_t(g)] < carico[size_t(meno)]
                                                 : quanti[size_t(g)] < quanti[size_t(meno)];
        if (meglio) meno = g;
      }
      d.gruppoDi[c] = uint8_t(meno);
      carico[size_t(meno)] += noteCanali[size_t(c)];
      ++quanti[size_t(meno)];
    }
  }
  // The voices in proportion to the notes (evenly when none are counted),
  // what the rounding leaves to the largest remainders: together no more
  // than one synthesizer's.
  uint64_t totale = 0;
  for (int g = 0; g < gruppi; ++g) totale += contate ? carico[size_t(g)] : 1;
  d.voci.assign(size_t(gruppi), 0);
  std::vector<std::pair<uint64_t, int>> resti;
  int dati = 0;
  for (int g = 0; g < gruppi; ++g) {
    uint64_t peso = contate ? carico[size_t(g)] : 1;
    unsigned __int128 quota = (unsigned __int128)peso * uint64_t(voci);
    d.voci[size_t(g)] = int(quota / totale);
    resti.push_back({uint64_t(quota % totale), g});
    dati += d.voci[size_t(g)];
  }
  std::stable_sort(resti.begin(), resti.end(), [](auto& a, auto& b) { return a.first > b.first; });
  for (size_t i = 0; dati < voci; ++i, ++dati) ++d.voci[size_t(resti[i % resti.size()].second)];
  // Every group has a voice at least, taken from the largest.
  for (int& v : d.voci) {
    if (v > 0) continue;
    auto grande = std::max_element(d.voci.begin(), d.voci.end());
    --*grande;
    v = 1;
  }
  for (int& v : d.voci) v = std::min(v, kMaxVoci);
  return d;
}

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
        if (!impl->dividi(options)) return nullptr;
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
  if (!impl->dividi(options)) return nullptr;
  return std::unique_ptr<FluidSynthSource>(new FluidSynthSource(std::move(impl), std::move(loaded)));
}

FluidSynthSource::FluidSynthSource(std::unique_ptr<Impl> impl, std::vector<std::string> soundFonts)
    : impl_(std::move(impl)), soundFonts_(std::move(soundFonts)) {}

FluidSynthSource::~FluidSynthSource() = default;

void FluidSynthSource::apply(uint32_t message) {
  if (impl_->gruppi.empty()) {
    applica(impl_->synth, message);
    return;
  }
  int status = message & 0xFF;
  const Impl::Evento e{Impl::Evento::kCorto, impl_->passo, message};
  // The mode messages (omni, mono, poly) of a basic channel set the modes of
  // the channels after it too: every group hears them.
  if ((status & 0xF0) == 0xB0 && ((message >> 8) & 0x7F) >= 124)
    impl_->aTutti(e);
  else
    impl_->gruppi[impl_->gruppoDi[status & 0x0F]].eventi.push_back(e);
}

namespace {
// The channel of a GS part's block number: block 0 is part 10, blocks 1 to 9
// parts 1 to 9, blocks 10 to 15 parts 11 to 16.
int canaleGs(int blocco) { return blocco == 0 ? 9 : blocco <= 9 ? blocco - 1 : blocco; }

// The message m of n bytes, of kind tipo, on synthesizer s whose gain before
// the song's master volume is gain; master: that master volume, which resets
// and master volume messages change.
void sysexSu(fluid_synth_t* s, float gain, float& master, const SysexClass& tipo, const uint8_t* m, size_t n) {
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
    master = 1.0f;
    fluid_synth_set_gain(s, gain);
    return;
  }
  if (handled) return;
  if (tipo.kind == SysexKind::kMasterVolume) {
    int volume = (m[5] & 0x7F) | (m[6] & 0x7F) << 7;
    master = float(volume) / 16383.0f;
    fluid_synth_set_gain(s, gain * master);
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

// Lifts the pedals and releases every voice of s.
void rilascia(fluid_synth_t* s) {
  for (int channel = 0; channel < 16; ++channel) {
    fluid_synth_cc(s, channel, 64, 0);  // sustain
    fluid_synth_cc(s, channel, 66, 0);  // sostenuto
  }
  fluid_synth_all_notes_off(s, -1);
}
}  // namespace

void FluidSynthSource::Impl::esegui(fluid_synth_t* s, const Evento& e) const {
  switch (e.tipo) {
    case Evento::kCorto: applica(s, e.messaggio); break;
    case Evento::kEsclusivo: {
      const Esclusivo& x = esclusivi[e.messaggio];
      float master = 1.0f;  // a render's groups keep the player's volume at full
      sysexSu(s, gain, master, x.tipo, byteEsclusivi.data() + x.dove, x.size);
      break;
    }
    case Evento::kRilascio: rilascia(s); break;
  }
}

void FluidSynthSource::sysex(const uint8_t* m, size_t n) {
  if (n < 3 || m[0] != 0xF0 || m[n - 1] != 0xF7) return;
  const SysexClass tipo = classifySysex(m, n);
  if (impl_->gruppi.empty()) {
    sysexSu(impl_->synth, impl_->gain * impl_->volume, impl_->master, tipo, m, n);
    return;
  }
  // Every group hears every system-exclusive message, as one synthesizer
  // would: resets, tunings and master volume are the whole synthesizer's.
  impl_->esclusivi.push_back({impl_->byteEsclusivi.size(), n, tipo});
  impl_->byteEsclusivi.insert(impl_->byteEsclusivi.end(), m, m + n);
  impl_->aTutti({Impl::Evento::kEsclusivo, impl_->passo, uint32_t(impl_->esclusivi.size() - 1)});
}

void FluidSynthSource::release() {
  if (impl_->gruppi.empty())
    rilascia(impl_->synth);
  else
    impl_->aTutti({Impl::Evento::kRilascio, impl_->passo, 0});
}

bool FluidSynthSource::sounding() const {
  if (impl_->gruppi.empty()) return fluid_synth_get_active_voice_count(impl_->synth) > 0;
  for (const Impl::Gruppo& g : impl_->gruppi)
    if (!g.eventi.empty() || fluid_synth_get_active_voice_count(g.synth) > 0) return true;
  return false;
}

bool FluidSynthSource::aPassi() const { return !impl_->gruppi.empty(); }

void FluidSynthSource::passo(int k) { impl_->passo = k; }

void FluidSynthSource::renderPassi(float* left, float* right, int steps, bool* suona) {
  Impl& impl = *impl_;
  if (impl.gruppi.empty()) {
    // One synthesizer takes its messages at once.
    VoiceSource::renderPassi(left, right, steps, suona);
    return;
  }
  impl.passi = steps;
  impl.squadra->esegui(int(impl.gruppi.size()), &Impl::renderGruppo, &impl);
  const size_t frames = size_t(steps) * 64;
  // The groups in their order, so that the sum is the same every time.
  for (const Impl::Gruppo& g : impl.gruppi) {
    for (size_t i = 0; i < frames; ++i) {
      left[i] += g.left[i];
      right[i] += g.right[i];
    }
  }
  for (int k = 0; k < steps; ++k) {
    suona[k] = false;
    for (const Impl::Gruppo& g : impl.gruppi) suona[k] = suona[k] || g.suona[k];
  }
  impl.esclusivi.clear();
  impl.byteEsclusivi.clear();
  impl.passo = 0;
}

void FluidSynthSource::applicaGain() {
  impl_->volume = volume_.load(std::memory_order_relaxed);
  fluid_synth_set_gain(impl_->synth, impl_->gain * impl_->master * impl_->volume);
}

void FluidSynthSource::render(float* left, float* right, int frames) {
  if (!impl_->gruppi.empty()) {
    // Step by step: whatever was handed over comes before the first.
    for (int fatti = 0; fatti < frames;) {
      int passi = std::min((frames - fatti) / 64, VoiceSource::kMaxPassi);
      if (passi <= 0) break;
      renderPassi(left + fatti, right + fatti, passi, impl_->suona);
      fatti += passi * 64;
    }
    return;
  }
  if (volume_.load(std::memory_order_relaxed) != impl_->volume) applicaGain();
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
