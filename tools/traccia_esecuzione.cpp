/*
 * Wraps a platform's MIDI, tone and sample outputs so that each send is recorded with its due time
 * and its actual time, then passed on. The player tells a deadline through invio(), and the next
 * recorded send takes it and uses it up. Entries go into fixed-size blocks, a spare one being made
 * on a second thread, so that recording seldom has to allocate. inizia() sets the zero from which
 * scrivi() reckons every time, so it has to come before the performance, and scrivi() after it.
 */
#include "tools/traccia_esecuzione.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "play/midisong_wave.h"

namespace {
// Whole microseconds of ns, rounded down also below zero.
int64_t inUs(int64_t ns) { return ns >= 0 ? ns / 1000 : -((-ns + 999) / 1000); }
}  // namespace

// Records short and long messages before passing them on, so the time noted does not include what
// the real output takes. The other calls go straight through and leave a pending deadline alone.
class TracciaEsecuzione::Midi : public MidiOutputs {
 public:
  Midi(TracciaEsecuzione& traccia, MidiOutputs& dentro) : traccia_(traccia), dentro_(dentro) {}
  unsigned count() const override { return dentro_.count(); }
  std::string name(unsigned id) const override { return dentro_.name(id); }
  OpenResult open(Handle& handle, unsigned id) override { return dentro_.open(handle, id); }
  void shortMsg(Handle handle, uint32_t message) override {
    int64_t ora = adessoNs();
    traccia_.registra(ora, Tipo::kCorto, message, 0, traccia_.prendiDovuto());
    dentro_.shortMsg(handle, message);
  }
  void longMsg(Handle handle, const uint8_t* message, size_t size) override {
    int64_t ora = adessoNs();
    // The bytes are copied into one shared buffer and the entry keeps their offset, not a pointer,
    // because the buffer may move as it grows.
    std::vector<uint8_t>& byte = traccia_.esclusivi_;
    uint32_t dove = static_cast<uint32_t>(byte.size());
    byte.insert(byte.end(), message, message + size);
    traccia_.registra(ora, Tipo::kEsclusivo, dove, static_cast<uint32_t>(size), traccia_.prendiDovuto());
    dentro_.longMsg(handle, message, size);
  }
  void close(Handle handle) override { dentro_.close(handle); }
  void setVolume(float volume) override { dentro_.setVolume(volume); }

 private:
  TracciaEsecuzione& traccia_;
  MidiOutputs& dentro_;
};

// One tone at a time: a tone told to follow the one before it is due when
// that one has ended, that is when its setAction returned.
class TracciaEsecuzione::Tono : public ToneGenerator {
 public:
  Tono(TracciaEsecuzione& traccia, ToneGenerator& dentro) : traccia_(traccia), dentro_(dentro) {}
  void setLength(int ms) override {
    length_ = ms;
    dentro_.setLength(ms);
  }
  void setFrequency(int hz) override {
    frequency_ = hz;
    dentro_.setFrequency(hz);
  }
  void setAction(int action) override {
    // A tone that is not sounded (the output stalls) is not handed over.
    bool suona = action == 1 && dentro_.suonerebbe();
    // Asked before the tone is handed over, and kept, because the same answer decides below
    // whether an end time is noted.
    if (suona) {
      int64_t ora = adessoNs();
      int64_t dovuto = traccia_.prendiDovuto();
      // A chained tone cannot start before the last one ends: due at 100 ms with the last ended at
      // 103 ms, it is recorded as due at 103 ms. A tone without a deadline stays without one.
      if (dovuto != kNessuno && fine_ != kNessuno) dovuto = std::max(dovuto, fine_);
      traccia_.registra(ora, Tipo::kTono, static_cast<uint32_t>(frequency_ > 0 ? frequency_ : 1),
                        static_cast<uint32_t>(length_ > 0 ? length_ : 1), dovuto);
    }
    dentro_.setAction(action);
    // In whole microseconds, rounded down: the next tone, handed over after
    // it, is never shown before its due time.
    if (suona) fine_ = adessoNs() / 1000 * 1000;
  }

 private:
  TracciaEsecuzione& traccia_;
  ToneGenerator& dentro_;
  int length_ = 1;
  int frequency_ = 1;
  int64_t fine_ = kNessuno;  // when the last tone ended
};

// Turns each cue into the sample's number in the song, found by comparing pointers with the song's
// own samples. Without a song, or when nothing matches, the number is 0; song numbers start at 1.
class TracciaEsecuzione::Campioni : public SamplePlayer {
 public:
  Campioni(TracciaEsecuzione& traccia, SamplePlayer& dentro) : traccia_(traccia), dentro_(dentro) {}
  using SamplePlayer::play;
  std::shared_ptr<const PreparedSample> prepare(const uint8_t* image, uint32_t size) override {
    return dentro_.prepare(image, size);
  }
  bool play(const std::shared_ptr<const PreparedSample>& sample, bool wait) override {
    int64_t ora = adessoNs();
    uint32_t n = 0;
    const MidiSongWave* song = traccia_.song;
    for (int k = 1; song && sample && k <= song->NumeroWav; ++k)
      if (song->CampioniWav[k] == sample) n = static_cast<uint32_t>(k);
    traccia_.registra(ora, Tipo::kCampione, n, 0, traccia_.prendiDovuto());
    return dentro_.play(sample, wait);
  }
  void stop() override { dentro_.stop(); }

 private:
  TracciaEsecuzione& traccia_;
  SamplePlayer& dentro_;
};

// The thread starts last, once the first block is in place. As daFare_ begins true, it makes the
// first spare block at once.
TracciaEsecuzione::TracciaEsecuzione(MonotonicClock& clock) : clock_(clock) {
  esclusivi_.reserve(65536);
  blocchi_.reserve(64);
  // The first block now, its pages touched: a performance of up to kBlocco
  // entries records without allocating.
  blocchi_.emplace_back(kBlocco);
  usati_ = 0;
  preparatore_ = std::thread([this] { prepara(); });
}

TracciaEsecuzione::~TracciaEsecuzione() {
  {
    // Set under the mutex so that the thread cannot miss it between testing its condition and
    // going to sleep. The join must follow, as the thread uses this object's members.
    std::lock_guard<std::mutex> lock(mutex_);
    basta_ = true;
  }
  chiesto_.notify_one();
  preparatore_.join();
}

void TracciaEsecuzione::prepara() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    chiesto_.wait(lock, [this] { return daFare_ || basta_; });
    if (basta_) return;
    daFare_ = false;
    // The block is allocated and filled with the lock released, so that registra() never waits for
    // it. No spare is overwritten, because daFare_ is set again only when registra() has taken the
    // last one.
    lock.unlock();
    std::vector<Voce> blocco(kBlocco);
    lock.lock();
    riserva_ = std::move(blocco);
  }
}

// The returned platform points into this object, which must therefore outlive its use. A second
// call replaces the wrappers and leaves the pointers of an earlier result dangling.
Platform TracciaEsecuzione::avvolgi(const Platform& p) {
  Platform q = p;
  if (p.midi) {
    midi_ = std::make_unique<Midi>(*this, *p.midi);
    q.midi = midi_.get();
  }
  if (p.tone) {
    tono_ = std::make_unique<Tono>(*this, *p.tone);
    q.tone = tono_.get();
  }
  if (p.samples) {
    campioni_ = std::make_unique<Campioni>(*this, *p.samples);
    q.samples = campioni_.get();
  }
  avanti_ = p.scadenze;
  q.scadenze = this;
  return q;
}

int64_t TracciaEsecuzione::adessoNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TracciaEsecuzione::inizia() {
  // The next millisecond is taken because the current one has already begun; the performance then
  // starts on a whole millisecond of the clock.
  auto zero = clock_.inizioDi(clock_.nowMs() + 1u);
  zeroNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(zero.time_since_epoch()).count();
  timespec ts = {static_cast<time_t>(zeroNs_ / 1000000000), static_cast<long>(zeroNs_ % 1000000000)};
  // The wait is to an absolute time, so starting again after a signal does not lengthen it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
  // Drops a deadline told before the start, which would otherwise attach to the first send.
  dovuto_ = kNessuno;
}

int64_t TracciaEsecuzione::zeroUs() const { return inUs(zeroNs_); }

void TracciaEsecuzione::attesa(uint32_t origineMs, double dopoUs) {
  if (avanti_) avanti_->attesa(origineMs, dopoUs);
}

// The due time is dopoUs microseconds after the start of millisecond origineMs: 1500.25 adds
// 1500250 ns. It replaces a deadline that no send has used.
void TracciaEsecuzione::invio(uint32_t origineMs, double dopoUs) {
  int64_t origine =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.inizioDi(origineMs).time_since_epoch()).count();
  dovuto_ = origine + std::llround(dopoUs * 1000.0);
  if (avanti_) avanti_->invio(origineMs, dopoUs);
}

// Clearing it makes a second send under the same deadline show "-" in the trace.
int64_t TracciaEsecuzione::prendiDovuto() {
  int64_t d = dovuto_;
  dovuto_ = kNessuno;
  return d;
}

void TracciaEsecuzione::registra(int64_t inviatoNs, Tipo tipo, uint32_t a, uint32_t b, int64_t dovutoNs) {
  if (usati_ == kBlocco) {
    bool preso = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // An empty riserva_ means that the thread has not finished. The block is then made here, and
      // the late spare serves the next change.
      if (!riserva_.empty()) {
        blocchi_.push_back(std::move(riserva_));
        riserva_ = std::vector<Voce>();
        daFare_ = true;
        preso = true;
      }
    }
    if (preso)
      chiesto_.notify_one();
    else
      blocchi_.emplace_back(kBlocco);  // still being made: one here
    usati_ = 0;
  }
  // The due time comes first in Voce but last among this method's parameters; both are int64_t, so
  // the compiler would not catch a swap.
  blocchi_.back()[usati_++] = Voce{dovutoNs, inviatoNs, tipo, a, b};
}

bool TracciaEsecuzione::scrivi(std::FILE* file) const {
  for (size_t k = 0; k < blocchi_.size(); ++k) {
    // Only the last block can be partly filled; a new one is added when the one before is full.
    size_t n = k + 1 == blocchi_.size() ? usati_ : kBlocco;
    for (size_t i = 0; i < n; ++i) {
      const Voce& v = blocchi_[k][i];
      // The due time is rounded to the nearest microsecond and the sent time down: 1234600 ns
      // after zero prints as 1235 when due and 1234 when sent. A send 300 ns before zero prints as
      // -1.
      if (v.dovutoNs == kNessuno)
        std::fputs("-\t", file);
      else
        std::fprintf(file, "%lld\t", static_cast<long long>(inUs(v.dovutoNs - zeroNs_ + 500)));
      std::fprintf(file, "%lld\t", static_cast<long long>(inUs(v.inviatoNs - zeroNs_)));
      switch (v.tipo) {
        case Tipo::kCorto:
          // The status is the lowest byte: 0x7F3C90 prints as "90 3c 7f".
          std::fprintf(file, "%02x %02x %02x\n", v.a & 0xFF, (v.a >> 8) & 0xFF, (v.a >> 16) & 0xFF);
          break;
        case Tipo::kEsclusivo:
          std::fputs("sysex", file);
          for (uint32_t j = 0; j < v.b; ++j) std::fprintf(file, " %02x", esclusivi_[v.a + j]);
          std::fputc('\n', file);
          break;
        case Tipo::kTono:
          std::fprintf(file, "tone %u %u\n", v.a, v.b);
          break;
        case Tipo::kCampione:
          std::fprintf(file, "wav %u\n", v.a);
          break;
      }
    }
  }
  // The flush brings out errors still hidden in the buffer; ferror also reports those of earlier
  // writes.
  return std::fflush(file) == 0 && !std::ferror(file);
}
