// fonivar-cli's SoundFont stack, FONIVAR_SOUNDFONT, --gain and --no-effects
// on play, render, log and devices, as checked from outside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/test_files.h"

namespace {
using Lines = std::vector<std::string>;
// The two SoundFonts are told apart by comparing rendered samples, so both files must be installed
// at these paths for the tests to pass.
const std::string kFluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const std::string kTim = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::string cli() { return FONIVAR_CLI; }

// status is what runCommand returns; the tests compare it with exit codes, 0 for success and 2 for
// a usage error.
struct Esito {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// The command is built for a shell, so callers quote their own paths. -u drops any
// FONIVAR_SOUNDFONT inherited from the tester's environment; env comes after it, so an assignment
// there still takes effect, and it may also hold a command prefix such as "timeout 60 env".
// Standard error goes to a numbered file of its own, because runCommand is given only r.out to
// fill.
Esito run(const std::string& args, const std::string& env = "") {
  static int n = 0;
  std::string errPath = tempDir() + "/stderr-" + std::to_string(++n);
  Esito r;
  r.status = runCommand("env -u FONIVAR_SOUNDFONT " + env + " " + cli() + " " + args + " 2>'" + errPath + "'", &r.out);
  std::ifstream f(errPath);
  r.err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return r;
}

// A final newline adds no empty last line, and empty text gives an empty list.
Lines lines(const std::string& text) {
  Lines l;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) l.push_back(s);
  return l;
}

// 96 per quarter at 120 bpm: a piano note from 1 s to 1.5 s, then a snare
// at 2 s with full reverb.
std::string aSong() {
  // Written on the first call only; later calls reuse the path. The tempo bytes 07 A1 20 are
  // 500000 microseconds per quarter, so 96 ticks last 0.5 s and the ticks 192, 288 and 384 fall at
  // 1, 1.5 and 2 s. Controller 0x5B (91) is the reverb send, set to its maximum on the drum
  // channel alone.
  static std::string path = writeTempFile(
      "soundfont-song.mid", smf(0, 96, {timedTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                                                    {0, {0xC0, 0x00}},
                                                    {0, {0xB9, 0x5B, 0x7F}},
                                                    {192, {0x90, 0x3C, 0x64}},
                                                    {288, {0x80, 0x3C, 0x00}},
                                                    {384, {0x99, 0x26, 0x7F}},
                                                    {390, {0x89, 0x26, 0x00}}})}));
  return path;
}

// The samples of a 16-bit PCM WAV file, channels averaged.
std::vector<float> readWav(const std::string& path) {
  // A file that can't be opened leaves b empty, the loop never starts and the result is an empty
  // vector.
  std::ifstream f(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<float> samples;
  int channels = 0;
  // Chunks start after the 12 bytes of "RIFF", size and "WAVE". Each has a 4-byte name and a
  // 4-byte size, and those 8 bytes must fit in the buffer before they are read.
  for (size_t p = 12; p + 8 <= b.size();) {
    uint32_t size;
    std::memcpy(&size, &b[p + 4], 4);
    if (std::memcmp(&b[p], "fmt ", 4) == 0) {
      uint16_t ch;
      // The chunk's body starts at p + 8 with the 2-byte format tag; the channel count follows it.
      std::memcpy(&ch, &b[p + 10], 2);
      channels = ch;
    } else if (std::memcmp(&b[p], "data", 4) == 0 && channels > 0) {
      // The declared size is capped at the bytes really present, then divided by 2 bytes per
      // sample and by the channels: 4000 bytes in stereo are 1000 frames.
      size_t frames = std::min<size_t>(size, b.size() - p - 8) / 2 / size_t(channels);
      for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          int16_t v;
          std::memcpy(&v, &b[p + 8 + (i * size_t(channels) + size_t(c)) * 2], 2);
          sum += float(v) / 32768.0f;
        }
        samples.push_back(sum / float(channels));
      }
      break;
    }
    // RIFF pads chunks of odd length to an even one: a size of 5 advances p by 8 + 5 + 1 = 14.
    p += 8 + size + (size & 1);
  }
  return samples;
}

double rms(const std::vector<float>& x, double fromS, double toS) {
  // Seconds become indices at 44100 Hz, so 1.0 to 1.5 s is samples 44100 to 66149. The end is
  // clamped to the length of x, which lets a caller pass 10.0 to mean the whole song; a range
  // wholly past the end gives 0.
  size_t a = size_t(fromS * 44100), b = std::min(x.size(), size_t(toS * 44100));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(x[i]) * x[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

// The song rendered on the synthesizer with options (and the environment env).
std::vector<float> render(const std::string& options, const std::string& env = "", Esito* result = nullptr) {
  // A new file for each call, so a failed render can't be mistaken for the samples of an earlier
  // one.
  static int n = 0;
  std::string out = tempDir() + "/soundfont-" + std::to_string(++n) + ".wav";
  Esito r = run("render '" + aSong() + "' '" + out + "' --device 1 " + options, env);
  // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
  EXPECT_EQ(r.status, 0) << options << "\n" << r.err;
  if (result) *result = r;
  return readWav(out);
}

TEST(CliSynthOptions, BadValuesAreUsageErrorsWithTheirReason) {
  struct Case {
    const char* options;
    const char* message;
  } cases[] = {
      {"--gain 10.5", "--gain takes a number from 0 to 10, not '10.5'"},
      {"--gain -0.1", "--gain takes a number from 0 to 10, not '-0.1'"},
      {"--gain loud", "--gain takes a number from 0 to 10, not 'loud'"},
      {"--gain 1x", "--gain takes a number from 0 to 10, not '1x'"},
      {"--gain nan", "--gain takes a number from 0 to 10, not 'nan'"},
      {"--gain", "--gain takes a number from 0 to 10, not ''"},
      {"--soundfont", "--soundfont takes a file"},
      {"--soundfont ''", "--soundfont takes a file"},
      {"--polyphony 15", "--polyphony takes a number of voices from 16 to 65535, not '15'"},
      {"--polyphony 65536", "--polyphony takes a number of voices from 16 to 65535, not '65536'"},
      {"--polyphony 256x", "--polyphony takes a number of voices from 16 to 65535, not '256x'"},
      {"--polyphony -300", "--polyphony takes a number of voices from 16 to 65535, not '-300'"},
      {"--polyphony", "--polyphony takes a number of voices from 16 to 65535, not ''"},
  };
  std::string wav = tempDir() + "/bad-options.wav";
  for (const Case& c : cases) {
    // The options come last on the line, so a bare "--gain" really has no value after it and is
    // quoted as '' in the message.
    for (const std::string& command :
         {"log '" + aSong() + "' ", "render '" + aSong() + "' '" + wav + "' ", "play '" + aSong() + "' "}) {
      Esito r = run(command + c.options);
      EXPECT_EQ(r.status, 2) << command << c.options;
      EXPECT_NE(r.err.find(std::string("fonivar-cli: ") + c.message), std::string::npos) << command << c.options
                                                                                         << "\n" << r.err;
    }
  }
}

TEST(CliSynthOptions, TheLogAcceptsThemAndIsUnchanged) {
  Esito plain = run("log '" + aSong() + "'");
  ASSERT_EQ(plain.status, 0);
  // Without this, two empty outputs would pass as unchanged below.
  ASSERT_FALSE(plain.out.empty());
  for (const char* options : {"--gain 0", "--gain 10", "--gain 2.5 --no-effects",
                              "--soundfont /nowhere.sf2 --soundfont /etc/passwd", "--polyphony 16",
                              "--polyphony 65535"}) {
    // The variable is set here but not for the plain run. Equal standard error therefore also
    // shows that log reports none of these missing or unsuitable files.
    Esito r = run("log '" + aSong() + "' " + options, "FONIVAR_SOUNDFONT=/also-nowhere.sf2");
    EXPECT_EQ(r.status, 0) << options;
    EXPECT_EQ(r.out, plain.out) << options;
    EXPECT_EQ(r.err, plain.err) << options;
  }
}

TEST(CliSynthOptions, TheGainAndTheEffectsAreHeard) {
  std::vector<float> plain = render("");
  double note = rms(plain, 1.0, 1.5);
  // Keeps the division below meaningful: the note must be audible at the default gain.
  ASSERT_GT(note, 0.005);
  // The amplitude follows the gain linearly, so going from 0.2 to 1 multiplies the RMS by 5.
  EXPECT_NEAR(rms(render("--gain 1"), 1.0, 1.5) / note, 5.0, 0.05);  // FluidSynth's own gain is 0.2
  EXPECT_EQ(rms(render("--gain 0"), 0.0, 10.0), 0.0);
  // The snare's reverb rings on after the hit; without effects the hit alone.
  double reverb = rms(plain, 2.3, 2.5);
  // The tail has to be there before its drop can be measured; the snare's note-off is already
  // past, at tick 390, about 2.03 s.
  EXPECT_GT(reverb, 0.0005);
  EXPECT_LT(rms(render("--no-effects"), 2.3, 2.5), reverb / 5);
}

// A chord of 64 piano notes struck at 0.5 s and held for half a second.
std::string aChord() {
  // There is no tempo event, so the MIDI default of 120 bpm holds: ticks 96 and 192 are 0.5 and 1
  // s. Keys 30 to 93 make the 64 notes.
  std::vector<Timed> ev = {{0, {0xC0, 0x00}}};
  for (uint8_t k = 30; k < 94; ++k) ev.push_back({96, {0x90, k, 0x64}});
  for (uint8_t k = 30; k < 94; ++k) ev.push_back({192, {0x80, k, 0x00}});
  static std::string path = writeTempFile("polyphony-chord.mid", smf(0, 96, {timedTrack(ev)}));
  return path;
}

// The "voices stolen: N" lines of err, N > 0 each; a line that says so
// without a count fails.
std::vector<unsigned long> stolen(const std::string& err) {
  std::vector<unsigned long> n;
  for (const std::string& l : lines(err)) {
    // rfind from position 0 can match only at the start of the line, so this is a prefix test.
    if (l.rfind("voices stolen", 0) != 0) continue;
    unsigned long v = 0;
    char end = 0;
    // The trailing %c catches anything after the number: "voices stolen: 12" converts one item,
    // "voices stolen: 12x" two, and a line without a number none.
    EXPECT_EQ(std::sscanf(l.c_str(), "voices stolen: %lu%c", &v, &end), 1) << l;
    EXPECT_GT(v, 0u) << l;
    n.push_back(v);
  }
  return n;
}

// --polyphony reaches FluidSynth on render and play: fewer voices than the
// chord needs sound fewer notes, and what polyphony took is said once per
// performance, a repeating one included; with enough voices nothing is said.
TEST(CliSynthOptions, PolyphonyLimitsTheVoicesAndWhatItStealsIsSaidOnce) {
  const std::string wav = tempDir() + "/polyphony.wav";
  struct Case {
    std::string command;
    bool steals;
  } cases[] = {
      {"render '" + aChord() + "' '" + wav + "' --polyphony 16", true},
      {"render '" + aChord() + "' '" + wav + "' --polyphony 16 --loop --script '2500 stop'", true},
      {"render '" + aChord() + "' '" + wav + "'", false},  // FluidSynth's 256
      {"render '" + aChord() + "' '" + wav + "' --polyphony 65535", false},
      {"render '" + aChord() + "' '" + wav + "' --polyphony 16 --device 0", false},  // the speaker
      {"play '" + aChord() + "' --device 1 --polyphony 16", true},
      {"play '" + aChord() + "' --device 1", false},
  };
  // Taken from the first case that steals, a single pass. The --loop case is compared with it, so
  // it must stay after that one in the table.
  unsigned long once = 0;
  for (const Case& c : cases) {
    // SDL's dummy driver lets play run on a machine without a sound card.
    Esito r = run(c.command, "SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(r.status, 0) << c.command << "\n" << r.err;
    std::vector<unsigned long> n = stolen(r.err);
    ASSERT_EQ(n.size(), c.steals ? 1u : 0u) << c.command << "\n" << r.err;
    if (!c.steals) continue;
    if (once == 0) once = n[0];
    if (c.command.find("--loop") != std::string::npos) {
      EXPECT_GT(n[0], once) << "two passes, one line";
    }
  }
  // If each note needs at least one voice, 64 notes on 16 voices displace at least 48.
  EXPECT_GT(once, 16u);
  // Every call overwrites the same file, so the samples are read back before the next render.
  auto chord = [&wav](const std::string& options) {
    EXPECT_EQ(run("render '" + aChord() + "' '" + wav + "' " + options).status, 0) << options;
    return readWav(wav);
  };
  std::vector<float> all = chord(""), few = chord("--polyphony 16");
  ASSERT_GT(rms(all, 0.5, 1.0), 0.01);
  // For equal, unrelated notes of one voice each, 16 sounding out of 64 would give sqrt(16/64) =
  // 0.5 of the level, under the 0.6 allowed.
  EXPECT_LT(rms(few, 0.5, 1.0), rms(all, 0.5, 1.0) * 0.6);
}

TEST(CliSynthOptions, TheStackNamedFirstIsHeardAndTheVariableStandsInForTheOptions) {
  std::vector<float> tim = render("--soundfont " + kTim);
  std::vector<float> fluid = render("--soundfont " + kFluid);
  ASSERT_GT(rms(tim, 1.0, 1.5), 0.005);
  // The equalities below tell the stacks apart only if the two files sound different. They compare
  // sample by sample, so they also need repeated renders to be identical.
  ASSERT_NE(tim, fluid);
  EXPECT_EQ(render(""), fluid);  // Debian's default-GM.sf2 is FluidR3_GM.sf2
  // Both orders are tried, so that position and not the file itself decides the outcome.
  EXPECT_EQ(render("--soundfont " + kTim + " --soundfont " + kFluid), tim);
  EXPECT_EQ(render("--soundfont " + kFluid + " --soundfont " + kTim), fluid);
  EXPECT_EQ(render("", "FONIVAR_SOUNDFONT=" + kTim + ":" + kFluid), tim);
  // The options win over the variable, which is then not even looked at.
  Esito r;
  EXPECT_EQ(render("--soundfont " + kFluid, "FONIVAR_SOUNDFONT=/nowhere.sf2:" + kTim, &r), fluid);
  EXPECT_EQ(r.err.find("nowhere"), std::string::npos) << r.err;
}

TEST(CliSynthOptions, ABadFileIsReportedByNameAndTheNextOneIsUsed) {
  // A file that exists but is no SoundFont, to set against /nowhere.sf2, which doesn't exist: each
  // has its own message.
  std::string text = FONIVAR_SOURCE_DIR "/CMakeLists.txt";
  std::vector<float> tim = render("--soundfont " + kTim);
  Esito r;
  EXPECT_EQ(render("", "FONIVAR_SOUNDFONT=/nowhere.sf2:" + text + ":" + kTim, &r), tim);
  EXPECT_NE(r.err.find("Errore: Non esiste il SoundFont /nowhere.sf2\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Errore: Il file " + text + " non è un SoundFont\n"), std::string::npos) << r.err;
  EXPECT_LT(r.err.find("/nowhere.sf2"), r.err.find(text));
  // With none left, the synthesizer does not open and the render fails.
  std::string out = tempDir() + "/soundfont-none.wav";
  // Uses run directly because render expects status 0.
  Esito none = run("render '" + aSong() + "' '" + out + "' --device 1 --soundfont " + text);
  EXPECT_NE(none.status, 0);
  EXPECT_NE(none.err.find("Errore: Il file " + text + " non è un SoundFont\n"), std::string::npos) << none.err;
}

TEST(CliSynthOptions, ASoundFontThatIsAFifoIsReportedAtOnceAndABadStackOnlyByItsOwnMessages) {
  std::string fifo = tempDir() + "/fifo.sf2";
  // Nothing ever opens the FIFO for writing, so an ordinary blocking open for reading would wait
  // for ever.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string missing, thirty;
  for (int i = 1; i <= 30; ++i) {
    missing += " --soundfont /nowhere" + std::to_string(i) + ".sf2";
    thirty += "Errore: Non esiste il SoundFont /nowhere" + std::to_string(i) + ".sf2\n";
  }
  const std::string unreadable = "Errore: Errore nella lettura del SoundFont " + fifo + "\n";
  const std::string failed = "Errore: Errore mentre stavo suonando\n";
  struct Case {
    std::string options, env;
    int status;
    std::string err;
  } cases[] = {
      {"--soundfont " + fifo, "", 1, unreadable + failed},
      {"", "FONIVAR_SOUNDFONT=" + fifo + ":" + kTim, 0, unreadable},
      {missing, "", 1, thirty + failed},
  };
  for (const Case& c : cases) {
    // Under a timeout: a blocking open ends as 124.
    std::string out = tempDir() + "/soundfont-fifo.wav";
    // timeout needs a command to start, hence the second env, which applies the assignment in
    // c.env or, when that is empty, just starts the program.
    Esito r = run("render '" + aSong() + "' '" + out + "' --device 1 " + c.options, "timeout 60 env " + c.env);
    EXPECT_EQ(r.status, c.status) << c.options << c.env;
    // Compared whole, so any extra line on standard error fails the test, as does a repeated or
    // reordered one.
    EXPECT_EQ(r.err, c.err) << c.options << c.env;
  }
}

TEST(CliDevices, TheSoundFontsInUseFollowTheSynthesizerWhenAskedOrChosen) {
  Esito plain = run("devices");
  ASSERT_EQ(plain.status, 0);
  Lines base = lines(plain.out);
  // The insertion after the second line in with relies on there being at least two.
  ASSERT_GE(base.size(), 2u);
  ASSERT_EQ(base[1], "Synth interno (FluidSynth)");
  // The plain list with the SoundFont lines after the synthesizer's.
  auto with = [&base](const Lines& soundFonts) {
    // Everything but the added lines must match the plain list, in the same order.
    Lines l(base.begin(), base.begin() + 2);
    for (const std::string& sf : soundFonts) l.push_back("  SoundFont: " + sf);
    l.insert(l.end(), base.begin() + 2, base.end());
    return l;
  };
  std::string text = FONIVAR_SOURCE_DIR "/CMakeLists.txt";
  struct Case {
    std::string args, env;
    Lines soundFonts;
    std::string err;
  } cases[] = {
      {"--soundfonts", "", {"/usr/share/sounds/sf2/default-GM.sf2"}, ""},
      {"--soundfont " + kTim + " --soundfont " + kFluid, "", {kTim, kFluid}, ""},
      {"", "FONIVAR_SOUNDFONT=" + text + ":" + kTim, {kTim}, "Errore: Il file " + text + " non è un SoundFont\n"},
      {"--soundfont /nowhere.sf2", "", {"(none)"}, "Errore: Non esiste il SoundFont /nowhere.sf2\n"},
  };
  for (const Case& c : cases) {
    // Rejected files are reported on standard error and left out of the list. With none left the
    // list says "(none)" and the status is still 0, whereas render fails on such a stack.
    Esito r = run("devices " + c.args, c.env);
    EXPECT_EQ(r.status, 0) << c.args << c.env;
    EXPECT_EQ(lines(r.out), with(c.soundFonts)) << c.args << c.env;
    EXPECT_EQ(r.err, c.err) << c.args << c.env;
  }
  EXPECT_EQ(run("devices extra").status, 2);
}

}  // namespace
