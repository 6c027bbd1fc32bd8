#pragma once
// A team of threads that runs the parts of one job at a time: the calling
// thread takes parts too, and esegui() returns once every part is done. Made
// for many short jobs in a row (a render step each): between jobs the
// workers spin a while before they sleep, and a part goes to whichever
// thread takes it first, so that a worker the system has put aside holds
// up no part it has not begun. Not for the real-time path, where the caller
// must never wait on other threads.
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

  // Runs job(context, i) for every i from 0 to parts - 1 (at most 65,535),
  // each once, on any thread of the team; returns when all have returned.
  using Lavoro = void (*)(void* context, int part);
  void esegui(int parts, Lavoro job, void* context);

 private:
  void lavora();
  // Takes and runs parts of the job turno while there are any left.
  void prendi(uint32_t turno);

  std::vector<std::thread> workers_;
  Lavoro job_ = nullptr;
  void* context_ = nullptr;
  // The job handed out: its turn (one more for each) in the top 32 bits,
  // its parts in the next 16, the next part to take in the low 16. A part
  // is taken by moving the last on; the job's own fields are read only
  // after that, so a worker late for a job never reads the next one's.
  alignas(64) std::atomic<uint64_t> lavoro_{0};
  alignas(64) std::atomic<int> fatte_{0};  // parts of the job done
  std::atomic<bool> fine_{false};
  std::atomic<int> dormienti_{0};  // workers asleep on sveglia_
  std::mutex mutex_;
  std::condition_variable sveglia_;
};
