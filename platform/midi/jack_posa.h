#pragma once
// Where a message goes in the period a JACK process callback fills: the
// frame of the moment it was sent, one period later, so that every message
// keeps its distance from the others. No libjack here.
#include <cstdint>

// The offset in a period of frames frames that begins at frame inizio of a
// message due at frame dovuto (its sending's frame plus one period): its own
// offset, but not before minimo (where the message before it went, so that
// the order holds) and at 0 for one that is late; kPiuTardi when it belongs
// to a later period. Frame counts wrap: they are compared by difference.
inline constexpr int64_t kPiuTardi = -1;

inline int64_t posizioneNelPeriodo(uint32_t dovuto, uint32_t inizio, uint32_t frames, uint32_t minimo) {
  const int32_t scarto = static_cast<int32_t>(dovuto - inizio);
  if (scarto >= static_cast<int64_t>(frames)) return kPiuTardi;
  int64_t offset = scarto < 0 ? 0 : scarto;
  if (offset < minimo) offset = minimo;
  if (offset >= frames) offset = frames - 1;
  return offset;
}
