// fonivar-cli dump: the output contract and exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/test_files.h"
#include "support/wav_images.h"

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

// A write error on standard output fails the command: with a message for a
// full device, quietly for a reader that went away (head), whose pipe the
// output could never fit.
TEST(CliOutput, AFailedWriteOnStandardOutputEndsWithOne) {
  std::vector<Timed> ev;
  for (uint32_t i = 0; i < 40000; ++i) {
    ev.push_back({i * 4, {0x90, uint8_t(40 + i % 40), 100}});
    ev.push_back({i * 4 + 2, {0x80, uint8_t(40 + i % 40), 0}});
  }
  const std::string song = writeTempFile("output-long.mid", smf(0, 96, {timedTrack(ev)}));
  const std::string err = tempDir() + "/output.err", st = tempDir() + "/output.status";
  const std::string commands[] = {"dump '" + song + "'", "log '" + song + "'", "log '" + song + "' --device 0"};
  for (const std::string& command : commands) {
    std::string out;
    EXPECT_EQ(runCommand(cli() + " " + command + " 2>&1 >/dev/full", &out), 1) << command;
    EXPECT_EQ(out, "fonivar-cli: cannot write the standard output: No space left on device\n") << command;
    // The status on the left of the pipe, kept in a file.
    ASSERT_EQ(runCommand("{ " + cli() + " " + command + " 2>'" + err + "'; echo $? >'" + st + "'; } | head -1",
                         &out),
              0);
    EXPECT_EQ(out.substr(0, 2), command[0] == 'd' ? "fo" : "0 ") << command;
    std::string status, message;
    runCommand("cat '" + st + "'", &status);
    runCommand("cat '" + err + "'", &message);
    EXPECT_EQ(status, "1\n") << command;
    EXPECT_EQ(message, "") << command;
  }
  // Short outputs too, and the information lines of a song with samples.
  for (const std::string& command : {std::string("devices"), std::string("dump '" FONIVAR_SOURCE_DIR "/demo/demo.mid'")}) {
    std::string out;
    EXPECT_EQ(runCommand(cli() + " " + command + " 2>&1 >/dev/full", &out), 1) << command;
    EXPECT_EQ(out, "fonivar-cli: cannot write the standard output: No space left on device\n") << command;
  }
  // play, on the test's recording output: the performance is its result, so
  // it plays on, and then says so.
  const std::string shortSong =
      writeTempFile("output-short.mid", smf(0, 96, {timedTrack({{0, {0x90, 0x45, 0x64}}, {24, {0x80, 0x45, 0x00}}})}));
  std::string out;
  EXPECT_EQ(runCommand("env SDL_AUDIODRIVER=dummy " + cli() + " play '" + shortSong + "' --device 1 --midi-log '" +
                           tempDir() + "/output.log' </dev/null 2>&1 >/dev/full",
                       &out),
            1);
  EXPECT_NE(out.find("fonivar-cli: cannot write the standard output: No space left on device\n"), std::string::npos)
      << out;
}

TEST(CliDump, UsageErrorsExitWithTwo) {
  EXPECT_EQ(runCommand(cli() + " dump 2>/dev/null", nullptr), 2);
  EXPECT_EQ(runCommand(cli() + " 2>/dev/null", nullptr), 2);
  EXPECT_EQ(runCommand(cli() + " nonsense x 2>/dev/null", nullptr), 2);
}

struct Esito {
  int status;
  std::string out, err;
};

// dump of song under a timeout: a read that blocks ends as status 124.
Esito dumpEntro(const std::string& song) {
  static int n = 0;
  std::string errPath = tempDir() + "/dump-err-" + std::to_string(++n);
  Esito r;
  r.status = runCommand("timeout 20 " + cli() + " dump '" + song + "' 2>'" + errPath + "'", &r.out);
  std::ifstream f(errPath);
  r.err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return r;
}

// A song in a folder of its own with a .suo list of one line.
std::string songWithList(const std::string& folder, const std::string& line) {
  std::string dir = tempDir() + "/" + folder;
  EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
  writeTempFile(folder + "/song.suo", line);
  return writeTempFile(folder + "/song.mid", smf(0, 96, {timedTrack({{0, {0x90, 0x3C, 0x64}}, {96, {0x80, 0x3C, 0x00}}})}));
}

TEST(CliDump, AFileThatIsNotAFileToReadEndsPromptlyWithTheMessageOfOneThatCannotBeRead) {
  std::string fifoSong = tempDir() + "/fifo.mid";
  ASSERT_EQ(mkfifo(fifoSong.c_str(), 0600), 0);
  std::string withFifoSample = songWithList("fifo-sample", "0 sample.wav");
  ASSERT_EQ(mkfifo((tempDir() + "/fifo-sample/sample.wav").c_str(), 0600), 0);
  // A list that is a FIFO is no list: the song has no samples.
  std::string withFifoList = tempDir() + "/fifo-list/song.mid";
  ASSERT_EQ(runCommand("mkdir '" + tempDir() + "/fifo-list' && mkfifo '" + tempDir() + "/fifo-list/song.suo'", nullptr),
            0);
  writeTempFile("fifo-list/song.mid", smf(0, 96, {timedTrack({{0, {0x90, 0x3C, 0x64}}, {96, {0x80, 0x3C, 0x00}}})}));
  struct Case {
    std::string song;
    int status;
    std::string err;
    std::string samples;  // the line of the output; "" for none at all
  } cases[] = {
      {fifoSong, 1, "Errore: Non esiste il file\n", ""},
      // A sample that cannot be read fails the list, which fails the command.
      {withFifoSample, 1, "Errore: Errore nella lettura di un file wav\n", "samples 0\n"},
      {withFifoList, 0, "", "samples 0\n"},
      // A character device is read, and refused by what it holds.
      {"/dev/zero", 1, "Errore: Si aspettavano i caratteri MThd\nErrore: Errore nella lettura dell'Header\n",
       "samples 0\n"},
  };
  for (const Case& c : cases) {
    Esito r = dumpEntro(c.song);
    EXPECT_EQ(r.status, c.status) << c.song;
    EXPECT_EQ(r.err, c.err) << c.song;
    if (c.samples.empty())
      EXPECT_EQ(r.out, "") << c.song;
    else
      EXPECT_NE(r.out.find(c.samples), std::string::npos) << c.song << "\n" << r.out;
  }
}

// A song that cannot be read, from a file or from standard input, is only
// its message: nothing on standard output, and status 1.
TEST(CliDump, ASongThatCannotBeReadPrintsNothing) {
  const std::string dir = tempDir() + "/unreadable";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string cases[] = {
      "'" + dir + "/missing.mid'",
      "'" + dir + "'",
      "- <&-",             // no standard input
      "- <'" + dir + "'",  // one that cannot be read
  };
  for (const std::string& args : cases) {
    std::string out, err;
    EXPECT_EQ(runCommand(cli() + " dump " + args + " 2>'" + dir + "/err'", &out), 1) << args;
    runCommand("cat '" + dir + "/err'", &err);
    EXPECT_EQ(out, "") << args;
    EXPECT_EQ(err, "Errore: Non esiste il file\n") << args;
  }
}

TEST(CliDump, ASampleTooLargeForMemoryIsRefusedAsOneThatCannotBeLoaded) {
  // A valid header claiming the whole of a 64 GiB sparse file, and one
  // just past the bound of a gibibyte; a sample beside them that loads.
  std::string song = songWithList("huge", "0 small.wav\n0 huge.wav");
  Bytes small = wavtest::constantPcm(11025, 16, {0.25}, 100);
  writeTempFile("huge/small.wav", std::string(small.begin(), small.end()));
  for (uint64_t size : {uint64_t(64) << 30, (uint64_t(1) << 30) + 1}) {
    SCOPED_TRACE(size);
    Bytes huge = wavtest::image(1, 44100, 2, 16, {});
    // The data chunk's length, then the file stretched without writing it.
    uint32_t data = uint32_t(std::min<uint64_t>(size - huge.size(), 0xFFFFFFF0u));
    for (int i = 0; i < 4; ++i) huge[huge.size() - 4 + size_t(i)] = uint8_t(data >> (8 * i));
    std::string path = writeTempFile("huge/huge.wav", huge);
    ASSERT_EQ(runCommand("truncate -s " + std::to_string(size) + " '" + path + "'", nullptr), 0);
    Esito r = dumpEntro(song);
    EXPECT_LT(r.status, 2) << r.err;  // not killed by the allocation
    EXPECT_EQ(r.err, "Errore: Errore nella lettura di un file wav\n");
    EXPECT_NE(r.out.find("info 2 Wav files, loading 2 (" + path + ")\nformat 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsamples 0\n"), std::string::npos) << r.out;
  }
}
// The boxes speak the environment's language; the output, a contract, does
// not change with it.
TEST(CliDump, MessagesAreInTheLanguageOfTheEnvironmentAndTheOutputIsNot) {
  const std::string cut = writeTempFile("cut.mid", cat({header(0, 1, 96), be32(0x4D54726B), be32(8), {0x00, 0x90}}));
  const std::string italiano =
      "Errore: Fine File Prematura\nErrore: Errore nella lettura del primo argomento\n"
      "Errore: Errore nella lettura di una traccia\n";
  const std::string inglese =
      "Error: Premature end of file\nError: Error reading the first argument\n"
      "Error: Error reading a track\n";
  struct Case {
    const char* ambiente;
    std::string err;
  } cases[] = {
      {"LANG=C", italiano},
      {"LANG=POSIX", italiano},
      {"LANG=it_IT.UTF-8", italiano},
      {"LANG=de_DE.UTF-8", italiano},
      {"LANG=en_US.UTF-8", inglese},
      {"LANG=en_GB.UTF-8 LC_MESSAGES=en_AU", inglese},
      {"LANG=fr_FR.UTF-8 LANGUAGE=fr:en", inglese},
      {"LANG=en_US.UTF-8 LC_ALL=C", italiano},
  };
  std::string primo;
  for (const Case& c : cases) {
    std::string out;
    const std::string err = tempDir() + "/lingua.err";
    EXPECT_EQ(runCommand("env -u LC_ALL -u LC_MESSAGES -u LANGUAGE " + std::string(c.ambiente) + " " + cli() +
                             " dump '" + cut + "' 2>'" + err + "'",
                         &out),
              1)
        << c.ambiente;
    std::ifstream in(err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.err) << c.ambiente;
    if (primo.empty()) primo = out;
    EXPECT_EQ(out, primo) << c.ambiente;
  }
  EXPECT_NE(primo.find("loaded with errors\n"), std::string::npos) << primo;
}
}  // namespace
