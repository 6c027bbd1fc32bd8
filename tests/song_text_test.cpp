// Song texts as UTF-8: the bytes when they are UTF-8, else Windows-1252.
#include <gtest/gtest.h>

#include "song/song_text.h"

namespace {
TEST(SongText, Utf8WhenValidElseWindows1252) {
  struct Case {
    std::string bytes, utf8;
  } cases[] = {
      {"plain", "plain"},
      {"citt\xC3\xA0 \xE2\x82\xAC", "citt\xC3\xA0 \xE2\x82\xAC"},
      {"citt\xE0 \x80\x93\xFF", "citt\xC3\xA0 \xE2\x82\xAC\xE2\x80\x9C\xC3\xBF"},
      {"\xC3\xA8" "ab\xE2\x82", "\xC3\xA8" "ab"},             // cut inside its last character
      {"ab\xC3", "ab\xC3\x83"},                               // no UTF-8 before it: Windows-1252
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                       // overlong
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},       // a surrogate
      {"\x81\x9F", "\xC2\x81\xC5\xB8"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(testoInUtf8(c.bytes), c.utf8) << c.bytes;
}
}  // namespace
