// The window as a real process stopped by each signal that ends a session,
// during a performance (which stops) and during a long load (which ends
// where it is): the program exits with 128 + the signal. Runs
// tests/window_signals.py on its own X server and session bus; skipped when
// the tools it needs are missing.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "support/test_files.h"

namespace {
std::string fonivar() {
  std::string cli = FONIVAR_CLI;
  return cli.substr(0, cli.rfind('/')) + "/fonivar";
}

// Why the window cannot be run here; empty when it can.
std::string senzaFinestra() {
  for (const char* tool : {"Xvfb", "xdotool", "playerctl", "dbus-run-session", "python3"})
    if (runCommand(std::string("command -v ") + tool + " >/dev/null", nullptr) != 0)
      return std::string(tool) + " is not installed";
  if (runCommand("test -x '" + fonivar() + "'", nullptr) != 0) return "no window in this build";
  return {};
}

TEST(WindowSignals, EachEndsAPerformanceWith128PlusTheSignal) {
  if (std::string perche = senzaFinestra(); !perche.empty()) GTEST_SKIP() << perche;
  // Notes every half second for a minute.
  std::vector<Timed> ev = {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}};
  for (uint32_t i = 0; i < 120; ++i) {
    ev.push_back({i * 48, {0x90, uint8_t(60 + i % 12), 90}});
    ev.push_back({i * 48 + 24, {0x80, uint8_t(60 + i % 12), 0}});
  }
  const std::string song = writeTempFile("window.mid", smf(0, 96, {timedTrack(ev)}));
  auto run = [&](int signal, const char* when) {
    std::string out;
    runCommand("dbus-run-session -- python3 '" FONIVAR_SOURCE_DIR "/tests/window_signals.py' '" + fonivar() + "' '" +
                   song + "' " + std::to_string(signal) + " " + when + " 2>/dev/null",
               &out);
    return out;
  };
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT})
    EXPECT_EQ(run(signal, ""), "exit " + std::to_string(128 + signal) + "\n") << signal;
  // Before the window owns the signals the default ends the program: the
  // audio library, started by then, must not have taken SIGTERM over.
  EXPECT_EQ(run(SIGTERM, "about"), "killed " + std::to_string(SIGTERM) + "\n");
}

TEST(WindowSignals, ASignalDuringALongLoadEndsItAndTheProgram) {
  if (std::string perche = senzaFinestra(); !perche.empty()) GTEST_SKIP() << perche;
  // During a long load (19 samples of 50 MB, seconds to read and decode)
  // the window reads no events: the signal ends the load where it is, and
  // the program with 128 + the signal. Sent once two samples have been read,
  // it leaves most of the others unread.
  const uint32_t sampleBytes = 50u << 20;
  const std::string lungo = songWithLargeSamples("window-load", 19, sampleBytes);
  ASSERT_FALSE(lungo.empty());
  for (int signal : {SIGTERM, SIGINT}) {
    std::string out;
    runCommand("dbus-run-session -- python3 '" FONIVAR_SOURCE_DIR "/tests/window_signals.py' '" + fonivar() + "' '" +
                   lungo + "' " + std::to_string(signal) + " load " + std::to_string(2 * sampleBytes) + " 2>/dev/null",
               &out);
    long long letti = -1;
    const size_t at = out.find("read ");
    if (at != std::string::npos) letti = std::atoll(out.c_str() + at + 5);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "exit " + std::to_string(128 + signal) + "\n") << signal << "\n" << out;
    EXPECT_GE(letti, 2LL * sampleBytes) << out;
    EXPECT_LT(letti, 10LL * sampleBytes) << signal << ": the load went on\n" << out;
  }
}
}  // namespace
