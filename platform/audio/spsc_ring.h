#pragma once
// A fixed-capacity single-producer single-consumer queue. push() is called by
// one thread and peek()/pop() by one other; neither locks nor allocates.
#include <array>
#include <atomic>
#include <cstddef>

template <typename T, size_t N>
class SpscRing {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "capacity must be a power of two");
  static_assert(std::atomic<size_t>::is_always_lock_free, "the ring must not lock");

 public:
  // False when the ring is full; the item is not queued.
  [[nodiscard]] bool push(const T& item) {
    size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == N) return false;
    items_[head & (N - 1)] = item;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // The oldest item, or nullptr when empty; valid until pop().
  const T* peek() const {
    size_t tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_acquire) == tail) return nullptr;
    return &items_[tail & (N - 1)];
  }
  // The item i places after the oldest, or nullptr past the newest; for a
  // consumer that reads ahead of what it pops.
  const T* peekAt(size_t i) const {
    size_t tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_acquire) - tail <= i) return nullptr;
    return &items_[(tail + i) & (N - 1)];
  }
  void pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  // Producer side: true when push() would refuse now.
  bool full() const { return head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire) == N; }
  bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }

 private:
  std::array<T, N> items_{};
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};
