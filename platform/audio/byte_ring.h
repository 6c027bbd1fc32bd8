#pragma once
// A fixed-capacity single-producer single-consumer store of byte strings.
// The producer copies each string in whole (never split across the end of
// the store: one that does not fit before the end starts again at the
// beginning); the consumer takes them in the order written. Any string up to
// N bytes long fits once the store is empty. Neither side locks nor
// allocates.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <size_t N>
class ByteRing {
  static_assert(std::atomic<uint64_t>::is_always_lock_free, "the store must not lock");

 public:
  // Copies n bytes in; returns where they are (for at() and done()), or -1
  // when there is no room now (none ever when n > N).
  [[nodiscard]] int64_t push(const uint8_t* bytes, size_t n) {
    int64_t start = place(n);
    if (start < 0) return -1;
    if (n > 0) std::memcpy(data_ + uint64_t(start) % N, bytes, n);
    head_.store(uint64_t(start) + n, std::memory_order_release);
    return start;
  }
  // Producer side: true when push(n bytes) would take them now.
  bool fits(size_t n) const { return place(n) >= 0; }
  // The string pushed at where; valid until done(where, n).
  const uint8_t* at(int64_t where) const { return data_ + static_cast<uint64_t>(where) % N; }
  // Gives back the room of the string at where, n bytes long, and of all
  // before it.
  void done(int64_t where, size_t n) { tail_.store(static_cast<uint64_t>(where) + n, std::memory_order_release); }

 private:
  // Where n bytes would go now, or -1.
  int64_t place(size_t n) const {
    if (n > N) return -1;
    uint64_t head = head_.load(std::memory_order_relaxed);
    uint64_t offset = head % N;
    uint64_t start = offset + n > N ? head + (N - offset) : head;
    uint64_t tail = tail_.load(std::memory_order_acquire);
    // The room skipped at the end holds nothing: in an empty store the
    // string may reach over it.
    if (tail != head && start + n - tail > N) return -1;
    return static_cast<int64_t>(start);
  }

  uint8_t data_[N];
  alignas(64) std::atomic<uint64_t> head_{0};
  alignas(64) std::atomic<uint64_t> tail_{0};
};
