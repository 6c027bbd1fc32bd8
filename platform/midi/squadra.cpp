/*
 * Hands the parts of a job to a fixed set of threads through one packed atomic word. esegui()
 * writes the job's fields and then publishes the word; workers looping in lavora() see the new
 * turn and claim parts through prendi(), as the caller does. fatte_ counts the parts that have
 * returned, and esegui() waits for all of them before the fields may change. Calls to esegui()
 * must therefore not overlap or nest on one team.
 */
#include "platform/midi/squadra.h"

#include <chrono>

namespace {
// How long a worker spins for the next job before it sleeps: longer than
// what the caller does between two render steps.
constexpr auto kAttesaAttiva = std::chrono::microseconds(200);

inline void pausa() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

uint32_t turnoDi(uint64_t v) { return uint32_t(v >> 32); }
int partiDi(uint64_t v) { return int((v >> 16) & 0xFFFF); }
int prossimaDi(uint64_t v) { return int(v & 0xFFFF); }
}  // namespace

Squadra::Squadra(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { lavora(); });
}

Squadra::~Squadra() {
  {
    // Setting the flag under the mutex keeps it from falling between a worker's test of its wait
    // condition and its sleep, where the notification would be lost.
    std::lock_guard<std::mutex> l(mutex_);
    fine_.store(true);
  }
  sveglia_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void Squadra::prendi(uint32_t turno) {
  uint64_t v = lavoro_.load(std::memory_order_acquire);
  while (turnoDi(v) == turno && prossimaDi(v) < partiDi(v)) {
    // A failed exchange reloads v, so the loop tests turn and parts again. On success v keeps the
    // old word, whose low bits are the part taken. Adding 1 never carries into the parts field,
    // since next is below parts.
    if (!lavoro_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    job_(context_, prossimaDi(v));
    fatte_.fetch_add(1, std::memory_order_acq_rel);
    v = lavoro_.load(std::memory_order_acquire);
  }
}

void Squadra::esegui(int parts, Lavoro job, void* context) {
  if (parts <= 0) return;
  if (workers_.empty() || parts == 1) {
    for (int i = 0; i < parts; ++i) job(context, i);
    return;
  }
  // Every part of the last job is done: no worker reads these now.
  job_ = job;
  context_ = context;
  fatte_.store(0, std::memory_order_relaxed);
  const uint32_t turno = turnoDi(lavoro_.load(std::memory_order_relaxed)) + 1;
  // Turn 5 with 3 parts is 5 << 32 | 3 << 16, next part 0. This store and the load of dormienti_
  // are both sequentially consistent, as are the sleeper's count and test: either the caller sees
  // the sleeper or the sleeper sees the new turn.
  lavoro_.store(uint64_t(turno) << 32 | uint64_t(parts & 0xFFFF) << 16, std::memory_order_seq_cst);
  if (dormienti_.load(std::memory_order_seq_cst) > 0) {
    std::lock_guard<std::mutex> l(mutex_);
    sveglia_.notify_all();
  }
  prendi(turno);
  for (int giri = 0; fatte_.load(std::memory_order_acquire) < parts; ++giri) {
    if (giri < 1000)
      pausa();
    else
      std::this_thread::yield();
  }
}

void Squadra::lavora() {
  // The word starts at turn 0 and the first job is turn 1, so a new worker waits until there is
  // one.
  uint32_t visto = 0;
  for (;;) {
    uint32_t turno = turnoDi(lavoro_.load(std::memory_order_acquire));
    if (turno == visto) {
      // Spin a while, then sleep until the next job or the end.
      const auto limite = std::chrono::steady_clock::now() + kAttesaAttiva;
      for (int giri = 1; (turno = turnoDi(lavoro_.load(std::memory_order_acquire))) == visto && !fine_.load();
           ++giri) {
        pausa();
        // The clock is read once in 64 laps, to keep most laps down to the atomic loads and the
        // pause.
        if (giri % 64 == 0 && std::chrono::steady_clock::now() > limite) break;
      }
      if (turno == visto && !fine_.load()) {
        std::unique_lock<std::mutex> l(mutex_);
        dormienti_.fetch_add(1, std::memory_order_seq_cst);
        sveglia_.wait(l, [&] { return turnoDi(lavoro_.load(std::memory_order_seq_cst)) != visto || fine_.load(); });
        dormienti_.fetch_sub(1, std::memory_order_seq_cst);
        turno = turnoDi(lavoro_.load(std::memory_order_acquire));
      }
    }
    if (fine_.load()) return;
    if (turno == visto) continue;
    // A worker that was late takes up the newest turn directly; the ones it missed were finished
    // without it.
    visto = turno;
    prendi(turno);
  }
}
