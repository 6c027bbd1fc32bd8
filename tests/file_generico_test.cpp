/*
 * Checks the byte reader beneath the song loader, by writing small files and reading them back
 * through FileGenerico. Opening reports through an error flag and a message box. The number
 * readers build their values from single bytes and lower the shared count AncoraDaLeggere for each
 * byte they get, while the tag reader leaves that count alone. Failed reads return -2, which can
 * also be a genuine value, so the tables compare the messages shown as well as the results.
 */
#include "song/file_generico.h"

#include <gtest/gtest.h>

#include "support/recording_presenter.h"
#include "support/test_files.h"

namespace {
using Texts = std::vector<std::string>;

// Writes the bytes to a file of its own and opens it. The constructor of FileGenerico takes the
// error flag by reference, so the flag is a member that is ready before the file is opened.
struct Reader {
  std::string path;
  int8_t errore = 0;
  std::unique_ptr<FileGenerico> file;
  explicit Reader(const Bytes& bytes) {
    static int n = 0;
    path = writeTempFile("reader" + std::to_string(n++) + ".bin", bytes);
    file = std::make_unique<FileGenerico>(path.c_str(), errore);
  }
};

TEST(FileGenerico, OpeningAMissingFileShowsItsMessageAndSetsTheFlag) {
  RecordingPresenter boxes;
  int8_t errore = 0;
  FileGenerico f((tempDir() + "/does-not-exist.mid").c_str(), errore);
  EXPECT_EQ(errore, -2);
  EXPECT_EQ(f.Aperto, 0);
  EXPECT_EQ(boxes.texts(), Texts{"Non esiste il file"});
  EXPECT_EQ(boxes.boxes[0].caption, "Errore");
}

// The directory name alone has 120 characters, so the full path is longer than a short fixed
// buffer could hold. A cut path would fail to open or differ from NomeFile.
TEST(FileGenerico, KeepsALongLinuxPathWhole) {
  std::string dir = tempDir() + "/" + std::string(120, 'd');
  ASSERT_EQ(runCommand("mkdir -p '" + dir + "'", nullptr), 0);
  std::string path = writeTempFile(std::string(120, 'd') + "/song.mid", Bytes{1});
  // Starts nonzero, so a successful opening has to clear it.
  int8_t errore = 1;
  FileGenerico f(path.c_str(), errore);
  EXPECT_EQ(errore, 0);
  EXPECT_EQ(f.Aperto, 1);
  EXPECT_EQ(std::string(f.NomeFile), path);
}

struct IntCase {
  const char* name;
  Bytes bytes;
  int kind;  // 0 LeggiVari, 1 Leggi16bit, 2 Leggi32bit
  // Wide enough for the result of each of the three readers, so negative results are compared
  // without loss.
  int64_t expected;
  // How far AncoraDaLeggere falls. A read that fails at the end of the file is not counted: the
  // truncated quantity 81 consumes 1.
  int32_t consumed;
  Texts messages;
};

class Primitives : public ::testing::TestWithParam<IntCase> {};

// The messages tell a real -2 from a failure: FF FE read as 16 bits gives -2 with no message,
// while a missing second byte gives -2 together with one.
TEST_P(Primitives, ReadValueCountAndMessages) {
  const IntCase& c = GetParam();
  RecordingPresenter boxes;
  Reader r(c.bytes);
  r.file->AncoraDaLeggere = 100;
  int64_t v = c.kind == 0 ? r.file->LeggiVari() : c.kind == 1 ? r.file->Leggi16bit() : r.file->Leggi32bit();
  EXPECT_EQ(v, c.expected);
  EXPECT_EQ(100 - r.file->AncoraDaLeggere, c.consumed);
  EXPECT_EQ(boxes.texts(), c.messages);
}

// A variable-length quantity carries 7 bits per byte and goes on while the top bit is set: 81 00
// is 1 * 128 + 0 = 128. Only the low 32 bits are kept, so in the six-byte case the leading 1 is
// shifted out and 5 remains. The 16-bit value is signed: E7 28 is 59176 - 65536 = -6360.
INSTANTIATE_TEST_SUITE_P(
    Table, Primitives,
    ::testing::Values(IntCase{"vlq_one_byte_zero", {0x00}, 0, 0, 1, {}},
                      IntCase{"vlq_two_bytes", {0x81, 0x00}, 0, 128, 2, {}},
                      IntCase{"vlq_four_bytes_max", {0xFF, 0xFF, 0xFF, 0x7F}, 0, 0x0FFFFFFF, 4, {}},
                      IntCase{"vlq_five_bytes_keeps_low_32_bits", {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0, -1, 5, {}},
                      IntCase{"vlq_six_bytes_shifts_out_high_bits", {0x81, 0x80, 0x80, 0x80, 0x80, 0x05}, 0, 5, 6, {}},
                      IntCase{"vlq_truncated", {0x81}, 0, -2, 1, {"Fine File Prematura"}},
                      IntCase{"be16_480", {0x01, 0xE0}, 1, 480, 2, {}},
                      IntCase{"be16_fffe_reads_as_failure_value", {0xFF, 0xFE}, 1, -2, 2, {}},
                      IntCase{"be16_signed", {0xE7, 0x28}, 1, -6360, 2, {}},
                      IntCase{"be16_truncated", {0x01}, 1, -2, 1, {"Fine File Prematura"}},
                      IntCase{"be32_six", {0, 0, 0, 6}, 2, 6, 4, {}},
                      IntCase{"be32_truncated_stops_at_first_failure", {0, 0}, 2, -2, 2, {"Fine File Prematura"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TagCase {
  const char* name;
  Bytes bytes;
  int expected;
  Texts messages;
};

class Tags : public ::testing::TestWithParam<TagCase> {};

// The result separates three outcomes: the last character for a match, -1 when the file ends
// before the first byte, and -2 when it ends inside the tag or a byte differs. Only the differing
// byte shows a message.
TEST_P(Tags, ResultAndMessages) {
  const TagCase& c = GetParam();
  RecordingPresenter boxes;
  Reader r(c.bytes);
  r.file->AncoraDaLeggere = 7;
  EXPECT_EQ(r.file->LeggiCaratteri("MTrk"), c.expected);
  EXPECT_EQ(boxes.texts(), c.messages);
  EXPECT_EQ(r.file->AncoraDaLeggere, 7) << "tag bytes are not counted";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tags,
    ::testing::Values(TagCase{"match_returns_last_byte", {'M', 'T', 'r', 'k'}, 'k', {}},
                      TagCase{"empty_file_is_clean_end", {}, -1, {}},
                      TagCase{"end_after_two_bytes", {'M', 'T'}, -2, {}},
                      TagCase{"fourth_byte_differs", {'M', 'T', 'r', 'x'}, -2, {"Si aspettavano i caratteri MTrk"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Comparison stops at the first byte that differs and nothing is put back: M and x are gone, so
// the next byte read is r.
TEST(FileGenerico, MismatchedTagLeavesItsBytesConsumed) {
  RecordingPresenter boxes;
  Reader r({'M', 'x', 'r', 'k', 0x42});
  EXPECT_EQ(r.file->LeggiCaratteri("MTrk"), -2);
  EXPECT_EQ(r.file->LeggiC(), 'r');
}

// Only the low eight bits of each argument count: 0x101 gives 01 and 0x1FF gives FF. Four bytes FF
// FF FF FE join to -2, the same number that a failed read returns.
TEST(FileGenerico, Joiners) {
  EXPECT_EQ(FileGenerico::to32bit(0x101, 2, 3, 0x1FF), 0x010203FF);
  EXPECT_EQ(FileGenerico::to32bit(0xFF, 0xFF, 0xFF, 0xFE), -2);
  EXPECT_EQ(FileGenerico::to16bit(0x101, 0x1E0), 480);
}
}  // namespace

namespace {
// A chunk length of 2^31 or more is a negative count: each byte read counts it
// on down, through the wrap at the bottom of the range.
TEST(FileGenerico, TheByteCountWrapsBelowItsLowestValue) {
  // Plain signed subtraction below INT32_MIN is undefined in C++, so the count has to be lowered
  // in a way that wraps to INT32_MAX.
  RecordingPresenter boxes;
  Reader r({0x11, 0x22});
  r.file->AncoraDaLeggere = INT32_MIN;
  EXPECT_EQ(r.file->LeggiC(), 0x11);
  EXPECT_EQ(r.file->AncoraDaLeggere, INT32_MAX);
  EXPECT_EQ(r.file->LeggiC(), 0x22);
  EXPECT_EQ(r.file->AncoraDaLeggere, INT32_MAX - 1);
}
}  // namespace
