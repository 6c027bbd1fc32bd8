#pragma once
// WAV images for sample-player tests and a reader for rendered 16-bit files.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wavtest {

using Bytes = std::vector<uint8_t>;

inline void put(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A WAV image: format tag 1 (PCM), 3 (float) or 7 (mu-law); samples given
// as raw codes (for PCM, signed values; 8-bit PCM is offset by 128 here).
inline Bytes image(int format, int rate, int channels, int bits, const std::vector<int32_t>& samples) {
  Bytes data;
  for (int32_t s : samples) {
    if (format == 1 && bits == 8) put(data, uint32_t(s + 128), 1);
    else put(data, uint32_t(s), bits / 8);
  }
  Bytes b;
  tag(b, "RIFF");
  put(b, uint32_t(4 + 8 + 16 + 8 + data.size()), 4);
  tag(b, "WAVE");
  tag(b, "fmt ");
  put(b, 16, 4);
  put(b, uint32_t(format), 2);
  put(b, uint32_t(channels), 2);
  put(b, uint32_t(rate), 4);
  put(b, uint32_t(rate * channels * bits / 8), 4);
  put(b, uint32_t(channels * bits / 8), 2);
  put(b, uint32_t(bits), 2);
  tag(b, "data");
  put(b, uint32_t(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// frames of a constant level (-1 to 1) per channel, as PCM of bits.
inline Bytes constantPcm(int rate, int bits, const std::vector<double>& levels, int frames) {
  std::vector<int32_t> s;
  double full = std::ldexp(1.0, bits - 1) - 1;
  for (int i = 0; i < frames; ++i)
    for (double l : levels) s.push_back(int32_t(std::lround(l * full)));
  return image(1, rate, int(levels.size()), bits, s);
}

inline Bytes constantFloat(int rate, const std::vector<double>& levels, int frames) {
  std::vector<int32_t> s;
  for (int i = 0; i < frames; ++i)
    for (double l : levels) {
      float f = float(l);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      s.push_back(int32_t(u));
    }
  return image(3, rate, int(levels.size()), 32, s);
}

// A rendered 16-bit stereo WAV file as read back.
struct Mix {
  int rate = 0;
  std::vector<int16_t> left, right;
  size_t frames() const { return left.size(); }
};

// Reads the canonical 44-byte-header files that the file sink writes; empty
// on any mismatch.
inline Mix readMix(const std::string& path) {
  Mix m;
  std::ifstream f(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  auto u16 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
  if (b.size() < 44 || std::memcmp(&b[0], "RIFF", 4) != 0 || std::memcmp(&b[36], "data", 4) != 0) return m;
  if (u16(20) != 1 || u16(22) != 2 || u16(34) != 16 || u32(40) != b.size() - 44 || u32(4) != b.size() - 8) return m;
  m.rate = int(u32(24));
  for (size_t at = 44; at + 4 <= b.size(); at += 4) {
    m.left.push_back(int16_t(u16(at)));
    m.right.push_back(int16_t(u16(at + 2)));
  }
  return m;
}

// First index at or after from where |x| exceeds threshold; -1 if none.
template <typename T>
inline int64_t onset(const std::vector<T>& x, double threshold, size_t from = 0) {
  for (size_t i = from; i < x.size(); ++i)
    if (std::fabs(double(x[i])) > threshold) return int64_t(i);
  return -1;
}

}  // namespace wavtest
