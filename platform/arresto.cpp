/*
 * Keeps the stop request in one lock-free atomic int, where 0 means none.
 */
#include "platform/arresto.h"

#include <atomic>

namespace {
std::atomic<int> segnaleArresto{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop request must be lock-free");
}  // namespace

void richiediArresto(int segnale) {
  int nessuno = 0;
  // Swaps only from 0: with 2 stored, a later 15 changes nothing.
  segnaleArresto.compare_exchange_strong(nessuno, segnale);
}

int arrestoRichiesto() { return segnaleArresto.load(std::memory_order_relaxed); }

void azzeraArresto() { segnaleArresto.store(0); }
