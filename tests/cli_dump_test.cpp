// fonivar-cli dump: the output contract and exit statuses.
#include <gtest/gtest.h>

#include "support/test_files.h"

namespace {
std::string cli() { return FONIVAR_CLI; }

TEST(CliDump, PrintsFactsTemposAndEventsInDeliveryOrder) {
  Bytes conductor = {0x00, 0xFF, 0x03, 0x05, 'T', '"', '\\', 0x01, 0xE8, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0,
                     0x90, 0x00, 0xFF, 0x2F, 0x00};
  Bytes music = {0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  std::string path = writeTempFile("dump.mid", smf(1, 480, {conductor, music}));
  std::string out;
  ASSERT_EQ(runCommand(cli() + " dump '" + path + "' 2>/dev/null", &out), 0);
  EXPECT_EQ(out,
            "format 1\n"
            "tracks 2\n"
            "division 480\n"
            "maxtick 480\n"
            "duration 00:00\n"
            "zones 1\n"
            "loaded ok\n"
            "samples 0\n"
            "tempo 0 0 500000 0.000000\n"
            "tempo 1 480 250000 0.500000\n"
            "0 data c0 05 00\n"
            "0 data 90 3c 64\n"
            "0 text \"T\\x22\\x5c\\x01\\xe8\"\n"
            "480 data 80 3c 00\n");
}

TEST(CliDump, MessageBoxesGoToStandardErrorAndSetTheStatus) {
  std::string path = writeTempFile("bad.mid", cat({header(0, 1, 96), track({0x00, 0xF8})}));
  std::string err;
  EXPECT_EQ(runCommand(cli() + " dump '" + path + "' 2>&1 >/dev/null", &err), 1);
  EXPECT_EQ(err, "Errore: unexpected byte: 0xf8\nErrore: Errore nella lettura di una traccia\n");
  std::string out;
  EXPECT_EQ(runCommand(cli() + " dump '" + path + "' 2>/dev/null", &out), 1);
  EXPECT_NE(out.find("loaded with errors\n"), std::string::npos);
}

TEST(CliDump, UsageErrorsExitWithTwo) {
  EXPECT_EQ(runCommand(cli() + " dump 2>/dev/null", nullptr), 2);
  EXPECT_EQ(runCommand(cli() + " 2>/dev/null", nullptr), 2);
  EXPECT_EQ(runCommand(cli() + " nonsense x 2>/dev/null", nullptr), 2);
}
}  // namespace
