// fonivar-cli's --tempo, --transpose and --loop on log and render, as checked
// from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "support/random_script.h"
#include "support/stuck_notes.h"
#include "support/test_files.h"
#include "support/wav_images.h"

namespace {
using Lines = std::vector<std::string>;

std::string cli() { return FONIVAR_CLI; }
std::string demo() { return std::string(FONIVAR_SOURCE_DIR) + "/demo/demo.mid"; }

Lines lines(const std::string& out) {
  Lines l;
  std::istringstream in(out);
  for (std::string s; std::getline(in, s);) l.push_back(s);
  return l;
}

Lines run(const std::string& args, int* status = nullptr) {
  std::string out;
  int s = runCommand(cli() + " " + args + " 2>/dev/null", &out);
  if (status) *status = s;
  return lines(out);
}

// The log's lines of note messages (9n or 8n), and of tones.
Lines notes(const Lines& log) {
  Lines out;
  for (const std::string& l : log) {
    unsigned ms, st, k, v;
    if (std::sscanf(l.c_str(), "%u %x %x %x", &ms, &st, &k, &v) == 4 && (st & 0xE0) == 0x80) out.push_back(l);
    if (l.find(" tone ") != std::string::npos) out.push_back(l);
  }
  return out;
}

// 96 per quarter at 120 bpm from tick 0: an A (69) on channel 1 from 1 s to
// 2 s, a drum (38) on channel 10 at 2 s.
std::string aSong() {
  static std::string path = writeTempFile(
      "options-a.mid", smf(0, 96, {timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                                               {192, {0x90, 0x45, 0x64}},
                                               {384, {0x80, 0x45, 0x00}},
                                               {384, {0x99, 0x26, 0x64}},
                                               {400, {0x89, 0x26, 0x00}}})}));
  return path;
}

TEST(CliOptions, TempoAndTranspositionReachTheDeviceLog) {
  struct Case {
    const char* options;
    Lines expected;
  };
  const Case cases[] = {
      {"", {"1000 90 45 64", "2000 80 45 00", "2000 99 26 64", "2083 89 26 00"}},
      {"--tempo 50", {"2000 90 45 64", "4000 80 45 00", "4000 99 26 64", "4166 89 26 00"}},
      {"--tempo 200", {"500 90 45 64", "1000 80 45 00", "1000 99 26 64", "1042 89 26 00"}},
      {"--transpose -12", {"1000 90 39 64", "2000 80 39 00", "2000 99 26 64", "2083 89 26 00"}},
      {"--transpose 24 --tempo 400", {"250 90 5d 64", "500 80 5d 00", "500 99 26 64", "521 89 26 00"}},
  };
  for (const Case& c : cases) {
    int status;
    Lines log = run("log '" + aSong() + "' " + c.options, &status);
    EXPECT_EQ(status, 0) << c.options;
    EXPECT_EQ(notes(log), c.expected) << c.options;
  }
}

// At any tempo the log has each message at the millisecond the player sends
// it in, as play does: once its wait's whole-millisecond test has passed and
// not before its due time on the tempo map, scaled by the tempo. At a slow
// tempo one song millisecond spans several of the clock's, and the test
// alone would pass up to (100 / tempo) ms before the due time.
TEST(CliOptions, TheLogNeverHasAMessageBeforeItIsDue) {
  // 96 per quarter at 120 bpm: a tick is 500000 / 96 µs.
  const uint32_t ticks[] = {1, 7, 50, 67, 95, 301, 1000};
  std::vector<Timed> ev;
  for (size_t i = 0; i < std::size(ticks); ++i) ev.push_back({ticks[i], {0x90, uint8_t(60 + i), 0x40}});
  const std::string song = writeTempFile("options-due.mid", smf(0, 96, {timedTrack(ev)}));
  for (int percento : {25, 33, 75, 100, 150, 400}) {
    Lines on;
    for (const std::string& l : notes(run("log '" + song + "' --tempo " + std::to_string(percento))))
      if (l.find(" 90 ") != std::string::npos) on.push_back(l);
    Lines expected;
    for (size_t i = 0; i < std::size(ticks); ++i) {
      const uint64_t dovutoUs = uint64_t(ticks[i]) * 500000 * 100 / (96 * uint64_t(percento));
      const uint64_t canzoneMs = uint64_t(ticks[i]) * 500000 / 96 / 1000;  // the wait's truncated due time
      const uint64_t testMs = (canzoneMs * 100 + uint64_t(percento) - 1) / uint64_t(percento);
      char l[32];
      std::snprintf(l, sizeof l, "%llu 90 %02x 40", static_cast<unsigned long long>(std::max(dovutoUs / 1000, testMs)),
                    unsigned(60 + i));
      expected.push_back(l);
    }
    EXPECT_EQ(on, expected) << "--tempo " << percento;
  }
}

TEST(CliOptions, OnTheSpeakerTonesFollowTheTempoAndTheMovedNote) {
  Lines log = run("log '" + aSong() + "' --device 0 --tempo 200 --transpose -12");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().substr(0, log.front().find(' ')), "500");
  // Note 57 is 439 Hz on the speaker's table; tones keep their 14 ms.
  EXPECT_EQ(log.front(), "500 tone 439 14");
  EXPECT_NE(std::find(log.begin(), log.end(), "514 tone 439 14"), log.end());
  // The drum, note 38 at 146 Hz, is not moved.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find(" tone 146 14") != std::string::npos && std::stoul(l) >= 1000 && std::stoul(l) < 1050;
  }));
}

TEST(CliOptions, LoopStartsTheSongAgainAsAtPlayUntilTheScriptStops) {
  int status;
  Lines log = run("log '" + aSong() + "' --loop --script '5000 stop'", &status);
  EXPECT_EQ(status, 0);
  Lines on;
  for (const std::string& l : notes(log))
    if (l.find(" 90 45 64") != std::string::npos) on.push_back(l);
  // Each pass lasts to the song's last tick, 2083 ms.
  EXPECT_EQ(on, (Lines{"1000 90 45 64", "3083 90 45 64"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "2083 b0 7b 00"), 2) << "the reset's first pass and the silence";
  EXPECT_EQ(std::count(log.begin(), log.end(), "2083 ef 00 40"), 1);
  EXPECT_EQ(log.back(), "5000 wav stop");
}

TEST(CliOptions, BadValuesAreUsageErrorsWithTheirReason) {
  struct Case {
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"--tempo 24", "--tempo takes a percentage from 25 to 400, not '24'"},
      {"--tempo 401", "--tempo takes a percentage from 25 to 400, not '401'"},
      {"--tempo fast", "--tempo takes a percentage from 25 to 400, not 'fast'"},
      {"--tempo 50%", "--tempo takes a percentage from 25 to 400, not '50%'"},
      {"--tempo", "--tempo takes a percentage from 25 to 400, not ''"},
      {"--transpose 25", "--transpose takes semitones from -24 to 24, not '25'"},
      {"--transpose -25", "--transpose takes semitones from -24 to 24, not '-25'"},
      {"--transpose 1.5", "--transpose takes semitones from -24 to 24, not '1.5'"},
      {"--transpose", "--transpose takes semitones from -24 to 24, not ''"},
      // Numbers are plain decimal: no blanks, no hexadecimal, no exponent.
      {"--tempo '100 '", "--tempo takes a percentage from 25 to 400, not '100 '"},
      {"--tempo ' 100'", "--tempo takes a percentage from 25 to 400, not ' 100'"},
      {"--tempo 0x64", "--tempo takes a percentage from 25 to 400, not '0x64'"},
      {"--tempo 1e2", "--tempo takes a percentage from 25 to 400, not '1e2'"},
      {"--tempo 100.", "--tempo takes a percentage from 25 to 400, not '100.'"},
      {"--tempo 99999999999999999999", "--tempo takes a percentage from 25 to 400, not '99999999999999999999'"},
      {"--transpose '- 3'", "--transpose takes semitones from -24 to 24, not '- 3'"},
      {"--transpose +-3", "--transpose takes semitones from -24 to 24, not '+-3'"},
      {"--device ' 1'", "--device takes an output number from 0 to 127, not ' 1'"},
      {"--gain 0x1p3", "--gain takes a number from 0 to 10, not '0x1p3'"},
      {"--gain 1e1", "--gain takes a number from 0 to 10, not '1e1'"},
      {"--gain '1 '", "--gain takes a number from 0 to 10, not '1 '"},
      {"--gain ' 1'", "--gain takes a number from 0 to 10, not ' 1'"},
      {"--gain inf", "--gain takes a number from 0 to 10, not 'inf'"},
      {"--gain nan", "--gain takes a number from 0 to 10, not 'nan'"},
      {"--gain .", "--gain takes a number from 0 to 10, not '.'"},
      {"--gain 1,5", "--gain takes a number from 0 to 10, not '1,5'"},
      {"--gain 10.01", "--gain takes a number from 0 to 10, not '10.01'"},
      {"--loop", "--loop needs a stop in the script"},
      {"--loop --script '100 fw 10'", "--loop needs a stop in the script"},
  };
  std::string wav = tempDir() + "/options-bad.wav";
  for (const Case& c : cases) {
    for (const std::string& command : {"log '" + aSong() + "' ", "render '" + aSong() + "' '" + wav + "' "}) {
      std::string out;
      int status = runCommand(cli() + " " + command + c.options + " 2>&1", &out);
      EXPECT_EQ(status, 2) << command << c.options;
      EXPECT_NE(out.find(std::string("fonivar-cli: ") + c.message), std::string::npos) << command << c.options << "\n"
                                                                                        << out;
    }
  }
  // The limits themselves are accepted.
  for (const char* options : {"--tempo 25", "--tempo 400", "--tempo 0100", "--tempo +100", "--transpose -24",
                              "--transpose 24", "--transpose +3", "--loop --script '100 stop'", "--gain 0",
                              "--gain 10", "--gain 0.5", "--gain .5", "--gain 2.", "--gain 10.000"}) {
    int status;
    run("log '" + aSong() + "' " + options, &status);
    EXPECT_EQ(status, 0) << options;
  }
}

// An option that takes a value, given none (last on the line) or an empty
// one, on every subcommand that has it: a usage error naming the option.
TEST(CliOptions, AMissingOrEmptyValueIsAUsageErrorNamingTheOption) {
  struct Case {
    const char* option;
    const char* message;  // for a missing or empty value
    bool onPlay, onLogAndRender;
  };
  const Case cases[] = {
      {"--device", "--device takes an output number from 0 to 127, not ''", true, true},
      {"--script", "--script takes commands", false, true},
      {"--tempo", "--tempo takes a percentage from 25 to 400, not ''", true, true},
      {"--transpose", "--transpose takes semitones from -24 to 24, not ''", true, true},
      {"--soundfont", "--soundfont takes a file", true, true},
      {"--gain", "--gain takes a number from 0 to 10, not ''", true, true},
      {"--start", "--start takes a time in seconds or M:SS, not ''", true, true},
      {"--trace", "--trace takes a file", true, false},
      {"--trace-start", "--trace-start takes a file", true, false},
      {"--midi-log", "--midi-log takes a file", true, false},
  };
  const std::string wav = tempDir() + "/options-empty.wav";
  // play would perform what it accepted: on the recording output of
  // --midi-log, with SDL's dummy driver.
  const std::string play = "env SDL_AUDIODRIVER=dummy " + cli() + " play --midi-log " + tempDir() +
                           "/options-empty.log '" + aSong() + "' ";
  for (const Case& c : cases) {
    std::vector<std::string> commands;
    if (c.onLogAndRender) {
      commands.push_back(cli() + " log '" + aSong() + "' ");
      commands.push_back(cli() + " render '" + aSong() + "' '" + wav + "' ");
    }
    if (c.onPlay) commands.push_back(play);
    for (const std::string& command : commands) {
      for (const std::string& value : {std::string(), std::string(" ''")}) {
        std::string out;
        const std::string line = command + c.option + value;
        int status = runCommand(line + " 2>&1 </dev/null", &out);
        EXPECT_EQ(status, 2) << line << "\n" << out;
        EXPECT_NE(out.find(std::string("fonivar-cli: ") + c.message), std::string::npos) << line << "\n" << out;
      }
    }
  }
  // Values out of range name the option too.
  for (const char* value : {"x", "-1", "128", "1x"}) {
    std::string out;
    EXPECT_EQ(runCommand(cli() + " log '" + aSong() + "' --device " + value + " 2>&1", &out), 2) << value;
    EXPECT_NE(out.find(std::string("fonivar-cli: --device takes an output number from 0 to 127, not '") + value + "'"),
              std::string::npos)
        << out;
  }
}

// aSong with a program change at the start and a volume at 0.5 s.
std::string aSongWithSetUp() {
  static std::string path = writeTempFile(
      "options-setup.mid", smf(0, 96, {timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                                                   {0, {0xC0, 0x05}},
                                                   {96, {0xB0, 0x07, 0x50}},
                                                   {192, {0x90, 0x45, 0x64}},
                                                   {384, {0x80, 0x45, 0x00}},
                                                   {384, {0x99, 0x26, 0x64}},
                                                   {400, {0x89, 0x26, 0x00}}})}));
  return path;
}

// --start, however it is written: the song is caught up to there at once
// (program and controller sent, the note that began before it not: only its
// note-off comes, as after a seek), and plays on from there with the clock
// at 0.
TEST(CliOptions, StartCatchesUpToTheTimeAndPlaysOnFromIt) {
  const Lines dopo = {"500 80 45 00", "500 99 26 64", "583 89 26 00"};
  for (const char* tempo : {"1.5", "0:01.5", "1.500", "00:01.500"}) {
    int status;
    Lines log = run("log '" + aSongWithSetUp() + "' --start " + tempo, &status);
    EXPECT_EQ(status, 0) << tempo;
    EXPECT_EQ(notes(log), dopo) << tempo;
    EXPECT_NE(std::find(log.begin(), log.end(), "0 c0 05 00"), log.end()) << tempo;
    EXPECT_NE(std::find(log.begin(), log.end(), "0 b0 07 50"), log.end()) << tempo;
  }
  for (const char* zero : {"0", "0:00"}) EXPECT_EQ(run("log '" + aSong() + "' --start " + zero), run("log '" + aSong() + "'"));
  // Past the end nothing is left to sound.
  int status;
  EXPECT_TRUE(notes(run("log '" + aSong() + "' --start 1:00", &status)).empty());
  EXPECT_EQ(status, 0);
}

TEST(CliOptions, StartTakesSecondsOrMinutesAndSecondsOnly) {
  for (const char* value : {"x", "1:60", "1:5", "-1", "+1", "1.2345", "1:", ":30", "1:30:00", "1.5:00", "2147484", "1e3"}) {
    std::string out;
    EXPECT_EQ(runCommand(cli() + " log '" + aSong() + "' --start '" + value + "' 2>&1", &out), 2) << value;
    EXPECT_NE(out.find(std::string("fonivar-cli: --start takes a time in seconds or M:SS, not '") + value + "'"),
              std::string::npos)
        << value << ": " << out;
  }
}

// --threads N is render's alone, from 1 (one synthesizer) to 16 (one per
// channel); anything else is a usage error that names it.
TEST(CliOptions, ThreadsAreRendersFromOneToSixteen) {
  const std::string wav = tempDir() + "/options-threads.wav";
  const std::string render = cli() + " render '" + aSong() + "' '" + wav + "' --device 1 ";
  for (const char* value : {"0", "17", "-1", "x", "2x", "1.5", "''", ""}) {
    std::string out;
    EXPECT_EQ(runCommand(render + "--threads " + value + " 2>&1", &out), 2) << value;
    std::string shown = value[0] == '\'' ? "" : value;
    EXPECT_NE(out.find("fonivar-cli: --threads takes a number from 1 to 16, not '" + shown + "'"), std::string::npos)
        << value << "\n" << out;
  }
  std::string out;
  EXPECT_EQ(runCommand(cli() + " log '" + aSong() + "' --threads 2 2>&1", &out), 2);
  EXPECT_NE(out.find("fonivar-cli: unknown option '--threads'"), std::string::npos) << out;
  // The limits, the last one given wins, and among other options.
  for (const char* options :
       {"--threads 1", "--threads 16", "--threads 3 --threads 1", "--tempo 200 --threads 2 --loop --script '3000 stop'"}) {
    EXPECT_EQ(runCommand(render + options + " 2>&1", &out), 0) << options << "\n" << out;
  }
}

// A song whose voices all start before any ends, as a file: on threads it
// is the one-thread render to within one step of the 16-bit samples.
TEST(CliOptions, RenderOnThreadsWritesTheOneThreadRender) {
  // Held organ notes on all sixteen channels, pans apart, then released
  // together; a GS reset first, and the master volume down to a half while
  // they sound.
  std::vector<Timed> events = {{0, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
                               {120, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}}};
  for (uint8_t ch = 0; ch < 16; ++ch) {
    events.push_back({0, {uint8_t(0xC0 | ch), uint8_t(ch == 9 ? 0 : 16 + ch % 4)}});
    events.push_back({0, {uint8_t(0xB0 | ch), 10, uint8_t(ch * 8)}});
    events.push_back({uint32_t(ch * 4), {uint8_t(0x90 | ch), uint8_t(ch == 9 ? 36 : 48 + ch), 100}});
  }
  for (uint8_t ch = 0; ch < 16; ++ch) events.push_back({192, {uint8_t(0x80 | ch), uint8_t(ch == 9 ? 36 : 48 + ch), 0}});
  const std::string song = writeTempFile("options-threads.mid", smf(0, 96, {timedTrack(events)}));
  std::vector<wavtest::Mix> renders;
  for (const char* threads : {"1", "2", "16"}) {
    const std::string wav = tempDir() + "/options-threads-" + threads + ".wav";
    int status;
    run("render '" + song + "' '" + wav + "' --device 1 --threads " + threads, &status);
    ASSERT_EQ(status, 0) << threads;
    renders.push_back(wavtest::readMix(wav));
  }
  const wavtest::Mix& one = renders[0];
  ASSERT_GT(one.frames(), size_t(44100));
  int loudest = 0;
  for (size_t i = 0; i < one.frames(); ++i) loudest = std::max(loudest, std::abs(int(one.left[i])));
  ASSERT_GT(loudest, 3000);
  for (size_t r = 1; r < renders.size(); ++r) {
    ASSERT_EQ(renders[r].frames(), one.frames()) << r;
    int most = 0;
    for (size_t i = 0; i < one.frames(); ++i) {
      most = std::max(most, std::abs(int(renders[r].left[i]) - one.left[i]));
      most = std::max(most, std::abs(int(renders[r].right[i]) - one.right[i]));
    }
    EXPECT_LE(most, 1) << r;
  }
  // Without --threads a song of so few notes takes the one synthesizer: the
  // same file, byte for byte.
  const std::string wav = tempDir() + "/options-threads-default.wav";
  int status;
  run("render '" + song + "' '" + wav + "' --device 1", &status);
  ASSERT_EQ(status, 0);
  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_TRUE(bytesOf(wav) == bytesOf(tempDir() + "/options-threads-1.wav"));
}

TEST(CliOptions, RenderAtHalfTempoSoundsTheNoteAtTwiceItsTime) {
  std::string out = tempDir() + "/options-half.wav";
  int status;
  run("render '" + aSong() + "' '" + out + "' --device 0 --tempo 50 --transpose -12", &status);
  ASSERT_EQ(status, 0);
  // A 16-bit PCM WAV written by the render: find the first sample above the noise.
  std::string bytes;
  ASSERT_EQ(runCommand("od -An -v -t d2 -w2 -j 44 '" + out + "'", &bytes), 0);
  Lines samples = lines(bytes);
  size_t first = 0;
  while (first < samples.size() && std::abs(std::stoi(samples[first])) < 300) ++first;
  ASSERT_LT(first, samples.size()) << "silent render";
  // Stereo at 44100 Hz: frames, not samples.
  EXPECT_NEAR(double(first / 2) / 44100.0, 2.0, 0.003);
}

TEST(CliOptions, RenderFromAStartSoundsTheNoteThatMuchSooner) {
  std::string out = tempDir() + "/options-start.wav";
  int status;
  run("render '" + aSong() + "' '" + out + "' --device 0 --start 0.25", &status);
  ASSERT_EQ(status, 0);
  std::string bytes;
  ASSERT_EQ(runCommand("od -An -v -t d2 -w2 -j 44 '" + out + "'", &bytes), 0);
  Lines samples = lines(bytes);
  size_t first = 0;
  while (first < samples.size() && std::abs(std::stoi(samples[first])) < 300) ++first;
  ASSERT_LT(first, samples.size()) << "silent render";
  EXPECT_NEAR(double(first / 2) / 44100.0, 0.75, 0.003);
}

TEST(CliOptions, NoStuckNotesUnderRandomScriptsAtATempoAndTransposition) {
  std::mt19937 rng(1212);
  std::vector<Timed> ev;
  for (uint32_t i = 0; i < 2000; ++i) {
    uint8_t ch = uint8_t(6 + rng() % 5), key = uint8_t(30 + rng() % 60);
    uint32_t at = uint32_t(i * 40 + rng() % 40);
    ev.push_back({at, {uint8_t(0x90 + ch), key, 0x50}});
    if (rng() % 9 == 0) ev.push_back({at, {uint8_t(0xB0 + ch), 64, uint8_t(rng() % 2 ? 127 : 0)}});
    ev.push_back({at + 20 + uint32_t(rng() % 400), {uint8_t(0x80 + ch), key, 0x00}});
  }
  std::string longSong = writeTempFile("options-long.mid", smf(0, 96, {timedTrack(ev)}));
  const char* options[] = {"--tempo 50 --transpose 7", "--tempo 250 --transpose -13", "--tempo 25 --transpose 24",
                           "--tempo 400 --transpose -24 --loop"};
  for (const std::string& song : {demo(), longSong}) {
    for (const char* o : options) {
      std::string script = randomScript(rng, 40000, ScriptShape{10, 10, true});
      if (std::string(o).find("--loop") != std::string::npos) script += "; 90000 stop";
      int status;
      Lines log = run("log '" + song + "' " + o + " --script '" + script + "'", &status);
      EXPECT_EQ(status, 0) << o << " " << script;
      EXPECT_GT(log.size(), 200u) << o;
      std::vector<uint32_t> messages;
      for (const std::string& l : log) {
        unsigned ms, s, k, v;
        if (std::sscanf(l.c_str(), "%u %x %x %x", &ms, &s, &k, &v) == 4) messages.push_back(s | (k << 8) | (v << 16));
      }
      for (const std::string& s : stuckNotes(messages)) ADD_FAILURE() << song << " " << o << " " << script << ": " << s;
    }
  }
}
}  // namespace

namespace {
// The window's program beside fonivar-cli, or "" in a build without it.
std::string fonivar() {
  const std::string c = cli();
  const std::string f = c.substr(0, c.rfind('/')) + "/fonivar";
  return runCommand("test -x '" + f + "'", nullptr) == 0 ? f : std::string();
}

// The window run with no display to open: any attempt at one fails it.
std::string senzaDisplay(const std::string& args) {
  return "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME='" + tempDir() + "' '" + fonivar() + "' " + args;
}

struct Uscita {
  int status;
  std::string out, err;
};

Uscita esegui(const std::string& command) {
  const std::string errPath = tempDir() + "/help.err";
  Uscita u;
  u.status = runCommand(command + " 2>'" + errPath + "' </dev/null", &u.out);
  runCommand("cat '" + errPath + "'", &u.err);
  return u;
}

// Each --help of both programs, and the manual page that documents it.
struct Aiuto {
  std::string command;
  std::string usage;  // how its output starts
  std::string manual;
};

std::vector<Aiuto> aiuti() {
  const std::string cliPage = FONIVAR_SOURCE_DIR "/man/fonivar-cli.1";
  std::vector<Aiuto> a = {
      {cli() + " --help", "usage: fonivar-cli COMMAND", cliPage},
      {cli() + " dump --help", "usage: fonivar-cli dump FILE\n", cliPage},
      {cli() + " devices --help", "usage: fonivar-cli devices [--soundfonts]", cliPage},
      {cli() + " play --help", "usage: fonivar-cli play FILE... [--device K]", cliPage},
      {cli() + " render --help", "usage: fonivar-cli render FILE OUT.wav|.flac|.ogg", cliPage},
      {cli() + " log --help", "usage: fonivar-cli log FILE [--device 0|1]", cliPage},
  };
  if (!fonivar().empty())
    a.push_back({senzaDisplay("--help"), "usage: fonivar [--soundfont SF]... [--polyphony N] [FILE...]\n",
                 FONIVAR_SOURCE_DIR "/man/fonivar.1"});
  return a;
}

// The options a help lists: words that start with "-" and a letter after a
// blank, a bracket, a bar or a parenthesis.
std::set<std::string> opzioniElencate(const std::string& help) {
  std::set<std::string> opzioni;
  for (size_t i = 0; i + 1 < help.size(); ++i) {
    if (help[i] != '-' || (i > 0 && std::string(" \n[|(").find(help[i - 1]) == std::string::npos)) continue;
    size_t fine = i + (help[i + 1] == '-' ? 2 : 1);
    if (fine >= help.size() || help[fine] < 'a' || help[fine] > 'z') continue;
    while (fine < help.size() && ((help[fine] >= 'a' && help[fine] <= 'z') || help[fine] == '-')) ++fine;
    opzioni.insert(help.substr(i, fine - i));
    i = fine;
  }
  return opzioni;
}
}  // namespace

// --help and -h, anywhere among a command's arguments and before any usage
// error in them, and --version: on standard output with status 0; the
// window's without opening one. A write error on standard output is status 1.
TEST(CliHelp, HelpAndVersionPrintOnStandardOutputAndExitWithZero) {
  std::vector<Aiuto> casi = aiuti();
  const std::string song = "'" + aSong() + "'";
  casi.push_back({cli() + " -h", "usage: fonivar-cli COMMAND", ""});
  casi.push_back({cli() + " dump -h", "usage: fonivar-cli dump FILE\n", ""});
  casi.push_back({cli() + " log " + song + " --tempo 1000 --help", "usage: fonivar-cli log", ""});
  casi.push_back({cli() + " render " + song + " -h", "usage: fonivar-cli render", ""});
  casi.push_back({cli() + " play --device 999 -h", "usage: fonivar-cli play", ""});
  casi.push_back({cli() + " --version", std::string("fonivar-cli ") + FONIVAR_VERSION + "\n", ""});
  if (!fonivar().empty()) {
    casi.push_back({senzaDisplay("-h"), "usage: fonivar [--soundfont SF]", ""});
    casi.push_back({senzaDisplay(song + " --help"), "usage: fonivar [--soundfont SF]", ""});
    casi.push_back({senzaDisplay("--version"), std::string("fonivar ") + FONIVAR_VERSION + "\n", ""});
  }
  for (const Aiuto& c : casi) {
    const Uscita u = esegui(c.command);
    EXPECT_EQ(u.status, 0) << c.command << "\n" << u.err;
    EXPECT_EQ(u.err, "") << c.command;
    EXPECT_EQ(u.out.substr(0, c.usage.size()), c.usage) << c.command << "\n" << u.out;
    if (c.usage.rfind("usage: ", 0) != 0) {
      EXPECT_EQ(u.out, c.usage) << c.command;  // the version: one line
    }
    EXPECT_EQ(esegui(c.command + " >/dev/full").status, 1) << c.command;
  }
  // The keys of play are in its help.
  EXPECT_NE(esegui(cli() + " play --help").out.find("Keys while a song plays"), std::string::npos);
}

// Usage errors stay on standard error, with status 2, and nothing on
// standard output.
TEST(CliHelp, UsageErrorsGoToStandardErrorWithTwo) {
  struct Caso {
    std::string command;
    std::string usage;  // on standard error
  };
  std::vector<Caso> casi = {
      {cli(), "usage:\n  fonivar-cli dump FILE\n"},
      {cli() + " --helpful", "usage:\n"},
      {cli() + " dump", "usage: fonivar-cli dump FILE\n"},
      {cli() + " dump a b", "usage: fonivar-cli dump FILE\n"},
      {cli() + " devices x", "usage: fonivar-cli devices"},
      {cli() + " play", "usage: fonivar-cli play"},
      {cli() + " log", "usage: fonivar-cli log"},
      {cli() + " render '" + aSong() + "'", "usage: fonivar-cli render"},
  };
  for (const Caso& c : casi) {
    const Uscita u = esegui(c.command);
    EXPECT_EQ(u.status, 2) << c.command;
    EXPECT_EQ(u.out, "") << c.command;
    EXPECT_NE(u.err.find(c.usage), std::string::npos) << c.command << "\n" << u.err;
  }
}

// Every option a --help lists is in the manual page of its program.
TEST(CliHelp, TheManualPagesNameEveryOptionOfEachHelp) {
  for (const Aiuto& a : aiuti()) {
    const Uscita u = esegui(a.command);
    std::ifstream f(a.manual);
    std::string pagina((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(pagina.empty()) << a.manual;
    // The page as it reads: "\-" is a minus.
    for (size_t at; (at = pagina.find("\\-")) != std::string::npos;) pagina.replace(at, 2, "-");
    const std::set<std::string> opzioni = opzioniElencate(u.out);
    EXPECT_GE(opzioni.size(), 1u) << a.command;
    for (const std::string& o : opzioni) {
      bool trovata = false;
      for (size_t at = pagina.find(o); at != std::string::npos && !trovata; at = pagina.find(o, at + 1)) {
        const char dopo = at + o.size() < pagina.size() ? pagina[at + o.size()] : ' ';
        const char prima = at > 0 ? pagina[at - 1] : ' ';
        trovata = !(dopo == '-' || (dopo >= 'a' && dopo <= 'z')) && prima != '-';
      }
      EXPECT_TRUE(trovata) << o << " of '" << a.command << "' is not in " << a.manual;
    }
  }
}
