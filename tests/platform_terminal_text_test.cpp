/*
 * Runs a table of byte strings through perTerminale and compares each result exactly: control
 * bytes and malformed UTF-8 come out as \x and two lowercase hex digits, while printable text
 * passes.
 */
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

namespace {
struct Case {
  // Becomes the test's suffix, so it must be unique and hold only letters, digits and underscores.
  const char* name;
  // A std::string, so that it can carry a NUL byte.
  std::string in;
  std::string out;
};

class TerminalText : public ::testing::TestWithParam<Case> {};

TEST_P(TerminalText, ShowsControlsEscapedAndLeavesPrintableTextAlone) {
  EXPECT_EQ(perTerminale(GetParam().in), GetParam().out);
}

// "\x9b" "2J" is split because the hex escape would otherwise swallow the 2. The NUL case gives
// its length, 3, or the string would end after "a".
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalText,
    ::testing::Values(Case{"plain_ascii", "Track 1: Piano", "Track 1: Piano"},
                      Case{"csi_colour", "\x1b[31mred", "\\x1b[31mred"},
                      Case{"osc_title", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
                      Case{"cr_lf_tab_del", "a\rb\nc\td\x7f", "a\\x0db\\x0ac\\x09d\\x7f"},
                      Case{"eight_bit_csi", "\x9b" "2J", "\\x9b2J"},
                      Case{"c1_as_utf8", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
                      Case{"utf8_letters_pass", "caff\xc3\xa8 \xe2\x99\xaa \xf0\x9f\x8e\xb9", "caff\xc3\xa8 \xe2\x99\xaa \xf0\x9f\x8e\xb9"},
                      Case{"latin1_byte_escaped", "caff\xe8", "caff\\xe8"},
                      Case{"truncated_sequence", "\xe2\x99", "\\xe2\\x99"},
                      Case{"overlong_slash", "\xc0\xaf", "\\xc0\\xaf"},
                      Case{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      Case{"nul_inside", std::string("a\0b", 3), "a\\x00b"}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
