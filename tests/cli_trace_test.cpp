// fonivar-cli play --trace as checked from outside: the real binary on the
// recording output of --midi-log and, for the speaker, SDL's silent dummy
// driver.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "support/wav_images.h"

namespace {
using Lines = std::vector<std::string>;

Lines readLines(const std::string& path) {
  Lines lines;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

int64_t monotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// One line of a trace, split and checked for form.
struct Riga {
  bool dovuto = false;
  long long due = 0, sent = 0;
  std::string what;
};

std::vector<Riga> parse(const Lines& lines) {
  std::vector<Riga> out;
  for (const std::string& l : lines) {
    size_t a = l.find('\t'), b = a == std::string::npos ? a : l.find('\t', a + 1);
    if (b == std::string::npos) {
      ADD_FAILURE() << "not three tab-separated fields: " << l;
      continue;
    }
    Riga r;
    std::string due = l.substr(0, a), sent = l.substr(a + 1, b - a - 1);
    r.what = l.substr(b + 1);
    char* end = nullptr;
    r.dovuto = due != "-";
    if (r.dovuto) {
      r.due = std::strtoll(due.c_str(), &end, 10);
      EXPECT_TRUE(!due.empty() && *end == '\0') << "due time: " << l;
    }
    r.sent = std::strtoll(sent.c_str(), &end, 10);
    EXPECT_TRUE(!sent.empty() && *end == '\0') << "sent time: " << l;
    EXPECT_GE(r.sent, 0) << l;
    EXPECT_GE(r.sent, out.empty() ? 0 : out.back().sent) << "sent times go back: " << l;
    out.push_back(r);
  }
  return out;
}

struct Esecuzione {
  int status;
  std::vector<Riga> trace;
  Lines midiLog;  // --midi-log: "MS SS PP QQ"
  int64_t start, before, after;  // --trace-start, and the monotonic clock around the run
};

// No such driver: the engine plays on its silent sink, which keeps the
// monotonic clock's time exactly. (A device keeps its own: the performance
// follows it, and its due times on the monotonic clock with it.)
const std::string kSilent = "fonivar-test-none";

Esecuzione play(const std::string& song, const std::string& args, const std::string& name) {
  std::string trace = tempDir() + "/" + name + ".tsv", log = tempDir() + "/" + name + ".log",
              start = tempDir() + "/" + name + ".start";
  Esecuzione r;
  r.before = monotonicUs();
  r.status = runCommand("SDL_AUDIODRIVER=" + kSilent + " " + FONIVAR_CLI + " play '" + song + "' " + args +
                            " --midi-log '" + log + "' --trace-start '" + start + "' --trace '" + trace +
                            "' >/dev/null 2>&1",
                        nullptr);
  r.after = monotonicUs();
  r.trace = parse(readLines(trace));
  r.midiLog = readLines(log);
  Lines s = readLines(start);
  r.start = s.size() == 1 ? std::strtoll(s[0].c_str(), nullptr, 10) : -1;
  return r;
}

Bytes tempo(uint32_t us) { return {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}; }

struct TempoCase {
  const char* name;
  int percento;
};

class CliTraceMidi : public ::testing::TestWithParam<TempoCase> {};

// Every message the recording output got is in the trace, in the same order
// and on the same clock; the reset and the stop have no due time, and the
// song's messages, system-exclusive message and sample cue are due at their
// ticks' times on the tempo map, scaled by --tempo, from one origin.
TEST_P(CliTraceMidi, EveryMessageWithItsDueTimeOnTheTempoMap) {
  const int percento = GetParam().percento;
  std::string dir = tempDir() + "/trace-" + GetParam().name;
  ASSERT_EQ(runCommand("mkdir -p '" + dir + "'", nullptr), 0);
  // 500 ms a quarter, then 250 ms from tick 192.
  Bytes t = timedTrack({{0, tempo(500000)},
                        {96, {0x90, 0x45, 0x64}},
                        {96, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
                        {144, {0xB0, 0x07, 0x50}},
                        {192, {0x80, 0x45, 0x00}},
                        {192, tempo(250000)},
                        {288, {0x90, 0x48, 0x64}},
                        {288, {0x90, 0x4C, 0x64}},
                        {336, {0xE0, 0x00, 0x50}},
                        {384, {0x80, 0x48, 0x00}},
                        {384, {0x80, 0x4C, 0x00}}});
  {
    Bytes b = smf(0, 96, {t});
    std::ofstream(dir + "/song.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    Bytes w = wavtest::image(1, 8000, 1, 16, std::vector<int32_t>(80, 1000));
    std::ofstream(dir + "/cue.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(w.data()), std::streamsize(w.size()));
    std::ofstream(dir + "/song.suo") << "240 cue.wav\n";
  }
  Esecuzione r = play(dir + "/song.mid", "--device 1 --tempo " + std::to_string(percento), GetParam().name);
  ASSERT_EQ(r.status, 0);

  // The short messages of the trace are those of the recording output.
  std::vector<const Riga*> corti;
  for (const Riga& x : r.trace)
    if (x.what.compare(0, 5, "sysex") != 0 && x.what.compare(0, 4, "wav ") != 0) corti.push_back(&x);
  ASSERT_EQ(corti.size(), r.midiLog.size());
  long long least = 0, most = 0;
  for (size_t i = 0; i < corti.size(); ++i) {
    unsigned long long ms = 0;
    char what[16] = {};
    ASSERT_EQ(std::sscanf(r.midiLog[i].c_str(), "%llu %15[0-9a-f ]", &ms, what), 2) << r.midiLog[i];
    EXPECT_EQ(corti[i]->what, what) << i;
    // The clock's millisecond less the trace's: the same for every message,
    // or one more when the recorder read the clock just after a millisecond
    // began.
    long long z = (long long)ms - corti[i]->sent / 1000;
    least = i == 0 ? z : std::min(least, z);
    most = i == 0 ? z : std::max(most, z);
  }
  EXPECT_LE(most - least, 1) << "the messages are not on the trace's clock";

  const size_t kReset = 96, kStop = 32;
  const std::vector<std::pair<std::string, double>> eventi = {
      {"sysex f0 7e 7f 09 01 f7", 0.5}, {"90 45 64", 0.5}, {"b0 07 50", 0.75}, {"80 45 00", 1.0},
      {"wav 1", 1.125},   {"90 48 64", 1.25}, {"90 4c 64", 1.25}, {"e0 00 50", 1.375},
      {"80 48 00", 1.5},  {"80 4c 00", 1.5}};
  ASSERT_EQ(r.trace.size(), kReset + eventi.size() + kStop);
  for (size_t i = 0; i < kReset; ++i) EXPECT_FALSE(r.trace[i].dovuto) << "reset line " << i;
  for (size_t i = r.trace.size() - kStop; i < r.trace.size(); ++i) EXPECT_FALSE(r.trace[i].dovuto) << "stop line " << i;
  // Song time 0 is the clock's reading when the performance started, a whole
  // number of milliseconds after the trace's zero (usually none).
  const Riga& primo = r.trace[kReset];
  ASSERT_TRUE(primo.dovuto);
  long long origine = primo.due - (long long)(0.5 * 1e8 / percento);
  EXPECT_EQ(origine % 1000, 0);
  EXPECT_GE(origine, 0);
  for (size_t k = 0; k < eventi.size(); ++k) {
    const Riga& x = r.trace[kReset + k];
    EXPECT_EQ(x.what, eventi[k].first) << k;
    ASSERT_TRUE(x.dovuto) << x.what;
    EXPECT_EQ(x.due, origine + (long long)(eventi[k].second * 1e8 / percento)) << x.what;
    // Never handed over before its due time (the due time is shown to the
    // nearest microsecond, the time handed over rounded down).
    EXPECT_GE(x.sent, x.due - 1) << x.what;
  }
  // The trace's zero on the monotonic clock, within the run.
  EXPECT_GE(r.start, r.before);
  EXPECT_LE(r.start, r.after);
}

INSTANTIATE_TEST_SUITE_P(Tempo, CliTraceMidi,
                         ::testing::Values(TempoCase{"as_written", 100}, TempoCase{"half_speed", 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// On the speaker every tone is a line: the first at the note's due time, each
// later one of the chain due when the tone before it ended, so after that
// one was handed over and not after this one is.
TEST(CliTraceSpeaker, TonesFromTheNotesDueTime) {
  Bytes t = timedTrack({{0, tempo(500000)}, {96, {0x90, 0x45, 0x64}}, {192, {0x80, 0x45, 0x00}}});
  std::string song = writeTempFile("trace-speaker.mid", smf(0, 96, {t}));
  Esecuzione r = play(song, "--device 0", "speaker");
  ASSERT_EQ(r.status, 0);
  ASSERT_GE(r.trace.size(), 10u) << "half a second of 14 ms tones";
  for (const Riga& x : r.trace) {
    EXPECT_EQ(x.what, "tone 879 14");
    EXPECT_TRUE(x.dovuto) << x.what;
  }
  long long origine = r.trace[0].due - 500000;
  EXPECT_EQ(origine % 1000, 0);
  EXPECT_GE(origine, 0);
  EXPECT_GE(r.trace[0].sent, r.trace[0].due - 1) << "the first tone was handed over before the note was due";
  for (size_t i = 1; i < r.trace.size(); ++i) {
    EXPECT_GE(r.trace[i].due, r.trace[i - 1].sent) << "tone " << i;
    EXPECT_LE(r.trace[i].due, r.trace[i].sent) << "tone " << i;
  }
}

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The trace is put in place of OUT once written: a song that does not open
// leaves OUT as it was, an OUT that is one of the performance's inputs (by
// any name that reaches the same file) is refused, and nothing is left
// behind; a trace written replaces OUT keeping its permissions. The trace's
// start and the MIDI log are refused as inputs the same way, the log opened
// only once the song, and so its samples, are known.
TEST(CliTrace, OutReplacedOnlyByAWholeTraceAndNeverAnInput) {
  const std::string dir = tempDir() + "/trace-out";
  ASSERT_EQ(runCommand("rm -rf '" + dir + "' && mkdir -p '" + dir + "'", nullptr), 0);
  {
    Bytes b = smf(0, 96, {timedTrack({{0, {0x90, 0x45, 0x64}}, {24, {0x80, 0x45, 0x00}}})});
    std::ofstream(dir + "/s.mid", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    Bytes w = wavtest::image(1, 8000, 1, 16, std::vector<int32_t>(80, 1000));
    std::ofstream(dir + "/c.wav", std::ios::binary).write(reinterpret_cast<const char*>(w.data()), std::streamsize(w.size()));
    std::ofstream(dir + "/s.suo") << "0 c.wav\n";
    std::ofstream(dir + "/bad.sf2") << "not a SoundFont\n";
    std::ofstream(dir + "/old.tsv") << "work of before\n";
  }
  ASSERT_EQ(runCommand("cd '" + dir + "' && ln s.mid link.tsv && ln bad.sf2 font.tsv && chmod 600 old.tsv", nullptr), 0);
  struct Row {
    const char* args;
    const char* uscita;
    int status;
  } rows[] = {
      {"none.mid --trace old.tsv", "old.tsv", 1},
      {"s.mid --trace s.mid", "s.mid", 2},
      {"s.mid --trace ./link.tsv", "s.mid", 2},
      {"s.mid --trace s.suo", "s.suo", 2},
      {"s.mid --trace c.wav", "c.wav", 2},
      {"s.mid --trace font.tsv --soundfont bad.sf2", "bad.sf2", 2},
      {"s.mid --trace-start s.suo", "s.suo", 2},
      {"none.mid --midi-log old.tsv", "old.tsv", 1},
      {"s.mid --midi-log ./link.tsv", "s.mid", 2},
      {"s.mid --midi-log c.wav", "c.wav", 2},
      {"s.mid --midi-log font.tsv --soundfont bad.sf2", "bad.sf2", 2},
  };
  const std::string env = "cd '" + dir + "' && SDL_AUDIODRIVER=" + kSilent + " " + FONIVAR_CLI + " play ";
  for (const Row& row : rows) {
    const Bytes before = readBytes(dir + "/" + row.uscita);
    std::string err;
    int status = runCommand(env + "--midi-log /dev/null " + row.args + " --device 1 2>&1 >/dev/null", &err);
    EXPECT_EQ(status, row.status) << row.args << "\n" << err;
    EXPECT_TRUE(readBytes(dir + "/" + row.uscita) == before) << row.args << ": " << row.uscita << " changed";
  }
  ASSERT_EQ(runCommand(env + "s.mid --device 1 --midi-log /dev/null --trace old.tsv >/dev/null 2>&1", nullptr), 0);
  std::string mode;
  runCommand("stat -c %a '" + dir + "/old.tsv'", &mode);
  EXPECT_EQ(mode, "600\n");
  Lines trace = readLines(dir + "/old.tsv");
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find(" 7b 00"), std::string::npos) << "not the trace: " << trace.back();
  std::string avanzi;
  runCommand("ls -A '" + dir + "' | grep '^\\.fonivar-'", &avanzi);
  EXPECT_EQ(avanzi, "");
}

TEST(CliTrace, BadUses) {
  std::string song = writeTempFile("trace-bad.mid", smf(0, 96, {timedTrack({{0, {0x90, 0x45, 0x64}}})}));
  struct Row {
    std::string args;
    int status;
  } rows[] = {
      {"play '" + song + "' --device 1 --midi-log /dev/null --trace", 2},  // no file named
      // cannot be written
      {"play '" + song + "' --device 1 --midi-log /dev/null --trace " + tempDir() + "/no/such/dir/t.tsv", 1},
      {"play '" + song + "' --device 1 --midi-log /dev/null --trace-start " + tempDir() + "/no/such/dir/t.txt", 1},
      {"play '" + song + "' --device 1 --midi-log " + tempDir() + "/no/such/dir/t.log", 1},
      {"log '" + song + "' --trace " + tempDir() + "/t.tsv", 2},           // only play traces
      {"log '" + song + "' --midi-log " + tempDir() + "/t.log", 2},
      {"render '" + song + "' " + tempDir() + "/t.wav --trace " + tempDir() + "/t.tsv", 2},
  };
  for (const Row& row : rows) {
    std::string out;
    int status = runCommand("SDL_AUDIODRIVER=dummy " + std::string(FONIVAR_CLI) + " " + row.args + " 2>&1", &out);
    EXPECT_EQ(status, row.status) << row.args << "\n" << out;
  }
}
}  // namespace
