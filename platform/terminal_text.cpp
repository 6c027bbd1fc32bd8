#include "platform/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace {
// Length of the valid UTF-8 sequence at p (1 to 4), 0 when there is none.
size_t sequenza(const unsigned char* p, size_t rest) {
  unsigned char c = p[0];
  size_t n;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (rest < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates, values past U+10FFFF and the C1 controls.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ||
      cp <= 0x9F)
    return 0;
  return n;
}
}  // namespace

std::string perTerminale(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t size = text.size();
  for (size_t i = 0; i < size;) {
    unsigned char c = p[i];
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
      continue;
    }
    size_t n = c >= 0x80 ? sequenza(p + i, size - i) : 0;
    if (n > 0) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    // A C1 control written as a valid two-byte sequence is escaped whole.
    size_t escaped = (c == 0xC2 && i + 1 < size && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F) ? 2 : 1;
    for (size_t k = 0; k < escaped; ++k) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", p[i + k]);
      out += hex;
    }
    i += escaped;
  }
  return out;
}
