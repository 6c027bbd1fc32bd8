// Loading when memory runs out: this program replaces the non-throwing
// allocation functions, so that one chosen allocation fails.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "support/recording_presenter.h"
#include "support/store_lines.h"
#include "support/test_files.h"
#include "support/test_song.h"

namespace {
// The throwing allocation that fails: the first of a size in [throwFrom,
// throwTo] (0: none).
size_t throwFrom = 0, throwTo = 0;
size_t failSize = 0;  // 0: nothing fails
int failSkip = 0;     // allocations of that size let through before the failure
// Array allocations other than store zones: how many, and the largest.
int arrays = 0;
size_t largestArray = 0;

bool shouldFail(size_t n) {
  if (failSize == 0 || n != failSize) return false;
  if (failSkip-- > 0) return false;
  failSize = 0;
  return true;
}
}  // namespace

// Out of line, so that the compiler pairs each delete with its new.
[[gnu::noinline]] void* operator new(std::size_t n) {
  if (throwFrom != 0 && n >= throwFrom && n <= throwTo) {
    throwFrom = 0;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (shouldFail(n)) return nullptr;
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (shouldFail(n)) return nullptr;
  if (n != size_t(Memoria::DimensioneZona)) {
    ++arrays;
    if (n > largestArray) largestArray = n;
  }
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

namespace {
using Texts = std::vector<std::string>;

std::string songFile() {
  Bytes body = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x10, 0x80, 0x3C, 0x00,
                0x00, 0xFF, 0x2F, 0x00};
  return writeTempFile("exhaust.mid", smf(0, 96, {body}));
}

struct Case {
  const char* name;
  size_t size;
  int skip;
  int8_t errore;
  Texts messages;
};

class OutOfMemory : public ::testing::TestWithParam<Case> {};

TEST_P(OutOfMemory, LoadingShowsItsChainAndLeavesASafeSong) {
  RecordingPresenter boxes;
  std::string path = songFile();
  failSize = GetParam().size;
  failSkip = GetParam().skip;
  int8_t errore = 0;
  TestSong song(path.c_str(), errore, nullptr);
  failSize = 0;
  EXPECT_EQ(errore, GetParam().errore);
  EXPECT_EQ(boxes.texts(), GetParam().messages);
  // Whatever the store holds can be read, verified and destroyed.
  if (song.Eventi) {
    storeLines(*song.Eventi);
    boxes.clear();
    song.Eventi->Verifica();
    ASSERT_EQ(boxes.boxes.size(), 1u);
  }
  EXPECT_STREQ(song.LeggiDurata(), "00:00");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutOfMemory,
    ::testing::Values(Case{"store_object", sizeof(Memoria), 0, -2, {"Memoria Esaurita allocando la prima zona"}},
                      Case{"first_zone",
                           size_t(Memoria::DimensioneZona),
                           0,
                           1,
                           {"Non c'è memoria per l'allocazione di una nuova ZonaMemoria"}},
                      Case{"payload_buffer",
                           128,
                           0,
                           -2,
                           {"Memoria Esaurita Messaggio", "Errore nella lettura di una traccia"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutOfMemory, StoreWithoutAZoneRefusesInsertsAndDeliversNothing) {
  RecordingPresenter boxes;
  failSize = size_t(Memoria::DimensioneZona);
  failSkip = 0;
  int8_t errore = 0;
  Memoria m(errore);
  EXPECT_EQ(errore, 1);
  boxes.clear();
  EXPECT_EQ(m.AllocaDato(0, 0x90, 1, 1), -2);
  EXPECT_EQ(m.AllocaTesto(0, "x"), -2);
  EXPECT_EQ(m.AllocaSuono(0, 1), -2);
  EXPECT_TRUE(storeLines(m).empty());
  m.Verifica();
  EXPECT_EQ(boxes.texts(), (Texts{"Memoria vuota", "Memoria vuota", "Memoria vuota", "Memoria vuota"}));
}

TEST(OutOfMemory, SecondZoneRefusedKeepsWhatWasStored) {
  RecordingPresenter boxes;
  int8_t errore = 0;
  Memoria m(errore);
  ASSERT_EQ(m.AllocaDato(1, 0x90, 1, 1), 0);
  m.Usati = Memoria::SogliaZona + 1;
  failSize = size_t(Memoria::DimensioneZona);
  failSkip = 0;
  EXPECT_EQ(m.AllocaDato(2, 0x90, 1, 1), -2);
  EXPECT_EQ(boxes.texts(),
            (Texts{"Non c'è memoria per l'allocazione di una nuova ZonaMemoria", "AllocaDataEventDato (caso 3)"}));
  EXPECT_EQ(m.Allocate, 1);
  EXPECT_EQ(storeLines(m), Texts{"1 90 01 01"});
}

struct PayloadCase {
  const char* name;
  Bytes length;  // the meta event's length as written
  size_t tail;   // bytes that follow it to the end of the file
  int maxArrays;
  size_t maxLargest;
  Texts messages;
};

class PayloadBuffer : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(PayloadBuffer, GrowsGeometricallyAndNeverHoldsASkippedPayload) {
  RecordingPresenter boxes;
  const PayloadCase& c = GetParam();
  Bytes body = cat({{0x00, 0xFF, 0x01}, c.length, Bytes(c.tail, 'a')});
  std::string path = writeTempFile("payload.mid", smf(0, 96, {body}));
  arrays = 0;
  largestArray = 0;
  int8_t errore = 0;
  TestSong song(path.c_str(), errore, nullptr);
  EXPECT_LE(arrays, c.maxArrays);
  EXPECT_LE(largestArray, c.maxLargest);
  EXPECT_EQ(boxes.texts(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PayloadBuffer,
    ::testing::Values(
        // 128, 256, ... 32768: nine buffers for the longest payload kept.
        PayloadCase{"longest_kept_text", vlq(32767), 32767, 9, 32768, {}},
        // 0x88 0x80 0x80 0x80 0x00 is 0x80000000: skipped to the end of the file.
        PayloadCase{"length_with_top_bit_set",
                    {0x88, 0x80, 0x80, 0x80, 0x00},
                    100000,
                    0,
                    0,
                    {"Fine File Prematura", "Errore nella lettura di un carattere di un messaggio",
                     "Errore nella lettura di una traccia"}}),
    [](const auto& info) { return std::string(info.param.name); });
TEST(OutOfMemory, AThrowingAllocationWhileLoadingIsALoadErrorAndTheSongStaysAsRead) {
  RecordingPresenter boxes;
  // A system-exclusive message of 700 bytes, kept in an allocation of its size.
  Bytes sysex = cat({{0x00, 0xF0}, vlq(700), Bytes(699, 0x01), {0xF7}});
  Bytes body = cat({{0x00, 0x90, 0x3C, 0x40}, sysex, {0x10, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
  std::string path = writeTempFile("throwing.mid", smf(0, 96, {body}));
  throwFrom = 690;
  throwTo = 720;
  int8_t errore = 0;
  TestSong song(path.c_str(), errore, nullptr);
  bool thrown = throwFrom == 0;
  throwFrom = 0;
  ASSERT_TRUE(thrown) << "no allocation of the message's size";
  EXPECT_EQ(errore, -2);
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.texts().back(), "Memoria Esaurita leggendo il file");
  ASSERT_NE(song.Eventi, nullptr);
  EXPECT_EQ(storeLines(*song.Eventi).front(), "0 90 3c 40");
}

TEST(OutOfMemory, ATempoTableThatCannotGrowEndsTheTrackWithItsChainAndStaysWhole) {
  // 300 tempo changes: the table's arrays of 4-byte entries grow from 256
  // entries to 512 (2048 bytes) at the 256th change, and that fails.
  RecordingPresenter boxes;
  Bytes body;
  for (int i = 0; i < 300; ++i) body.insert(body.end(), {0x01, 0xFF, 0x51, 0x03, 0x07, 0xA1, uint8_t(i)});
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::string path = writeTempFile("tempos.mid", smf(0, 96, {body}));
  throwFrom = throwTo = 2048;
  int8_t errore = 0;
  TestSong song(path.c_str(), errore, nullptr);
  bool thrown = throwFrom == 0;
  throwFrom = 0;
  ASSERT_TRUE(thrown) << "no allocation of 2048 bytes";
  EXPECT_EQ(errore, -2);
  EXPECT_EQ(boxes.texts(), (Texts{"Superati MaxTempi", "Errore nell'esecuzione del Meta Event",
                                  "Errore nella lettura di una traccia"}));
  ASSERT_EQ(song.NumTempi, 255);
  EXPECT_EQ(song.Tempi.size(), 256u);
  EXPECT_EQ(song.TickTempi.size(), 256u);
  EXPECT_EQ(song.SecondiTempi.size(), 256u);
  EXPECT_EQ(song.TickTempi[255], 255);
  EXPECT_EQ(song.Tempi[255], 0x07A1FE);
}
}  // namespace
