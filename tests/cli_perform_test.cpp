// fonivar-cli log, render and dump as checked from outside.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <algorithm>
#include <sstream>

#include "support/random_script.h"
#include "support/sound_file.h"
#include "support/stuck_notes.h"
#include "support/test_files.h"
#include "support/wav_images.h"

namespace {
using Lines = std::vector<std::string>;

// The path goes into shell commands unquoted, here and wherever a test builds its own command
// line, so it must hold no spaces or shell characters.
std::string cli() { return FONIVAR_CLI; }
std::string demo() { return std::string(FONIVAR_SOURCE_DIR) + "/demo/demo.mid"; }

// Standard error is dropped, so a test that checks messages uses runAll or its own redirection
// instead. The redirection is appended after args; when args hold a whole shell script, it applies
// to the script's last command only. status is written only if a pointer is given.
Lines run(const std::string& args, int* status = nullptr) {
  std::string out;
  int s = runCommand(cli() + " " + args + " 2>/dev/null", &out);
  if (status) *status = s;
  Lines lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Feeds the device messages of a log to stuckNotes and fails once for each note it returns. The
// what text tells which song and script led there, as the caller often runs many.
void expectNoStuckNotes(const Lines& log, const std::string& what) {
  std::vector<uint32_t> messages;
  for (const std::string& l : log) {
    // Only lines of a time and three hex bytes pass: "500 90 45 64" becomes 0x644590, status in
    // the low byte, then key, then velocity. On "1000 wav stop" or a sysex line the scan stops at
    // the first word, since w and s are not hex digits, and the line is skipped.
    unsigned ms, s, k, v;
    if (std::sscanf(l.c_str(), "%u %x %x %x", &ms, &s, &k, &v) == 4) messages.push_back(s | (k << 8) | (v << 16));
  }
  for (const std::string& s : stuckNotes(messages)) ADD_FAILURE() << what << ": " << s << " left sounding";
}

// The tempo bytes 07 A1 20 are 500000 microseconds a quarter note, and the file has 96 ticks a
// quarter, so tick 96 falls at 500 ms and tick 192 at 1000 ms. Many tests below use the same pair
// of values.
TEST(CliLog, DeviceLogShowsResetPerformanceAndStop) {
  Bytes t = timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {96, {0x90, 0x45, 0x64}}, {192, {0x80, 0x45, 0x00}}});
  std::string path = writeTempFile("log.mid", smf(0, 96, {t}));
  int status;
  Lines log = run("log '" + path + "'", &status);
  EXPECT_EQ(status, 0);
  // The sum follows the order of the log: 96 lines of reset at time 0 (indices 0 to 95), the two
  // note messages (96 and 97), 32 lines of stop from index 98 and the closing "wav stop". The
  // indices below depend on this size, hence ASSERT.
  ASSERT_EQ(log.size(), 96u + 2 + 32 + 1);
  EXPECT_EQ(log[0], "0 b0 7b 00");
  EXPECT_EQ(log[95], "0 ef 00 40");
  EXPECT_EQ(log[96], "500 90 45 64");
  EXPECT_EQ(log[97], "1000 80 45 00");
  EXPECT_EQ(log[98], "1000 b0 40 00");
  EXPECT_EQ(log[99], "1000 b0 7b 00");
  EXPECT_EQ(log.back(), "1000 wav stop") << "the stop routine stops any sample";
}

// Each at its tick, before the tick's channel messages, which go before its
// sample cues.
TEST(CliLog, SystemExclusiveMessagesAreLoggedWholeOnTheDeviceFirstAtTheirTickAndNotOnTheSpeaker) {
  // The song gets a folder of its own because its sample list is found by name beside it: s.suo
  // goes with s.mid.
  std::string dir = tempDir() + "/sysex-log";
  ASSERT_EQ(runCommand("mkdir -p '" + dir + "'", nullptr), 0);
  // In a MIDI file F0 is followed by the length of what comes after it, here 05 and 07. The log
  // lines expected below show the message as sent: F0 and the data, without the length byte.
  Bytes t = timedTrack({{0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
                        {96, {0x90, 0x45, 0x64}},
                        {96, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}},
                        {192, {0x80, 0x45, 0x00}}});
  std::string path = dir + "/s.mid";
  {
    Bytes b = smf(0, 96, {t});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    Bytes w = wavtest::image(1, 8000, 1, 16, std::vector<int32_t>(80, 1000));
    std::ofstream(dir + "/c.wav", std::ios::binary).write(reinterpret_cast<const char*>(w.data()), std::streamsize(w.size()));
    // The cue shares tick 96 with the note and the second exclusive message, so the log has to
    // show how the three are ordered within one instant.
    std::ofstream(dir + "/s.suo") << "96 c.wav\n";
  }
  int status;
  Lines log = run("log '" + path + "'", &status);
  EXPECT_EQ(status, 0);
  // The checks below index up to 99, so a shorter log must end the test here.
  ASSERT_GE(log.size(), 100u);
  EXPECT_EQ(log[96], "0 sysex f0 7e 7f 09 01 f7");  // tick 0 falls due at once
  EXPECT_EQ(log[97], "500 sysex f0 7f 7f 04 01 00 40 f7");
  EXPECT_EQ(log[98], "500 90 45 64");
  EXPECT_EQ(log[99], "500 wav 1");
  for (const std::string& l : run("log '" + path + "' --device 0", &status))
    EXPECT_EQ(l.find("sysex"), std::string::npos) << l;
}

// Three keys are held together from 500 ms to 1000 ms on an output that sounds one tone at a time,
// so the chord must come out as its notes in turn, over and over.
TEST(CliLog, SpeakerLogShowsTonesAndChordsAsArpeggios) {
  Bytes t = timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                        {96, {0x90, 0x3C, 0x64}},
                        {96, {0x90, 0x40, 0x64}},
                        {96, {0x90, 0x43, 0x64}},
                        {192, {0x80, 0x3C, 0x00}},
                        {192, {0x80, 0x40, 0x00}},
                        {192, {0x80, 0x43, 0x00}}});
  std::string path = writeTempFile("chord.mid", smf(0, 96, {t}));
  Lines log = run("log '" + path + "' --device 0");
  Lines tones;
  // Cutting the time and the word off leaves only the tone's own two fields, so that tones started
  // at different times can be compared as equal strings.
  for (const std::string& l : log)
    if (l.find(" tone ") != std::string::npos) tones.push_back(l.substr(l.find(" tone ") + 6));
  ASSERT_GE(tones.size(), 6u);
  // A set drops duplicates, so a size of three proves that the first three tones differ. The loop
  // after it then ties each later tone to the one three places before, which extends that cycle to
  // the end of the log.
  std::set<std::string> chord(tones.begin(), tones.begin() + 3);
  EXPECT_EQ(chord.size(), 3u) << "three different notes in turn";
  for (size_t i = 3; i < tones.size(); ++i) EXPECT_EQ(tones[i], tones[i - 3]) << "the pattern repeats";
  for (const std::string& tone : tones) EXPECT_EQ(tone.substr(tone.find(' ') + 1), "14");
  // The keys go down at tick 96, so the speaker must log nothing before 500 ms: unlike the MIDI
  // device it has no reset lines at time 0.
  EXPECT_EQ(log.front().substr(0, 4), "500 ");
}

// The seed is fixed, so each run builds the same song and scripts and a failure can be repeated.
// Adding or removing a call to rng changes all that follows it.
TEST(CliLog, NoStuckNotesOnTheDemoAndALongSongUnderRandomScripts) {
  std::mt19937 rng(2026);
  std::vector<Timed> ev;
  for (uint32_t i = 0; i < 3000; ++i) {
    uint8_t ch = uint8_t(rng() % 6), key = uint8_t(30 + rng() % 60);
    // Notes start about 40 ticks apart and last 20 to 419 ticks, so many overlap, at times on the
    // same key and channel. About one in nine brings a sustain pedal change (controller 64), down
    // or up at random, which leaves some keys released while the pedal still holds them.
    uint32_t at = uint32_t(i * 40 + rng() % 40);
    ev.push_back({at, {uint8_t(0x90 + ch), key, 0x50}});
    if (rng() % 9 == 0) ev.push_back({at, {uint8_t(0xB0 + ch), 64, uint8_t(rng() % 2 ? 127 : 0)}});
    // Events are appended out of time order: a first note's end can lie at tick 458 while the next
    // note starts before tick 80. Putting them in order is left to timedTrack.
    ev.push_back({at + 20 + uint32_t(rng() % 400), {uint8_t(0x80 + ch), key, 0x00}});
  }
  std::string longSong = writeTempFile("long.mid", smf(0, 96, {timedTrack(ev)}));
  for (const std::string& song : {demo(), longSong}) {
    uint32_t length = song == demo() ? 39000 : 60000;
    for (int round = 0; round < 4; ++round) {
      std::string script = randomScript(rng, length);
      int status;
      Lines log = run("log '" + song + "' --script '" + script + "'", &status);
      EXPECT_EQ(status, 0);
      // An empty log would have no stuck notes either, so a minimum length shows that the song was
      // really performed.
      EXPECT_GT(log.size(), 200u);
      expectNoStuckNotes(log, song + " with " + script);
    }
  }
}

// Starts are told from stops by the word "stop": both kinds of line contain " wav ".
TEST(CliLog, DemoCuesStartSamples) {
  Lines log = run("log '" + demo() + "' --device 1");
  int started = 0;
  for (const std::string& l : log)
    if (l.find(" wav ") != std::string::npos && l.find("stop") == std::string::npos) ++started;
  EXPECT_EQ(started, 4);
  // From 0.1 s to 30.1 s: the cues at 9.6 s and 19.2 s are skipped.
  Lines seek = run("log '" + demo() + "' --script '100 fw 30'");
  // Log times count from the start of the performance, not of the song. After the jump at 100 ms
  // to 30.1 s, a cue logged at 2533 ms comes 2433 ms later, at about 32.53 s of the song.
  Lines cues;
  for (const std::string& l : seek)
    if (l.find(" wav ") != std::string::npos && l.find("stop") == std::string::npos) cues.push_back(l);
  // Comparing the whole list also proves that nothing is made up for on landing: the skipped cues
  // 2 and 3 must not appear.
  EXPECT_EQ(cues, (Lines{"0 wav 1", "2533 wav 4"}));
}

// Songs whose cue falls where the speaker has no note to wait for: a cue at
// tick 0 and texts to 5 s; a cue at 5 s in a rest. The speaker starts each
// sample when the MIDI device does and, after a last text, ends the song
// (stopping the sample) when the device does.
TEST(CliLog, SpeakerStartsCuesAndEndsAtTheirTimesAsTheDeviceDoes) {
  // A text event of one character: FF 01, the length 1 and the character.
  auto testo = [](char c) { return Bytes{0xFF, 0x01, 0x01, uint8_t(c)}; };
  // One quarter note takes 1000000 microseconds and the files below have 1000 ticks a quarter, so
  // ticks and milliseconds are the same number at the normal tempo.
  const Bytes secondo = {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};  // 1000 ticks a second
  std::vector<Timed> testi = {{0, secondo}};
  for (uint32_t s = 1; s <= 5; ++s) testi.push_back({s * 1000, testo(char('0' + s))});
  writeTempFile("cue.wav", wavtest::image(1, 8000, 1, 16, std::vector<int32_t>(800, 1000)));
  std::string cue0 = writeTempFile("cue0.mid", smf(0, 1000, {timedTrack(testi)}));
  writeTempFile("cue0.suo", std::string("0 cue.wav"));
  // Between the note's end at 500 and the next note at 8000 there is only a text at 2000, so the
  // cue at 5000 falls where neither a note nor a text marks the time.
  std::string pausa = writeTempFile("pausa.mid", smf(0, 1000, {timedTrack({{0, secondo},
                                                                             {0, {0x90, 60, 100}},
                                                                             {500, {0x80, 60, 0}},
                                                                             {2000, testo('p')},
                                                                             {8000, {0x90, 64, 100}},
                                                                             {8500, {0x80, 64, 0}}})}));
  writeTempFile("pausa.suo", std::string("5000 cue.wav"));
  struct Case {
    std::string args;
    Lines starts;           // every "wav N" line, on both devices
    std::string firstStop;  // the first "wav stop" line; empty: not compared
  };
  // The expected times follow from the tempo percentage: at 50 the end at 5000 ms moves to 10000,
  // at 200 the cue at 5000 ms moves to 2500. In the last row the jump itself gives the first stop,
  // at 1000 ms.
  const Case cases[] = {
      {"'" + cue0 + "'", {"0 wav 1"}, "5000 wav stop"},
      {"'" + cue0 + "' --tempo 50", {"0 wav 1"}, "10000 wav stop"},
      {"'" + pausa + "'", {"5000 wav 1"}, ""},
      {"'" + pausa + "' --tempo 200", {"2500 wav 1"}, ""},
      // A jump at 1 s to 7 s passes the cue.
      {"'" + pausa + "' --script '1000 fw 6'", {}, "1000 wav stop"},
  };
  for (const Case& c : cases) {
    for (const char* device : {"1", "0"}) {
      int status;
      Lines starts, stops;
      // The conditional picks the list that the line is pushed to, so starts and stops are
      // gathered in one pass, each in log order.
      for (const std::string& l : run("log " + c.args + " --device " + device, &status))
        if (l.find(" wav ") != std::string::npos) (l.find(" stop") == std::string::npos ? starts : stops).push_back(l);
      EXPECT_EQ(status, 0) << c.args << " on device " << device;
      EXPECT_EQ(starts, c.starts) << c.args << " on device " << device;
      // stops.front() below needs at least one element. The check also demands that each
      // performance ends with a stop of the samples, even in the rows that compare no time.
      ASSERT_FALSE(stops.empty()) << c.args << " on device " << device;
      if (!c.firstStop.empty()) {
        EXPECT_EQ(stops.front(), c.firstStop) << c.args << " on device " << device;
      }
    }
  }
}

TEST(CliLog, BadScriptsAndOptionsAreUsageErrors) {
  // One mistake in each: an unknown command, a channel above 16, a time that is not a number, an
  // unknown device, a command without its argument and an unknown option. The exit status is 2 for
  // wrong usage, while files that cannot be read give 1 in the tests below.
  for (const char* args : {"--script '100 jump 3'", "--script '100 mute 17'", "--script 'x fw 1'", "--device 7",
                           "--script '5 fw'", "--bogus"}) {
    int status;
    run("log '" + demo() + "' " + args, &status);
    EXPECT_EQ(status, 2) << args;
  }
}

TEST(CliDump, DemoShowsItsSamplesAndCues) {
  int status;
  Lines out = run("dump '" + demo() + "'", &status);
  EXPECT_EQ(status, 0);
  std::string dir = std::string(FONIVAR_SOURCE_DIR) + "/demo/";
  // Only a whole line counts as found, so "samples 4" would not be satisfied by "samples 40".
  auto has = [&](const std::string& l) { return std::find(out.begin(), out.end(), l) != out.end(); };
  EXPECT_TRUE(has("info Opening Wav list file associated"));
  EXPECT_TRUE(has("samples 4"));
  // The samples are printed with the song's folder in front of the name, which shows where the
  // list's entries are looked up.
  EXPECT_TRUE(has("sample 1 " + dir + "bell.wav"));
  EXPECT_TRUE(has("sample 2 " + dir + "clap.wav"));
  EXPECT_TRUE(has("0 cue 1"));
  // Cue lines start with the tick, not with a time: the same cue appears in milliseconds in the
  // logs.
  EXPECT_TRUE(has("26880 cue 4"));
}

// A 16-bit PCM WAV as mono floats (channels averaged).
struct Wav {
  // A file that is missing or has no usable chunks leaves rate 0 and no samples, which the checks
  // on rate or size then catch.
  int rate = 0;
  std::vector<float> samples;
};

// Walks the chunks of the file until it meets "data", taking channels and rate from "fmt " on the
// way, so other chunks in between do no harm. The numbers are copied as they lie in the file,
// which assumes a little-endian machine.
Wav readWav(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Wav w;
  // The first 12 bytes are "RIFF", the file size and "WAVE"; the first chunk follows them.
  size_t p = 12;
  int channels = 0;
  while (p + 8 <= b.size()) {
    uint32_t size;
    std::memcpy(&size, &b[p + 4], 4);
    if (std::memcmp(&b[p], "fmt ", 4) == 0) {
      uint16_t ch;
      // The chunk's content starts at p + 8 with a two-byte format tag, so the channel count is at
      // p + 10 and the sample rate at p + 12.
      std::memcpy(&ch, &b[p + 10], 2);
      channels = ch;
      std::memcpy(&w.rate, &b[p + 12], 4);
    } else if (std::memcmp(&b[p], "data", 4) == 0 && channels > 0) {
      // The declared size is cut to the bytes present, so a file that ends early is read as far as
      // it goes. Dividing by 2 bytes and by the channels gives whole frames: 400 bytes of stereo
      // are 100 frames.
      size_t n = std::min<size_t>(size, b.size() - p - 8) / 2 / size_t(channels);
      for (size_t i = 0; i < n; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          int16_t v;
          std::memcpy(&v, &b[p + 8 + (i * size_t(channels) + size_t(c)) * 2], 2);
          sum += v / 32768.0f;
        }
        w.samples.push_back(sum / float(channels));
      }
      break;
    }
    // Chunks are padded to an even length and the padding is not counted in the size: a chunk of 5
    // bytes takes 8 + 5 + 1 = 14.
    p += 8 + size + (size & 1);
  }
  return w;
}

// Returns the number of samples if none is louder than the threshold, so callers test the result
// against the size before using it as a position.
size_t firstSound(const Wav& w, float threshold = 0.01f) {
  for (size_t i = 0; i < w.samples.size(); ++i)
    if (std::fabs(w.samples[i]) > threshold) return i;
  return w.samples.size();
}

TEST(CliRender, SpeakerSoundsASingleAAtItsTempoMapTime) {
  // One A (note 69) from 1.000 s to 2.000 s.
  Bytes t = timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {192, {0x90, 0x45, 0x64}}, {384, {0x80, 0x45, 0x00}}});
  std::string song = writeTempFile("a.mid", smf(0, 96, {t}));
  std::string out = tempDir() + "/a-speaker.wav";
  int status;
  run("render '" + song + "' '" + out + "' --device 0", &status);
  ASSERT_EQ(status, 0);
  Wav w = readWav(out);
  ASSERT_EQ(w.rate, 44100);
  size_t start = firstSound(w);
  ASSERT_LT(start, w.samples.size()) << "silent render";
  EXPECT_NEAR(double(start) / w.rate, 1.000, 0.002);
  // Fundamental from the zero crossings over half a second of the tone.
  size_t from = start + 441, to = start + 441 + 22050;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i)
    if ((w.samples[i - 1] < 0) != (w.samples[i] < 0)) ++crossings;
  // Each cycle crosses zero twice, so crossings / 2 are cycles, and dividing by 0.5 s gives hertz:
  // 879 crossings make 879 Hz. That is about an octave above the 440 Hz of note 69 in standard
  // tuning, and it is the pitch this test holds the speaker to.
  EXPECT_NEAR(crossings / 2.0 / 0.5, 879.0, 4.0);
}

TEST(CliRender, SynthesizerRenderIsAudibleAndTimed) {
  Bytes t = timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                        {0, {0xC0, 0x00}},
                        {192, {0x90, 0x45, 0x64}},
                        {288, {0x80, 0x45, 0x00}}});
  std::string song = writeTempFile("synth.mid", smf(0, 96, {t}));
  std::string out = tempDir() + "/a-synth.wav";
  int status;
  run("render '" + song + "' '" + out + "' --device 1", &status);
  ASSERT_EQ(status, 0);
  Wav w = readWav(out);
  // A lower threshold than the speaker's, as a synthesizer note can rise gradually; the tolerance
  // on its start is likewise 10 ms instead of 2.
  size_t start = firstSound(w, 0.003f);
  ASSERT_LT(start, w.samples.size()) << "silent render";
  EXPECT_NEAR(double(start) / w.rate, 1.000, 0.010);
}

// A GS reset at tick 0 ahead of the set-up and the notes of that tick, as
// songs put it: they all sound.
TEST(CliRender, AResetAtTheStartLeavesTheSetUpAndTheFirstNotesSounding) {
  Bytes t = timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                        {0, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
                        {0, {0xC0, 0x00}},
                        {0, {0xB0, 0x07, 0x64}},
                        {0, {0x90, 0x3C, 0x64}},
                        {0, {0x90, 0x40, 0x64}},
                        {96, {0x80, 0x3C, 0x00}},
                        {96, {0x80, 0x40, 0x00}}});
  std::string song = writeTempFile("reset-first.mid", smf(0, 96, {t}));
  std::string out = tempDir() + "/reset-first.wav";
  int status;
  run("render '" + song + "' '" + out + "' --device 1", &status);
  ASSERT_EQ(status, 0);
  Wav w = readWav(out);
  size_t start = firstSound(w, 0.003f);
  ASSERT_LT(start, w.samples.size()) << "silent render";
  // The notes are due at time 0, so a pause after the reset, or notes lost to it, would show as a
  // late start or a silent file.
  EXPECT_LT(double(start) / w.rate, 0.010);
}

// The window is cut to the end of the sound, and one that lies wholly beyond it gives 0 instead of
// a division by zero.
double rms(const Wav& w, double fromS, double toS) {
  size_t a = size_t(fromS * w.rate), b = std::min(w.samples.size(), size_t(toS * w.rate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(w.samples[i]) * w.samples[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

// The stop at 1 s releases the note; the file carries its release and
// reverb until they have rung out, and ends soon after.
TEST(CliRender, TheReleaseAfterTheStopIsWrittenUntilItHasRungOut) {
  Bytes t = timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                        {0, {0xC0, 0x00}},
                        {96, {0x90, 0x45, 0x64}},
                        {192, {0x80, 0x45, 0x00}}});
  std::string song = writeTempFile("release.mid", smf(0, 96, {t}));
  std::string out = tempDir() + "/release.wav";
  int status;
  run("render '" + song + "' '" + out + "' --device 1", &status);
  ASSERT_EQ(status, 0);
  Wav w = readWav(out);
  ASSERT_EQ(w.rate, 44100);
  // The key goes down at 0.5 s and up at 1.0 s. The first window is the end of the held note; the
  // second starts 5 ms after the stop, so that a cut there would leave it nearly silent; the third
  // must be quieter again, as a release dies away.
  double held = rms(w, 0.9, 1.0), after = rms(w, 1.005, 1.1), later = rms(w, 1.1, 1.2);
  EXPECT_GT(after, 0.25 * held) << "the release is cut at the stop";
  EXPECT_LT(later, after);
  // An upper bound of 4 s in all, so that the wait for silence cannot run on: about 3 s at most
  // after the stop.
  EXPECT_LE(w.samples.size(), size_t(4.0 * w.rate) + 64);
  // Going back from the end, sound becomes the position just after the last frame that is not
  // exactly zero. What remains behind it is the closing silence, which must be at least 2048
  // frames long.
  size_t sound = w.samples.size();
  while (sound > 0 && w.samples[sound - 1] == 0) --sound;
  EXPECT_GT(sound, size_t(1.2 * w.rate));
  EXPECT_GE(w.samples.size() - sound, size_t(2048)) << "the file ends while it sounds";
}

TEST(CliRender, DemoOnBothDevicesIsAudible) {
  for (const char* device : {"0", "1"}) {
    std::string out = tempDir() + "/demo-" + device + ".wav";
    int status;
    run("render '" + demo() + "' '" + out + "' --device " + device, &status);
    ASSERT_EQ(status, 0) << device;
    Wav w = readWav(out);
    // Guards against a render that ends early; the level is then taken over the whole file, so a
    // few loud moments would not be enough to pass.
    EXPECT_GT(w.samples.size(), size_t(w.rate) * 38) << device;
    double energy = 0;
    for (float s : w.samples) energy += double(s) * s;
    EXPECT_GT(std::sqrt(energy / double(w.samples.size())), 0.01) << device;
  }
}
// A render read back through libsndfile.
using Sound = SoundFile;
Sound readSound(const std::string& path) { return readSoundFile(path); }

double soundRms(const Sound& s, double fromS, double toS) {
  // Same window and same result for an empty one as in rms, for sounds read through libsndfile.
  size_t a = size_t(fromS * s.rate), b = std::min(s.mono.size(), size_t(toS * s.rate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(s.mono[i]) * s.mono[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

// The signed average shows a constant level, which a level measure could not tell from a tone: a
// sine averages out to about zero, a flat sample at half scale gives 0.5.
double soundMean(const Sound& s, double fromS, double toS) {
  size_t a = size_t(fromS * s.rate), b = std::min(s.mono.size(), size_t(toS * s.rate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += s.mono[i];
  return b > a ? sum / double(b - a) : 0.0;
}

TEST(CliRender, WritesWavFlacAndOggByTheExtensionInAnyLetterCase) {
  // An A from 1.0 s to 1.5 s.
  Bytes t = timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                        {0, {0xC0, 0x00}},
                        {192, {0x90, 0x45, 0x64}},
                        {288, {0x80, 0x45, 0x00}}});
  std::string song = writeTempFile("formats.mid", smf(0, 96, {t}));
  for (const char* device : {"0", "1"}) {
    std::string base = tempDir() + "/formats-" + device;
    Sound out[3];
    // Mixed letter cases on purpose: the format must follow from the extension whichever way it is
    // written.
    const char* extensions[3] = {".wav", ".FLAC", ".Ogg"};
    for (int k = 0; k < 3; ++k) {
      int status;
      run("render '" + song + "' '" + base + extensions[k] + "' --device " + device, &status);
      ASSERT_EQ(status, 0) << device << extensions[k];
      out[k] = readSound(base + extensions[k]);
      EXPECT_EQ(out[k].rate, 44100) << device << extensions[k];
      EXPECT_EQ(out[k].channels, 2) << device << extensions[k];
    }
    const Sound &wav = out[0], &flac = out[1], &ogg = out[2];
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16) << device;
    EXPECT_EQ(flac.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << device;
    EXPECT_EQ(ogg.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS) << device;
    // 1.5 s is 66150 frames. With fewer, the windows below would reach past the end and compare
    // silence.
    ASSERT_GT(wav.mono.size(), size_t(1.5 * 44100)) << device;
    // Equality holds only if two renders of the same song give the same samples, so this also
    // requires the render to be repeatable.
    EXPECT_EQ(flac.pcm, wav.pcm) << device << ": FLAC is lossless";
    EXPECT_EQ(ogg.mono.size(), wav.mono.size()) << device;
    double level = soundRms(wav, 1.05, 1.45);
    ASSERT_GT(level, 0.01) << device;
    // Vorbis is lossy, so only the level is compared, within a tenth, while the length above must
    // match to the frame. The window stays 50 ms inside the note at both ends.
    EXPECT_NEAR(soundRms(ogg, 1.05, 1.45) / level, 1.0, 0.1) << device;
    EXPECT_LT(soundRms(ogg, 0.1, 0.9), 0.001) << device << ": Ogg sounds before the note";
  }
}

TEST(CliRender, AnOutputNamingNoFormatIsAUsageErrorListingTheFormats) {
  std::string song = writeTempFile("noformat.mid", smf(0, 96, {timedTrack({{0, {0x90, 0x45, 0x64}}})}));
  // "out.wav.bak" shows that only the last extension counts, and "out.oga" that a related name for
  // Ogg audio is not accepted.
  for (const char* name : {"out.mp3", "out", "out.wav.bak", "out.oga"}) {
    std::string path = tempDir() + "/" + name;
    std::string err;
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output is thrown away. The other way round both would be lost.
    int status = runCommand(cli() + " render '" + song + "' '" + path + "' 2>&1 >/dev/null", &err);
    EXPECT_EQ(status, 2) << name;
    EXPECT_NE(err.find(".wav, .flac or .ogg"), std::string::npos) << name << ": " << err;
    EXPECT_FALSE(std::ifstream(path).good()) << name << " was written";
  }
}

// A sound file of format made by libsndfile from interleaved floats.
void writeSoundFile(const std::string& path, int format, int rate, int channels, const std::vector<float>& s) {
  // A helper without a return value, since ASSERT_TRUE leaves by a plain return. A failed open
  // therefore ends only this helper, not the test that called it.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f) << path;
  // sf_writef_float counts frames, not single values: the 19200 floats of the stereo sine are 9600
  // frames.
  EXPECT_EQ(sf_writef_float(f, s.data(), sf_count_t(s.size()) / channels), sf_count_t(s.size()) / channels);
  EXPECT_EQ(sf_close(f), 0);
}

TEST(CliRender, FlacAndOggSamplesOfASuoListPlay) {
  // 200 ms at half scale as 16-bit FLAC at 22050 Hz, mono; 200 ms of a
  // 440 Hz sine at half scale as Ogg at 48000 Hz, stereo.
  std::vector<float> flat(4410, 0.5f), sine;
  for (int i = 0; i < 9600; ++i) {
    float v = 0.5f * float(std::sin(2 * M_PI * 440 * i / 48000.0));
    // The value goes in twice, left then right, as the file is interleaved stereo.
    sine.push_back(v);
    sine.push_back(v);
  }
  std::string dir = tempDir() + "/suo-formats";
  ASSERT_EQ(runCommand("mkdir -p '" + dir + "'", nullptr), 0);
  writeSoundFile(dir + "/flat.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, flat);
  writeSoundFile(dir + "/tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, sine);
  // The song: a faint drum at 0 s and at 1.5 s; the list starts the FLAC at
  // 0 s and the Ogg at 1 s, on the synthesizer's timing.
  Bytes t = timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                        {0, {0x99, 0x23, 0x01}},
                        {1, {0x89, 0x23, 0x00}},
                        {288, {0x99, 0x23, 0x01}},
                        {289, {0x89, 0x23, 0x00}}});
  std::string song = dir + "/cues.mid";
  {
    Bytes b = smf(0, 96, {t});
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    // Starts are in ticks: 192 is two quarter notes, 1 s at this tempo.
    std::ofstream(dir + "/cues.suo") << "0 flat.flac\n192 tone.ogg\n";
  }
  std::string out = dir + "/cues.wav";
  int status;
  run("render '" + song + "' '" + out + "' --device 1", &status);
  ASSERT_EQ(status, 0);
  Sound s = readSound(out);
  ASSERT_EQ(s.rate, 44100);
  // The windows keep 20 ms away from the edges of each 200 ms sample. A constant 0.5 must stay 0.5
  // through the change from 22050 to 44100 Hz, with the faint drum inside the tolerance.
  EXPECT_NEAR(soundMean(s, 0.02, 0.18), 0.5, 0.01);
  EXPECT_LT(soundRms(s, 0.25, 0.95), 0.005);
  // A sine of amplitude 0.5 has an RMS of 0.5 divided by the square root of 2, about 0.354. The
  // last window ends before the drum at 1.5 s, which keeps the song going until the Ogg has
  // finished.
  EXPECT_NEAR(soundRms(s, 1.02, 1.18), 0.5 / std::sqrt(2.0), 0.02);
  EXPECT_LT(soundRms(s, 1.25, 1.45), 0.005);
}
}  // namespace

namespace {
// Real time on the machine's audio output, or the silent sink where there is
// none (as in CI).
// A folder holding a short song with one sample in its list, a file that is
// not a SoundFont and keep.wav, an output of earlier work: random bytes.
struct Cartella {
  std::string dir, song, keep;
};

// A missing file gives no bytes, so an output that was deleted differs from its earlier contents
// just as a changed one does.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The folder is removed and made anew, so that nothing from an earlier run is taken for a
// leftover. Each caller passes a name of its own to keep its files apart.
Cartella cartella(const std::string& name) {
  Cartella c;
  c.dir = tempDir() + "/outputs-" + name;
  EXPECT_EQ(runCommand("rm -rf '" + c.dir + "' && mkdir -p '" + c.dir + "'", nullptr), 0);
  c.song = c.dir + "/s.mid";
  c.keep = c.dir + "/keep.wav";
  writeBytes(c.song, smf(0, 96, {timedTrack({{0, {0x90, 0x45, 0x64}}, {96, {0x80, 0x45, 0x00}}})}));
  writeBytes(c.dir + "/c.wav", wavtest::image(1, 8000, 1, 16, std::vector<int32_t>(800, 1000)));
  std::ofstream(c.dir + "/s.suo") << "0 c.wav\n";
  std::ofstream(c.dir + "/bad.sf2") << "not a SoundFont\n";
  // The fixed seed gives the same bytes in each run. As noise they resemble no render, so even a
  // partial overwrite shows.
  std::mt19937 random(7);
  Bytes old(100000);
  for (uint8_t& b : old) b = uint8_t(random());
  writeBytes(c.keep, old);
  return c;
}

// Files that a render or a trace left behind in the folder.
std::string avanzi(const std::string& dir) {
  // The -A option is needed because these names start with a dot. With no match grep prints
  // nothing and the result is an empty string, which is what callers expect.
  std::string out;
  runCommand("ls -A '" + dir + "' | grep '^\\.fonivar-'", &out);
  return out;
}

// The target is put in place only by a whole render: one whose song, sample
// or SoundFont cannot be read, whose output is one of its inputs (by any
// name that reaches the same file) or that cannot be written leaves it as
// it was, and leaves nothing else behind.
TEST(CliRender, AFailedOrRefusedRenderLeavesTheOutputAsItWas) {
  // Status 1 stands for input or output that fails, 2 for a refusal to overwrite an input. The row
  // with the linked SoundFont expects 2 although that font is also unreadable: being an input
  // decides. uscita must name the same file as the output in args, as it is the one compared.
  struct Row {
    const char* name;
    const char* prima;  // run in the folder before
    const char* args;   // run in the folder, after any limit
    const char* uscita;
    int status;
    const char* limite = "";
  } rows[] = {
      {"missing-song", "true", "render none.mid keep.wav", "keep.wav", 1},
      {"folder-as-song", "mkdir d.mid", "render d.mid keep.wav", "keep.wav", 1},
      {"bad-soundfont", "true", "render s.mid keep.wav --soundfont bad.sf2", "keep.wav", 1},
      {"the-song-by-a-link", "ln s.mid song.wav", "render ./s.mid song.wav", "song.wav", 2},
      {"a-sample", "true", "render s.mid ./c.wav", "c.wav", 2},
      {"a-sample-by-a-link", "ln c.wav other.wav", "render s.mid other.wav", "other.wav", 2},
      {"a-soundfont", "ln bad.sf2 font.wav", "render s.mid font.wav --soundfont bad.sf2", "font.wav", 2},
      {"a-file-size-limit", "true", "render s.mid keep.wav --loop --script '60000 stop'", "keep.wav", 1,
       "ulimit -f 64; "},
  };
  for (const Row& row : rows) {
    Cartella c = cartella(row.name);
    // Rows that need no preparation use "true", which does nothing and succeeds.
    ASSERT_EQ(runCommand("cd '" + c.dir + "' && " + row.prima, nullptr), 0) << row.name;
    const std::string uscita = c.dir + "/" + row.uscita;
    // Read after the preparation, since some rows create the output there as a hard link to an
    // input; a write through the link would damage the input too.
    const Bytes before = readBytes(uscita);
    std::string err;
    // The limit is set in the same shell just before the program starts, so it applies to it. A
    // minute of 16-bit stereo at 44100 Hz is over 10 MB, far beyond 64 blocks.
    int status = runCommand("cd '" + c.dir + "' && " + row.limite + cli() + " " + row.args + " 2>&1 >/dev/null", &err);
    EXPECT_EQ(status, row.status) << row.name << "\n" << err;
    // Compared inside EXPECT_TRUE so that a failure does not print a hundred thousand bytes.
    EXPECT_TRUE(readBytes(uscita) == before) << row.name << ": " << row.uscita << " changed";
    EXPECT_EQ(avanzi(c.dir), "") << row.name;
    if (row.status == 2) {
      EXPECT_NE(err.find("is not overwritten"), std::string::npos) << row.name << "\n" << err;
    }
  }
}

// Ctrl-C, SIGTERM and SIGHUP in the middle of a render end it with 128 + the
// signal's number, the output as it was and nothing left behind.
TEST(CliRender, ASignalEndsTheRenderWithItsStatusAndLeavesTheOutputAsItWas) {
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    Cartella c = cartella(std::string("signal-") + signal);
    const Bytes before = readBytes(c.keep);
    // The signal comes once a megabyte has been rendered; the render would
    // go on for 6000 s of sound.
    std::string script = "cd '" + c.dir + "' && " + cli() +
                         " render s.mid keep.wav --device 0 --loop --script '6000000 stop' >/dev/null 2>&1 & "
                         "n=0; until find '" + c.dir + "' -name '.fonivar-*' -size +1000k | grep -q . || "
                         "[ $n -ge 400 ]; do sleep 0.05; n=$((n+1)); done; kill -" + signal + " $!; wait $!";
    // The shell waits for the working file to pass the size, or gives up after 400 tries of 0.05
    // s, then sends the signal and returns what wait reports. Shells without job control start
    // background commands with SIGINT ignored, so for INT the program has to install its own
    // handler.
    int status = runCommand(script, nullptr);
    // INT is 2, TERM 15 and HUP 1, so the statuses are 130, 143 and 129.
    EXPECT_EQ(status, 128 + (std::string(signal) == "INT" ? 2 : std::string(signal) == "TERM" ? 15 : 1)) << signal;
    EXPECT_TRUE(readBytes(c.keep) == before) << signal << ": keep.wav changed";
    EXPECT_EQ(avanzi(c.dir), "") << signal;
  }
}

// A whole render replaces the output's content and keeps its permissions; a
// new output gets those the umask gives.
TEST(CliRender, AWholeRenderReplacesTheOutputKeepingItsPermissions) {
  Cartella c = cartella("replaced");
  int status = runCommand("cd '" + c.dir + "' && chmod 604 keep.wav && umask 027 && " + cli() +
                              " render s.mid keep.wav >/dev/null 2>&1 && " + cli() +
                              " render s.mid new.wav >/dev/null 2>&1",
                          nullptr);
  ASSERT_EQ(status, 0);
  std::string modes;
  runCommand("cd '" + c.dir + "' && stat -c '%n %a' keep.wav new.wav", &modes);
  // Under umask 027 a file created with 666 gets 640. The mode 604 grants others a right that this
  // umask takes away, so it can survive only if the render carries it over to the new content.
  EXPECT_EQ(modes, "keep.wav 604\nnew.wav 640\n");
  // Both outputs come from the same song, so equal samples show that the old noise was replaced in
  // full.
  EXPECT_EQ(readWav(c.keep).samples, readWav(c.dir + "/new.wav").samples);
  EXPECT_FALSE(readWav(c.keep).samples.empty());
  EXPECT_EQ(avanzi(c.dir), "");
}

TEST(CliPlay, PerformsAShortSongShowingItsTextsAndTempo) {
  Bytes t = timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                        {0, {0xFF, 0x05, 0x02, 'h', 'i'}},
                        {0, {0x90, 0x45, 0x64}},
                        {96, {0x80, 0x45, 0x00}}});
  std::string song = writeTempFile("short.mid", smf(0, 96, {t}));
  for (const char* device : {"0", "1"}) {
    int status;
    // The song lasts half a second and is performed in real time, once on each device.
    Lines out = run("play '" + song + "' --device " + device, &status);
    EXPECT_EQ(status, 0) << device;
    auto has = [&](const std::string& l) { return std::find(out.begin(), out.end(), l) != out.end(); };
    // 500000 microseconds a quarter note are 60000000 / 500000 = 120 beats a minute.
    EXPECT_TRUE(has("tempo 0) 120")) << device;
    EXPECT_TRUE(has("text hi")) << device;
  }
}

TEST(CliPlay, InterruptStopsCleanly) {
  int status;
  // The program runs in the background so that the shell can signal it after a second; wait then
  // passes on its status. An interrupt during the performance is a normal way to stop and gives 0,
  // unlike one during a render or while samples load.
  Lines out = run("play '" + demo() + "' --device 1 2>/dev/null & pid=$!; sleep 1; kill -INT $pid; wait $pid", &status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(out.empty());
}

// The reader of play's output goes away (head takes three lines): play stops as
// Stop does, so the output hears the end of the note it was playing, and
// ends with 128 + SIGPIPE.
TEST(CliPlay, AClosedPipeStopsThePerformanceAsStopDoes) {
  // With no tempo event the default of 120 beats a minute applies, so tick 3840 is 20 s away: the
  // note is still held when the pipe closes after a few seconds.
  const std::string song = writeTempFile(
      // After its first three lines (what it plays, the tempo, the time 0:00)
      // play writes the elapsed time each second: the note starts before the
      // pipe is found closed.
      "pipe.mid", smf(0, 96, {timedTrack({{0, {0x90, 0x45, 0x64}}, {3840, {0x80, 0x45, 0x00}}})}));
  const std::string midiLog = tempDir() + "/pipe.log", st = tempDir() + "/pipe.status";
  std::string first;
  // The status of a pipeline is that of head, so play's own is written to a file inside the
  // braces. The messages go to a log file because standard output is the pipe that closes.
  ASSERT_EQ(runCommand("{ env SDL_AUDIODRIVER=dummy " + cli() + " play '" + song + "' --device 1 --midi-log '" +
                           midiLog + "' </dev/null 2>/dev/null; echo $? >'" + st + "'; } | head -3",
                       &first),
            0);
  EXPECT_EQ(first.substr(0, 8), "Playing ");
  std::string status, recorded;
  runCommand("cat '" + st + "'", &status);
  runCommand("cat '" + midiLog + "'", &recorded);
  // SIGPIPE is 13, and 128 + 13 is 141.
  EXPECT_EQ(status, "141\n");
  Lines log;
  std::istringstream in(recorded);
  for (std::string l; std::getline(in, l);) log.push_back(l);
  // Without a note-on in the log the check for stuck notes would pass with nothing tested.
  ASSERT_NE(std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.find(" 90 45 64") != l.npos; }),
            log.end())
      << recorded;
  expectNoStuckNotes(log, "play | head -3");
  // The note ends as the stop ends it, not by the song.
  EXPECT_EQ(recorded.find(" 80 45 00"), std::string::npos) << recorded;
}

// A signal while the samples load ends the load there and the program with
// 128 + the signal: the loader stops before the last sample (19 of 50 MB
// take seconds to load; how far it gets past the one it was reading depends
// on the machine's load).
TEST(CliPlay, ASignalDuringTheLoadEndsItAndTheProgram) {
  // The list takes at most 19 samples, so this is the longest load a song can ask for with files
  // of this size: 19 times 50 MiB, about 950 MiB.
  const std::string song = songWithLargeSamples("long-load", 19, 50u << 20);
  ASSERT_FALSE(song.empty());
  const std::string out = tempDir() + "/long-load.out";
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    std::string result;
    // The signal is sent once the second sample is announced, or after 3000 tries of 5 ms. The
    // clock is read in nanoseconds around kill and wait, and the shell prints the status and the
    // difference in milliseconds.
    runCommand("env SDL_AUDIODRIVER=dummy " + cli() + " play '" + song + "' --device 1 --midi-log '" + tempDir() +
                   "/long-load.log' </dev/null >'" + out + "' 2>&1 & pid=$!; n=0; "
                   "until grep -q 'loading 2 (' '" + out + "' || [ $n -ge 3000 ]; do sleep 0.005; n=$((n+1)); done; "
                   "t=$(date +%s%N); kill -" + std::to_string(signal) + " $pid; wait $pid; st=$?; "
                   "echo \"$st $(( ($(date +%s%N) - t) / 1000000 ))\"",
               &result);
    // The starting values of -1 make the status check fail if the shell's line cannot be read.
    int status = -1, ms = -1;
    std::sscanf(result.c_str(), "%d %d", &status, &ms);
    EXPECT_EQ(status, 128 + signal) << signal;
    std::string printed;
    runCommand("cat '" + out + "'", &printed);
    EXPECT_NE(printed.find("loading 2 ("), std::string::npos) << printed;
    // The load must end before the last sample is announced, the performance must not begin, and
    // the stop must not be reported as an error.
    EXPECT_EQ(printed.find("loading 19 ("), std::string::npos) << signal << "\n" << printed;
    EXPECT_EQ(printed.find("Playing"), std::string::npos) << signal << "\n" << printed;
    EXPECT_EQ(printed.find("Errore"), std::string::npos) << signal << "\n" << printed;
    // The delay is only printed, not checked, since it depends on the machine.
    std::printf("signal %d: exit %d, %d ms after it\n", signal, status, ms);
  }
}

TEST(CliPlay, UnknownOutputIsAUsageError) {
  int status;
  run("play '" + demo() + "' --device 99", &status);
  EXPECT_EQ(status, 2);
}

// Standard output and standard error together.
std::string runAll(const std::string& args, int* status) {
  // For tests that look at error messages or at everything that reaches the terminal, which run
  // would partly discard.
  std::string out;
  *status = runCommand(cli() + " " + args + " 2>&1", &out);
  return out;
}

struct LoadFailureCase {
  const char* name;
  const char* command;  // with FILE for the song and OUT for an output file
};

class CliLoadFailure : public ::testing::TestWithParam<LoadFailureCase> {};

// Works on its own copy of the command and puts each path in single quotes. The search starts
// again from the beginning after each replacement, so the file's path must contain neither
// placeholder and the output's path must not contain OUT, or it would be replaced again.
std::string withPaths(std::string command, const std::string& file, const std::string& out) {
  size_t at;
  while ((at = command.find("FILE")) != std::string::npos) command.replace(at, 4, "'" + file + "'");
  while ((at = command.find("OUT")) != std::string::npos) command.replace(at, 3, "'" + out + "'");
  return command;
}

TEST_P(CliLoadFailure, AFileThatDoesNotOpenIsNotPlayedAndFails) {
  // The empty file gives the render command its output path, and its folder serves twice: as the
  // place of a file that does not exist and, by itself, as a path that exists but is no song.
  std::string wav = writeTempFile("failure-out.wav", Bytes{});
  std::string folder = wav.substr(0, wav.rfind('/'));
  for (const std::string& file : {folder + "/no-such-file.mid", folder}) {
    int status;
    std::string out = runAll(withPaths(GetParam().command, file, wav), &status);
    EXPECT_EQ(status, 1) << file;
    EXPECT_NE(out.find("Errore: Non esiste il file"), std::string::npos) << file << "\n" << out;
    // The question whether to play all the same belongs to a song that was read in part. Here
    // nothing was read, so it must not appear.
    EXPECT_EQ(out.find("Vuoi provare a suonare lo stesso?"), std::string::npos) << file << "\n" << out;
    EXPECT_EQ(out.find("Playing"), std::string::npos) << file;
  }
}

TEST_P(CliLoadFailure, ADamagedSongIsPlayedAsFarAsReadAndFails) {
  Bytes t = timedTrack({{0, {0x90, 0x45, 0x64}}, {48, {0x80, 0x45, 0x00}}, {96, {0x90, 0x47, 0x64}}});
  Bytes file = smf(0, 96, {t});
  // The track's header was written before the cut and still announces the six missing bytes, so
  // the reader runs out of data inside the track. The first note and its end come before the cut.
  file.resize(file.size() - 6);  // the file ends inside the track
  std::string song = writeTempFile("damaged.mid", file);
  std::string wav = writeTempFile("damaged-out.wav", Bytes{});
  int status;
  std::string out = runAll(withPaths(GetParam().command, song, wav), &status);
  EXPECT_EQ(status, 1) << out;
  // The question is answered with yes without any input, and the performance goes ahead, yet the
  // status remains 1 so that a script can notice the damage.
  EXPECT_NE(out.find("Vuoi provare a suonare lo stesso? Si"), std::string::npos) << out;
}

// The case names use underscores because GoogleTest accepts only letters, digits and underscores
// in the names of parameterized tests.
INSTANTIATE_TEST_SUITE_P(Table, CliLoadFailure,
                         ::testing::Values(LoadFailureCase{"log_device", "log FILE"},
                                           LoadFailureCase{"log_speaker", "log FILE --device 0"},
                                           LoadFailureCase{"render", "render FILE OUT"},
                                           LoadFailureCase{"play_speaker", "play FILE --device 0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A .suo list that fails (a sample missing, a bad start, too many entries)
// is reported; the song is performed without its samples, and every command
// then exits with 1, as for a loader's error.
TEST(CliSampleList, AFailedListIsReportedThePlayGoesOnAndTheStatusIsOne) {
  struct Case {
    const char* name;
    std::string list;
    const char* message;
  };
  std::string twenty;
  // Twenty entries, with starts from 0 to 19, are one more than the 19 allowed.
  for (int i = 0; i < 20; ++i) twenty += std::to_string(i) + " tick.wav\n";
  const Case cases[] = {
      {"missing", "0 tick.wav\n10 nowhere.wav\n", "Errore: Errore nella lettura di un file wav"},
      {"digit", "0 tick.wav\nx10 tick.wav\n", "Errore: Errore nel file .suo, ci si aspettava una cifra"},
      {"twenty", twenty, "Errore: Errore nel file .suo, al massimo 19 file wav"},
  };
  const std::string dir = tempDir() + "/failed-list";
  ASSERT_EQ(runCommand("mkdir -p '" + dir + "'", nullptr), 0);
  // 441 frames at 44100 Hz: 10 ms of a constant level. This sample is good, so each list fails
  // only for the reason its case names.
  writeSoundFile(dir + "/tick.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, std::vector<float>(441, 0.25f));
  const Bytes song = smf(0, 96, {timedTrack({{0, {0x90, 0x45, 0x64}}, {48, {0x80, 0x45, 0x00}}})});
  const std::string wav = dir + "/out.wav";
  const std::string midiLog = dir + "/play.log";
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name + ".mid";
    // The same song is written under the name of each case, because the list that goes with it is
    // found by that name.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
    std::ofstream(dir + "/" + c.name + ".suo") << c.list;
    struct Command {
      std::string line;
      std::string played;  // what shows the song was performed all the same
    };
    // The same failed list goes through dump, both kinds of log, render and play, since all of
    // them have to report it, go on and still exit with 1.
    const Command commands[] = {
        {cli() + " dump '" + path + "'", "0 data 90 45 64"},
        {cli() + " log '" + path + "'", " 90 45 64"},
        {cli() + " log '" + path + "' --device 0", " tone "},
        {cli() + " render '" + path + "' '" + wav + "'", ""},
        // play's status, kept across the cat of what its output recorded.
        {"env SDL_AUDIODRIVER=dummy " + cli() + " play '" + path + "' --device 1 --midi-log '" + midiLog +
             "' </dev/null 2>&1; st=$?; cat '" + midiLog + "'; exit $st",
         " 90 45 64"},
    };
    for (const Command& command : commands) {
      std::string out;
      // The braces make the redirection cover the whole line, including the cat that follows play.
      int status = runCommand("{ " + command.line + "; } 2>&1", &out);
      EXPECT_EQ(status, 1) << c.name << ": " << command.line << "\n" << out;
      EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << command.line << "\n" << out;
      EXPECT_NE(out.find(command.played), std::string::npos) << c.name << ": " << command.line << "\n" << out;
    }
  }
}

TEST(CliPlay, SongTextsAndTheFileNameReachTheTerminalEscaped) {
  // The title carries a terminal sequence that sets the window title, from ESC to the bell 07, and
  // the lyric below one that changes the colour. The lengths 0B and 07 count the bytes after them
  // and must be changed along with the text.
  Bytes title = {0xFF, 0x03, 0x0B, 0x1B, ']', '0', ';', 'o', 'w', 'n', 'e', 'd', 0x07, '!'};
  Bytes colour = {0xFF, 0x05, 0x07, 0x1B, '[', '3', '1', 'm', 'h', 'i'};
  Bytes t = timedTrack({{0, title}, {0, colour}, {0, {0x90, 0x45, 0x64}}, {24, {0x80, 0x45, 0x00}}});
  // The file name holds the sequence that clears the screen, as names are printed too and need the
  // same treatment as texts.
  std::string song = writeTempFile("esc\x1b[2Jname.mid", smf(0, 96, {t}));
  int status;
  std::string out = runAll("play '" + song + "' --device 0", &status);
  EXPECT_EQ(status, 0) << out;
  // Both streams are searched, since runAll joins them. The control bytes must be gone, while the
  // checks below want them spelled out as visible \x1b with the rest of the text unchanged.
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
  EXPECT_EQ(out.find('\x07'), std::string::npos) << "a raw bell reached the terminal";
  EXPECT_NE(out.find("text \\x1b[31mhi"), std::string::npos) << out;
  EXPECT_NE(out.find("esc\\x1b[2Jname.mid"), std::string::npos) << out;
}
}  // namespace
