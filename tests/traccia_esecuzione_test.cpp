// The performance's trace: what it records of the tones handed to the tone
// generator, and of many messages, past the blocks it records in.
#include "tools/traccia_esecuzione.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <string>
#include <vector>

// Allocations of a block's size or more made on each thread, counted.
namespace {
constexpr size_t kGrande = 256 * 1024;
thread_local int grandi = 0;
}  // namespace

void* operator new(size_t size) {
  if (size >= kGrande) ++grandi;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// What the operator new above took from malloc goes back to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

class OrologioVero : public MonotonicClock {
 public:
  uint32_t nowMs() override {
    auto d = std::chrono::steady_clock::now() - inizio_;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  std::chrono::steady_clock::time_point inizioDi(uint32_t ms) override { return inizio_ + std::chrono::milliseconds(ms); }

 private:
  std::chrono::steady_clock::time_point inizio_ = std::chrono::steady_clock::now();
};

// A generator whose output stalls while `fermo` is set.
class ToniFinti : public ToneGenerator {
 public:
  void setLength(int) override {}
  void setFrequency(int hz) override { hz_ = hz; }
  void setAction(int action) override {
    if (action == 1 && !fermo) suonati.push_back(hz_);
  }
  bool suonerebbe() override { return !fermo; }
  bool fermo = false;
  std::vector<int> suonati;

 private:
  int hz_ = 1;
};

std::vector<std::string> righe(const TracciaEsecuzione& traccia) {
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(traccia.scrivi(f));
  std::rewind(f);
  std::vector<std::string> out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) out.emplace_back(buf);
  std::fclose(f);
  return out;
}

TEST(TracciaToni, OnlyTheTonesSoundedAreHandedOver) {
  OrologioVero orologio;
  ToniFinti toni;
  TracciaEsecuzione traccia(orologio);
  Platform p;
  p.tone = &toni;
  Platform q = traccia.avvolgi(p);
  traccia.inizia();
  // 440 before a stall, 3 asked for during it, 880 after.
  const struct {
    int hz;
    bool fermo;
  } richieste[] = {{440, false}, {500, true}, {600, true}, {700, true}, {880, false}};
  for (const auto& r : richieste) {
    toni.fermo = r.fermo;
    q.tone->setFrequency(r.hz);
    q.tone->setLength(14);
    q.tone->setAction(1);
  }
  EXPECT_EQ(toni.suonati, (std::vector<int>{440, 880}));
  std::vector<std::string> r = righe(traccia);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[0].find("tone 440 14"), std::string::npos) << r[0];
  EXPECT_NE(r[1].find("tone 880 14"), std::string::npos) << r[1];
}

class UscitaMuta : public MidiOutputs {
 public:
  unsigned count() const override { return 1; }
  std::string name(unsigned) const override { return "muta"; }
  OpenResult open(Handle& handle, unsigned) override {
    handle = 0;
    return kOk;
  }
  void shortMsg(Handle, uint32_t) override {}
  void longMsg(Handle, const uint8_t*, size_t) override {}
  void close(Handle) override {}
};

// The blocks after the first are made on a thread of their own: every message
// is written once and in its place, whether the next block was ready when the
// last filled (a pause between blocks: the recording thread then allocates no
// block) or still being made (back to back).
TEST(TracciaMessaggi, EveryMessageInOrderAcrossBlocks) {
  for (bool pausa : {false, true}) {
    SCOPED_TRACE(pausa ? "a pause before each block fills" : "back to back");
    OrologioVero orologio;
    UscitaMuta uscita;
    TracciaEsecuzione traccia(orologio);
    Platform p;
    p.midi = &uscita;
    Platform q = traccia.avvolgi(p);
    traccia.inizia();
    const uint32_t n = 3 * 16384 + 7;
    const int primaGrandi = grandi;
    for (uint32_t i = 0; i < n; ++i) {
      if (pausa && i % 16384 == 16000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Status 0x90 to 0x9F, key and velocity from i: each line its own.
      q.midi->shortMsg(0, 0x90u | (i & 0x0F) | (((i >> 4) & 0x7F) << 8) | (((i >> 11) & 0x7F) << 16));
    }
    // With time to make them, the blocks are ready when taken: the sends
    // never wait for one.
    if (pausa) {
      EXPECT_EQ(grandi - primaGrandi, 0) << "blocks made on the recording thread";
    }
    std::vector<std::string> r = righe(traccia);
    ASSERT_EQ(r.size(), n);
    for (uint32_t i = 0; i < n; ++i) {
      char atteso[16];
      std::snprintf(atteso, sizeof atteso, "%02x %02x %02x\n", 0x90u | (i & 0x0F), (i >> 4) & 0x7F, (i >> 11) & 0x7F);
      ASSERT_NE(r[i].find(atteso), std::string::npos) << i << ": " << r[i];
    }
  }
}

}  // namespace
