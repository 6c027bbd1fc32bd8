// The console event pump: Ctrl-C and the terminating signals as stop
// requests, its idle yield and its wake-up times.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/console_pump.h"
#include "platform/machine/sveglia.h"
#include "platform/midi/system_midi_outputs.h"

namespace {

TEST(ConsolePump, CtrlCRunsTheStopRequestOnceInsideTheNextPump) {
  ConsolePump pump;
  int stops = 0;
  pump.onInterrupt = [&] { ++stops; };
  pump.pumpOne();
  EXPECT_EQ(stops, 0);
  std::raise(SIGINT);
  EXPECT_EQ(stops, 0);  // nothing happens outside the pump
  pump.pumpOne();
  EXPECT_EQ(stops, 1);
  pump.pumpOne();
  EXPECT_EQ(stops, 1);
  std::raise(SIGINT);
  pump.pumpOne();
  EXPECT_EQ(stops, 2);
}

TEST(ConsolePump, CtrlCWithoutAHandlerIsDropped) {
  ConsolePump pump;
  pump.listen();
  std::raise(SIGINT);
  pump.pumpOne();  // no handler: the request is consumed, the program goes on
  int stops = 0;
  pump.onInterrupt = [&] { ++stops; };
  pump.pumpOne();
  EXPECT_EQ(stops, 0);
}

// A request not yet delivered absorbs the signals that follow it, so a
// second Ctrl-C still ends the performance through its stop.
TEST(ConsolePump, SignalsBeforeTheFirstIsHandledAreOneStopRequest) {
  ConsolePump pump;
  pump.listen();
  int stops = 0;
  pump.onInterrupt = [&] { ++stops; };
  std::raise(SIGINT);
  std::raise(SIGINT);
  pump.pumpOne();
  pump.pumpOne();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(ConsolePump::terminatingSignal(), 0) << "Ctrl-C only stops";
}

// SIGTERM, SIGHUP and SIGQUIT stop as Ctrl-C does and are kept for the exit
// status; the first one counts, and a new pump starts without it.
TEST(ConsolePump, TerminatingSignalsStopAndAreRemembered) {
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    ConsolePump pump;
    pump.listen();
    int stops = 0;
    pump.onInterrupt = [&] { ++stops; };
    std::raise(SIGINT);
    std::raise(signal);
    std::raise(signal == SIGTERM ? SIGHUP : SIGTERM);
    pump.pumpOne();
    EXPECT_EQ(stops, 1) << signal;
    EXPECT_EQ(ConsolePump::terminatingSignal(), signal);
  }
  ConsolePump pump;
  EXPECT_EQ(ConsolePump::terminatingSignal(), 0);
}

volatile std::sig_atomic_t previousHandlerRan = 0;
extern "C" void previousHandler(int signal) { previousHandlerRan = signal; }

// The handlers that were there come back when the pump goes; a pump that
// never listened (the window replaces it) never took them.
TEST(ConsolePump, LeavesThePreviousHandlersAsTheyWere) {
  for (bool listened : {true, false}) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      auto old = std::signal(signal, previousHandler);
      previousHandlerRan = 0;
      {
        ConsolePump pump;
        if (listened) pump.listen();
        if (!listened) std::raise(signal);
      }
      if (listened) std::raise(signal);
      EXPECT_EQ(previousHandlerRan, signal) << signal << (listened ? " after listening" : " while not listening");
      std::signal(signal, old);
    }
  }
}

// Idle pumps yield the processor, never for more than about a millisecond
// (the upper bounds leave room for a loaded machine's late wake-ups).
// The yield is kept within a millisecond, and an idle pump does yield it (a
// sleep never ends early, so the lower bound holds on a loaded machine).
TEST(ConsolePump, IdlePumpsYieldAtMostAboutAMillisecond) {
  struct Row {
    int asked, kept;
  } rows[] = {{500, 500}, {1000, 1000}, {5000, 1000}, {0, 0}, {-3, 0}};
  for (const Row& r : rows) {
    ConsolePump pump(r.asked);
    EXPECT_EQ(pump.idleUs(), r.kept) << r.asked;
    const int kPumps = 50;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPumps; ++i) pump.pumpOne();
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kPumps;
    EXPECT_GE(us, 0.9 * r.kept) << r.asked;
  }
}

// A wake-up time is never reached early: the pumps of a wait for it return
// at it or after it, or when it is further than a step away, a step or more
// before it, so that a caller's whole-millisecond test cannot pass early.
TEST(ConsolePump, AWaitNeverEndsInTheStepBeforeItsWakeUpTime) {
  using Clock = std::chrono::steady_clock;
  const auto passo = std::chrono::milliseconds(ConsolePump::kPassoMs);
  for (int ms : {0, 3, 10, 25, 47}) {
    ConsolePump pump;
    const Clock::time_point t = Clock::now() + std::chrono::milliseconds(ms);
    std::vector<Clock::time_point> returns;
    do {
      pump.svegliaAlle(t);
      pump.pumpOne();
      returns.push_back(Clock::now());
    } while (returns.back() < t && returns.size() < 1000);
    ASSERT_GE(returns.back(), t) << ms << " ms";
    for (size_t i = 0; i + 1 < returns.size(); ++i)
      EXPECT_GE(t - returns[i], passo) << ms << " ms: pump " << i << " returned within a step of the wake-up time";
    EXPECT_LE(returns.size(), size_t(ms / ConsolePump::kPassoMs + 1)) << ms << " ms: more pumps than steps";
  }
}

// A stop request ends a long sleep, and the next pump delivers it.
TEST(ConsolePump, CtrlCEndsTheSleepTowardsAWakeUpTime) {
  ConsolePump pump;
  int stops = 0;
  pump.onInterrupt = [&] { ++stops; };
  pump.listen();
  pthread_t self = pthread_self();
  std::thread later([self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pthread_kill(self, SIGINT);
  });
  const auto t = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stops == 0 && std::chrono::steady_clock::now() < t) {
    pump.svegliaAlle(t);
    pump.pumpOne();
  }
  later.join();
  EXPECT_EQ(stops, 1);
  EXPECT_LT(std::chrono::steady_clock::now(), t) << "the stop waited for the wake-up time";
}

// A caller that pumps back to back with its wake-up times past would spin:
// every kDiSeguito such pumps it yields for idleUs.
TEST(ConsolePump, BackToBackPumpsWithTimesPastYieldNowAndThen) {
  const int kIdleUs = 500, kPumps = 40 * ConsolePump::kDiSeguito;
  ConsolePump pump(kIdleUs);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPumps; ++i) {
    pump.svegliaAlle(start);
    pump.pumpOne();
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  // 40 yields when nothing comes between; a loaded machine may break a run.
  EXPECT_GE(elapsed, std::chrono::microseconds(20 * kIdleUs));
}

// The spin guard on a clock of its own: pumps with their wake-up time past,
// `spacingUs` apart, `sends` things handed over between each two; how often
// the pump yields.
struct GiriCase {
  const char* what;
  int pumps;
  int spacingUs;
  bool sends;
  int yields;
};

class GuardiaGiriTable : public ::testing::TestWithParam<GiriCase> {};

TEST_P(GuardiaGiriTable, YieldsOnlyForASpin) {
  const GiriCase& c = GetParam();
  GuardiaGiri giri;
  auto t = std::chrono::steady_clock::time_point() + std::chrono::seconds(1);
  int yields = 0;
  for (int i = 0; i < c.pumps; ++i) {
    if (c.sends) giri.inviato();
    if (giri.gira(t)) ++yields;
    giri.tornato(t);
    t += std::chrono::microseconds(c.spacingUs);
  }
  EXPECT_EQ(yields, c.yields) << c.what;
}

std::string nomeGiri(const ::testing::TestParamInfo<GiriCase>& info) {
  static const char* const kNomi[] = {"Spin", "TickOf10000Sends", "SpacedPumps"};
  return kNomi[info.index];
}

INSTANTIATE_TEST_SUITE_P(
    ConsolePump, GuardiaGiriTable,
    ::testing::Values(
        // The first pump has no pump before it within 20 us.
        GiriCase{"a spin, once per kDiSeguito", 3 * GuardiaGiri::kDiSeguito + 1, 1, false, 3},
        GiriCase{"a tick of 10,000 messages, each with its pump", 10000, 1, true, 0},
        GiriCase{"pumps with time between them", 10000, 25, false, 0}),
    nomeGiri);

// What a player hands over reaches its pump as work (the trace forwards
// its deadlines to the same Sveglia).
TEST(ConsolePump, SvegliaTellsThePumpOfEachSend) {
  struct Contapompa : PumpConSveglia {
    int inviati = 0;
    void pumpOne() override {}
    void svegliaAlle(std::chrono::steady_clock::time_point) override {}
    void inviato() override { ++inviati; }
  } pump;
  struct Fermo : MonotonicClock {
    uint32_t nowMs() override { return 0; }
    std::chrono::steady_clock::time_point inizioDi(uint32_t) override { return {}; }
  } orologio;
  Sveglia sveglia(orologio, pump);
  sveglia.attesa(0, 0);
  EXPECT_EQ(pump.inviati, 0);
  sveglia.invio(0, 0);
  sveglia.invio(0, 0);
  EXPECT_EQ(pump.inviati, 2);
}

// Each message of a tick tells its due time: the MIDI outputs are given it
// only for a JACK port, the one output that uses it, and without one the
// clock is not asked when its origin turned (a reading of the clock per
// message).
TEST(ConsolePump, SvegliaReckonsTheDueTimeOnlyForAnOutputThatUsesIt) {
  struct Muta : PumpConSveglia {
    void pumpOne() override {}
    void svegliaAlle(std::chrono::steady_clock::time_point) override {}
  } pump;
  struct Contato : MonotonicClock {
    int chiesti = 0;
    uint32_t nowMs() override { return 0; }
    std::chrono::steady_clock::time_point inizioDi(uint32_t) override {
      ++chiesti;
      return {};
    }
  } orologio;
  SystemMidiOutputs uscite(nullptr, "/no-such-seq");  // the synthesizer alone, and it is not built
  ASSERT_FALSE(uscite.vuoleDovuto());
  Sveglia sveglia(orologio, pump);
  sveglia.avvisa(uscite);
  for (int i = 0; i < 1000; ++i) sveglia.invio(0, 0);
  EXPECT_EQ(orologio.chiesti, 0);
  sveglia.attesa(0, 0);  // a wait's end is the pump's wake-up time
  EXPECT_EQ(orologio.chiesti, 1);
}

}  // namespace
