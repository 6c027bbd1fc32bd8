// Keys from the bytes a terminal sends in raw mode.
#include <gtest/gtest.h>

#include "tools/terminal_keys.h"

namespace {
using Tasti = std::vector<Tasto>;
const Tasto kLeft{Tasto::kSinistra, {}}, kRight{Tasto::kDestra, {}}, kUp{Tasto::kSu, {}}, kDown{Tasto::kGiu, {}},
    kPgUp{Tasto::kPaginaSu, {}}, kPgDn{Tasto::kPaginaGiu, {}}, kEsc{Tasto::kEsc, {}};
Tasto ch(const char* c) { return {Tasto::kCarattere, c}; }

TEST(TerminalKeys, SequencesAndCharactersInOneRead) {
  struct Case {
    const char* bytes;
    Tasti keys;
  } cases[] = {
      {"\x1b[D\x1b[C\x1b[A\x1b[B", {kLeft, kRight, kUp, kDown}},
      {"\x1bOD\x1bOC\x1bOA\x1bOB", {kLeft, kRight, kUp, kDown}},  // application cursor mode
      {"\x1b[5~\x1b[6~", {kPgUp, kPgDn}},
      {"\x1b[1;5C\x1b[5;2~", {kRight, kPgUp}},                    // with modifiers
      {"s3a", {ch("s"), ch("3"), ch("a")}},
      {"\xC2\xA3\xC2\xA7!", {ch("\xC2\xA3"), ch("\xC2\xA7"), ch("!")}},  // UTF-8 characters whole
      {"\x1b[15~x\x1bOPy", {ch("x"), ch("y")}},                    // unknown sequences dropped whole
      {"\r\x7f\x01q", {ch("q")}},                                  // controls are no characters
      {"\x80\xC3q", {ch("q")}},                                    // broken UTF-8 dropped
      {"\x1bq", {kEsc, ch("q")}},                                  // Escape before a character
  };
  for (const Case& c : cases) {
    LettoreTasti lettore;
    EXPECT_EQ(lettore.leggi(c.bytes, 1000), c.keys) << c.bytes + 1;
  }
}

TEST(TerminalKeys, ASequenceSplitAcrossReadsIsOneKey) {
  LettoreTasti lettore;
  EXPECT_EQ(lettore.leggi("\x1b", 0), Tasti{});
  EXPECT_EQ(lettore.leggi("[", 10), Tasti{});
  EXPECT_EQ(lettore.leggi("6", 20), Tasti{});
  EXPECT_EQ(lettore.leggi("~", 30), Tasti{kPgDn});
  EXPECT_EQ(lettore.leggi("\xE2\x82", 40), Tasti{});
  EXPECT_EQ(lettore.leggi("\xAC", 45), Tasti{ch("\xE2\x82\xAC")});
}

// Escape alone is the key only once nothing has followed it for a while; a
// sequence that never ends is dropped, and what follows reads as usual.
TEST(TerminalKeys, ALoneEscapeIsTheKeyAfterItsWait) {
  LettoreTasti lettore;
  EXPECT_EQ(lettore.leggi("\x1b", 100), Tasti{});
  EXPECT_EQ(lettore.leggi("", 100 + LettoreTasti::kAttesaEscMs - 1), Tasti{});
  EXPECT_EQ(lettore.leggi("", 100 + LettoreTasti::kAttesaEscMs), Tasti{kEsc});
  EXPECT_EQ(lettore.leggi("", 1000), Tasti{});
  EXPECT_EQ(lettore.leggi("\x1b[12", 2000), Tasti{});
  EXPECT_EQ(lettore.leggi("", 3000), (Tasti{kEsc, ch("["), ch("1"), ch("2")}));
  EXPECT_EQ(lettore.leggi("a", 3001), Tasti{ch("a")});
}
}  // namespace
