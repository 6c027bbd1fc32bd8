#include "ui/testo_file.h"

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
int prefissoUtf8(const QByteArray& b) {
  const int n = b.size();
  bool multiByte = false;
  int i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    int len = 0;
    unsigned int minimo = 0;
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
    unsigned int cp = c & (0xFF >> (len + 1));
    int k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(b[i + k]);
      if ((t & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (k < len) return multiByte ? i : -1;  // cut off at the end
    if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    multiByte = true;
    i += len;
  }
  return n;
}
}  // namespace

QString decodificaTesto(const QByteArray& bytes) {
  const int valido = prefissoUtf8(bytes);
  if (valido >= 0) return QString::fromUtf8(bytes.constData(), valido);
  QString s;
  s.reserve(bytes.size());
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    s.append(c >= 0x80 && c < 0xA0 ? QChar(kCp1252Alti[c - 0x80]) : QChar(c));
  }
  return s;
}

QString rigaTesto(const char* testo) {
  QString s = decodificaTesto(QByteArray(testo ? testo : ""));
  for (QChar& c : s)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  return s;
}

QString primiCaratteri(const QString& s, int n) {
  int unita = 0;
  for (int caratteri = 0; unita < s.size() && caratteri < n; ++caratteri)
    unita += (s[unita].isHighSurrogate() && unita + 1 < s.size() && s[unita + 1].isLowSurrogate()) ? 2 : 1;
  return s.left(unita);
}
