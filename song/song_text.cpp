#include "song/song_text.h"

#include <cstdint>

namespace {
// Windows-1252 for 0x80..0x9F; the undefined positions map to the C1 controls
// as Windows does.
const char16_t kCp1252Alti[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the valid UTF-8 prefix, or -1 when the bytes are not UTF-8. A
// sequence cut off by the end of the bytes (a text cut to its buffer) ends
// the prefix, but only after a complete multi-byte sequence: a lone accented
// letter at the end is Windows-1252.
long prefissoUtf8(const std::string& b) {
  const size_t n = b.size();
  bool multiByte = false;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    size_t len = 0;
    uint32_t minimo = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      minimo = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      minimo = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      minimo = 0x10000;
    } else {
      return -1;
    }
    uint32_t cp = c & (0xFF >> (len + 1));
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(b[i + k]);
      if ((t & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (k < len) return multiByte ? static_cast<long>(i) : -1;  // cut off at the end
    if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    multiByte = true;
    i += len;
  }
  return static_cast<long>(n);
}

void aggiungiUtf8(std::string& out, char16_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

std::string testoInUtf8(const std::string& bytes) {
  const long valido = prefissoUtf8(bytes);
  if (valido >= 0) return bytes.substr(0, static_cast<size_t>(valido));
  std::string s;
  s.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    aggiungiUtf8(s, c >= 0x80 && c < 0xA0 ? kCp1252Alti[c - 0x80] : char16_t(c));
  }
  return s;
}
