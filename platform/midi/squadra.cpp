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
}  // namespace

Squadra::Squadra(int threads) : fatti_(threads > 1 ? size_t(threads - 1) : 0) {
  for (size_t i = 0; i < fatti_.size(); ++i) workers_.emplace_back([this, i] { lavora(int(i) + 1); });
}

Squadra::~Squadra() {
  {
    std::lock_guard<std::mutex> l(mutex_);
    fine_.store(true);
  }
  sveglia_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void Squadra::parti(int thread) {
  for (int i = thread; i < parts_; i += threads()) job_(context_, i);
}

void Squadra::esegui(int parts, Lavoro job, void* context) {
  if (parts <= 0) return;
  if (workers_.empty() || parts == 1) {
    for (int i = 0; i < parts; ++i) job(context, i);
    return;
  }
  // The workers read these only after they see the new turn, and the next
  // job is not written before they have all said they are done.
  job_ = job;
  context_ = context;
  parts_ = parts;
  const uint32_t turno = turno_.load(std::memory_order_relaxed) + 1;
  turno_.store(turno, std::memory_order_seq_cst);
  if (dormienti_.load(std::memory_order_seq_cst) > 0) {
    std::lock_guard<std::mutex> l(mutex_);
    sveglia_.notify_all();
  }
  parti(0);
  for (Fatto& f : fatti_) {
    for (int giri = 0; f.turno.load(std::memory_order_acquire) != turno; ++giri) {
      if (giri < 1000)
        pausa();
      else
        std::this_thread::yield();
    }
  }
}

void Squadra::lavora(int thread) {
  Fatto& fatto = fatti_[size_t(thread - 1)];
  uint32_t visto = 0;
  for (;;) {
    uint32_t turno = turno_.load(std::memory_order_acquire);
    if (turno == visto) {
      // Spin a while, then sleep until the next job or the end.
      const auto limite = std::chrono::steady_clock::now() + kAttesaAttiva;
      for (int giri = 1; (turno = turno_.load(std::memory_order_acquire)) == visto && !fine_.load(); ++giri) {
        pausa();
        if (giri % 64 == 0 && std::chrono::steady_clock::now() > limite) break;
      }
      if (turno == visto) {
        std::unique_lock<std::mutex> l(mutex_);
        dormienti_.fetch_add(1, std::memory_order_seq_cst);
        sveglia_.wait(l, [&] { return turno_.load(std::memory_order_seq_cst) != visto || fine_.load(); });
        dormienti_.fetch_sub(1, std::memory_order_seq_cst);
        turno = turno_.load(std::memory_order_acquire);
      }
    }
    if (fine_.load()) return;
    if (turno == visto) continue;
    visto = turno;
    parti(thread);
    fatto.turno.store(turno, std::memory_order_release);
  }
}
