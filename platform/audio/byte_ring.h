#pragma once
// A fixed-capacity single-producer single-consumer store of byte strings.
// The producer copies each string in whole (never split across the end of
// the store); the consumer takes them in the order written. Neither side
// locks nor allocates.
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
    if (n > N) return -1;
    uint64_t head = head_.load(std::memory_order_relaxed);
    uint64_t offset = head % N;
    uint64_t start = offset + n > N ? head + (N - offset) : head;
    if (start + n - tail_.load(std::memory_order_acquire) > N) return -1;
    if (n > 0) std::memcpy(data_ + start % N, bytes, n);
    head_.store(start + n, std::memory_order_release);
    return static_cast<int64_t>(start);
  }
  // The string pushed at where; valid until done(where, n).
  const uint8_t* at(int64_t where) const { return data_ + static_cast<uint64_t>(where) % N; }
  // Gives back the room of the string at where, n bytes long, and of all
  // before it.
  void done(int64_t where, size_t n) { tail_.store(static_cast<uint64_t>(where) + n, std::memory_order_release); }

 private:
  uint8_t data_[N];
  alignas(64) std::atomic<uint64_t> head_{0};
  alignas(64) std::atomic<uint64_t> tail_{0};
};
