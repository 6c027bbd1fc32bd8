#pragma once
// The trace of a real-time performance (fonivar-cli play --trace FILE): one
// line per message, tone or sample cue handed to an output, in the order
// handed over,
//
//   DUE_US <tab> SENT_US <tab> WHAT
//
// its due time as the player reckoned it, or "-" for what has none (the
// reset, the stop, what a command sends), and the time it was handed to the
// output, both in microseconds since the performance began; WHAT as `log`
// writes it: "SS PP QQ", "sysex F0 ... F7", "tone FREQ LEN", "wav N". A tone
// chained to the one before it is due when that one ended. The time zero is
// the start of the millisecond of the clock at which the performance began.
// Everything is kept in memory during the performance and written after it.
//
//   TracciaEsecuzione traccia(machine.clock());
//   Platform p = traccia.avvolgi(machine.platform());
//   ... build the song on p ...; traccia.song = song.get();
//   traccia.inizia();
//   ... perform it ...
//   traccia.scrivi(file);
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/monotonic_clock.h"
#include "platform/platform.h"

class MidiSongWave;

class TracciaEsecuzione : public Scadenze {
 public:
  explicit TracciaEsecuzione(MonotonicClock& clock);
  ~TracciaEsecuzione() override;
  TracciaEsecuzione(const TracciaEsecuzione&) = delete;
  TracciaEsecuzione& operator=(const TracciaEsecuzione&) = delete;

  // p with its outputs passing through the trace and its deadlines told to
  // it (and on to p's own). Services p lacks stay missing.
  Platform avvolgi(const Platform& p);
  // The performance begins: waits for the clock's next millisecond, the
  // trace's zero.
  void inizia();
  // The trace's zero on the monotonic clock (CLOCK_MONOTONIC), in
  // microseconds.
  int64_t zeroUs() const;
  // Writes the trace; false on a write error.
  bool scrivi(std::FILE* file) const;

  // Names the samples the cues start, by their numbers in the song.
  MidiSongWave* song = nullptr;

  void attesa(uint32_t origineMs, double dopoUs) override;
  void invio(uint32_t origineMs, double dopoUs) override;

 private:
  enum class Tipo : uint8_t { kCorto, kEsclusivo, kTono, kCampione };
  struct Voce {
    int64_t dovutoNs;  // kNessuno when it has none
    int64_t inviatoNs;
    Tipo tipo;
    uint32_t a;  // the short message, the sysex's first byte in esclusivi_, the frequency, the sample
    uint32_t b;  // the sysex's length, the tone's length
  };
  static constexpr int64_t kNessuno = INT64_MIN;
  static constexpr size_t kBlocco = 16384;  // entries per block of the record

  class Midi;
  class Tono;
  class Campioni;

  static int64_t adessoNs();
  // Records what was handed over at inviatoNs, with the due time told for it.
  void registra(int64_t inviatoNs, Tipo tipo, uint32_t a, uint32_t b, int64_t dovutoNs);
  // The due time told for what is handed over now, which it uses up.
  int64_t prendiDovuto();

  MonotonicClock& clock_;
  Scadenze* avanti_ = nullptr;  // the deadlines of the platform wrapped
  std::unique_ptr<Midi> midi_;
  std::unique_ptr<Tono> tono_;
  std::unique_ptr<Campioni> campioni_;
  int64_t zeroNs_ = 0;
  int64_t dovuto_ = kNessuno;
  // Whole blocks, so that recording never moves what is recorded.
  std::vector<std::vector<Voce>> blocchi_;
  size_t usati_ = kBlocco;  // entries used in the last block
  // The next block, made and its pages touched on a thread of its own
  // (preparatore_), so that taking one does not stop the sends for the
  // millisecond or more that a fresh 512 KB block costs.
  void prepara();
  std::mutex mutex_;
  std::condition_variable chiesto_;
  std::vector<Voce> riserva_;  // empty while it is being made
  bool daFare_ = true;         // a block is to be made
  bool basta_ = false;         // the trace goes
  std::thread preparatore_;
  std::vector<uint8_t> esclusivi_;
};
