#pragma once
// A team of threads that runs the parts of one job at a time: the calling
// thread takes parts too, and esegui() returns once every part is done. Made
// for many short jobs in a row (a render step each): between jobs the
// workers spin a while before they sleep. Not for the real-time path, where
// the caller must never wait on other threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class Squadra {
 public:
  // threads counts the caller: threads - 1 workers (none for 1 or less).
  explicit Squadra(int threads);
  ~Squadra();
  Squadra(const Squadra&) = delete;
  Squadra& operator=(const Squadra&) = delete;

  int threads() const { return int(workers_.size()) + 1; }

  // Runs job(context, i) for every i from 0 to parts - 1, each once: part i
  // on thread i % threads() (the caller is thread 0), so that a part keeps
  // its thread from job to job. Returns when all have returned.
  using Lavoro = void (*)(void* context, int part);
  void esegui(int parts, Lavoro job, void* context);

 private:
  void lavora(int thread);
  void parti(int thread);

  // The last job a worker has finished, on a cache line of its own.
  struct alignas(64) Fatto {
    std::atomic<uint32_t> turno{0};
  };

  std::vector<Fatto> fatti_;  // one per worker
  std::vector<std::thread> workers_;
  Lavoro job_ = nullptr;
  void* context_ = nullptr;
  int parts_ = 0;
  alignas(64) std::atomic<uint32_t> turno_{0};  // one more for each job handed out
  std::atomic<bool> fine_{false};
  std::atomic<int> dormienti_{0};  // workers asleep on sveglia_
  std::mutex mutex_;
  std::condition_variable sveglia_;
};
