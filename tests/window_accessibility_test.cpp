// The window as a screen reader reads it over AT-SPI: the real program on
// its own X server, session bus and accessibility bus, with a song loaded,
// read by tests/window_accessibility.py. Skipped when the accessibility bus
// cannot start.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

#include "support/test_files.h"

namespace {
std::string fonivar() {
  std::string cli = FONIVAR_CLI;
  return cli.substr(0, cli.rfind('/')) + "/fonivar";
}

// A Python that has the AT-SPI bindings: the one on the path or the system's.
std::string pythonConAtspi() {
  for (const char* py : {"python3", "/usr/bin/python3"})
    if (runCommand(std::string(py) + " -c 'import pyatspi' 2>/dev/null", nullptr) == 0) return py;
  return {};
}

// Notes on channel 1 every quarter second for a minute, after program
// changes on channels 1 and 3 and drum notes on channel 10.
std::string primaCanzone() {
  std::vector<Timed> ev = {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {0, {0xC0, 73}}, {0, {0xC2, 32}}};
  for (uint32_t i = 0; i < 240; ++i) {
    ev.push_back({i * 24, {0x90, uint8_t(60 + i % 12), 90}});
    ev.push_back({i * 24 + 12, {0x80, uint8_t(60 + i % 12), 0}});
    if (i % 4 == 0) ev.push_back({i * 24, {0x99, 36, 100}});
  }
  return writeTempFile("accessibility1.mid", smf(0, 96, {timedTrack(ev)}));
}

// Other instruments: channel 1's program 0, channel 2's 40, channel 10's 1
// (which the load's "Drums" replaces), and nothing on channel 3.
std::string secondaCanzone() {
  return writeTempFile("accessibility2.mid",
                       smf(0, 96, {timedTrack({{0, {0xC0, 0}}, {0, {0xC1, 40}}, {0, {0xC9, 1}}, {0, {0x90, 60, 90}},
                                               {96, {0x80, 60, 0}}})}));
}

TEST(WindowAccessibility, ChannelRowsOutputListAndSquaresAsAtSpiReadsThem) {
  const std::string py = pythonConAtspi();
  if (py.empty()) GTEST_SKIP() << "the AT-SPI bindings (python3-pyatspi) are not installed";
  for (const char* tool : {"Xvfb", "dbus-run-session", "dbus-send"})
    if (runCommand(std::string("command -v ") + tool + " >/dev/null", nullptr) != 0)
      GTEST_SKIP() << tool << " is not installed";
  if (runCommand("test -x '" + fonivar() + "'", nullptr) != 0) GTEST_SKIP() << "no window in this build";
  const int riga = 1;
  std::string out;
  const int status = runCommand("dbus-run-session -- " + py + " '" FONIVAR_SOURCE_DIR
                                "/tests/window_accessibility.py' '" + fonivar() + "' '" + primaCanzone() + "' '" +
                                    secondaCanzone() + "' " + std::to_string(riga) + " 2>/dev/null",
                                &out);
  if (status == 77) GTEST_SKIP() << out;
  ASSERT_EQ(status, 0) << out;
  std::map<std::string, std::string> fatti;  // "check 1" -> "Channel 1, 73 Flute"
  std::string righe;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("row ", 0) == 0) {
      righe += line + "\n";
      continue;
    }
    // The key is the kind and, for a channel's fact, its number.
    const size_t a = line.find(' '), b = line.find(' ', a + 1);
    const bool canale = a != std::string::npos && line[a + 1] >= '0' && line[a + 1] <= '9';
    const size_t fine = canale ? b : a;
    fatti[line.substr(0, fine)] = fine == std::string::npos ? "" : line.substr(fine + 1);
  }
  std::cout << righe;  // the row's tree, for the record
  EXPECT_EQ(fatti["dialog"], "Player");
  EXPECT_EQ(fatti["label"], "PC Speaker <- Output Decice:");
  struct Caso {
    int canale;
    const char *dopoPrima, *dopoSeconda;
  } casi[] = {
      {1, "Channel 1, 73 Flute", "Channel 1, 0 Acoustic Grand Piano"},
      {2, "Channel 2", "Channel 2, 40 Violin"},
      {3, "Channel 3, 32 Acoustic Bass", "Channel 3"},
      {5, "Channel 5", "Channel 5"},
      {10, "Channel 10, Drums", "Channel 10, Drums"},  // written after the load, over its program
      {16, "Channel 16", "Channel 16"},
  };
  for (const Caso& c : casi) {
    const std::string n = std::to_string(c.canale);
    EXPECT_EQ(fatti["check " + n], c.dopoPrima) << c.canale;
    EXPECT_EQ(fatti["after " + n], c.dopoSeconda) << c.canale;
  }
  for (int c = 1; c <= 16; ++c) {
    const std::string n = std::to_string(c);
    EXPECT_EQ(fatti["square " + n], "status bar silent") << c;
    EXPECT_EQ(fatti["volume " + n], "Volume, channel " + n) << c;
    EXPECT_EQ(fatti["pan " + n], "Pan, channel " + n) << c;
  }
  // Only channel 1 has tones; the drums on channel 10 may light first.
  const std::string acceso = fatti["lit 1"].empty() ? fatti["lit 10"] : fatti["lit 1"];
  EXPECT_EQ(acceso, "sounding") << out;
  // Volume, pan, Solo, the square and the check box, in the row's order.
  EXPECT_NE(righe.find("[label] '110' (Volume, channel 1)\nrow 1: [label] '0' (Pan, channel 1)\nrow 1: [push button] "
                       "'Solo 1'\nrow 1: [status bar] 'Channel 1 activity' (silent)\nrow 1: [check box] 'Channel 1, "
                       "73 Flute'"),
            std::string::npos)
      << righe;
}
}  // namespace
