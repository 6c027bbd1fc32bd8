// The performance's trace: what it records of the tones handed to the tone
// generator.
#include "tools/traccia_esecuzione.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace
