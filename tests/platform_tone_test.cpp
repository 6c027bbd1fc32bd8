// The tone generator through the file sink: pitch, level, timing on the
// simulated clock, and gapless back-to-back tones; the tone voice's spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio_tone_generator.h"
#include "platform/audio/render_audio_engine.h"
#include "platform/machine/render_platform.h"
#include "platform/audio/tone_source.h"
#include "support/test_files.h"
#include "support/wav_images.h"

namespace {

using wavtest::Mix;

Mix render(const std::string& name, const std::function<void(RenderPlatform&, ToneGenerator&)>& script,
           int blockFrames = 64) {
  std::string path = tempDir() + "/" + name + ".wav";
  RenderPlatform r(path, blockFrames);
  EXPECT_TRUE(r.ok());
  script(r, *r.platform().tone);
  EXPECT_TRUE(r.finish(50));
  return wavtest::readMix(path);
}

// Frames at which the signal changes sign, within [from, to).
std::vector<int64_t> crossings(const std::vector<int16_t>& x, int64_t from, int64_t to) {
  std::vector<int64_t> c;
  for (int64_t i = std::max<int64_t>(from, 1); i < std::min<int64_t>(to, int64_t(x.size())); ++i)
    if ((x[i - 1] >= 0) != (x[i] >= 0)) c.push_back(i);
  return c;
}

const double kLevel = ToneSource::kLevel * 32767;

TEST(ToneRender, A440ToneHasThatFundamentalAndAModerateLevel) {
  Mix m = render("a440", [](RenderPlatform& r, ToneGenerator& tone) {
    tone.setLength(1000);
    tone.setFrequency(440);
    tone.setAction(1);
    EXPECT_EQ(r.time().nowMs(), 1000u);
  });
  std::vector<int64_t> c = crossings(m.left, 0, 44100);
  // Two crossings per cycle: 880 in one second (one may fall at either end).
  EXPECT_NEAR(double(c.size()), 880.0, 2.0);
  double period = 2.0 * double(c.back() - c.front()) / double(c.size() - 1);
  EXPECT_NEAR(44100.0 / period, 440.0, 0.5);
  int peak = 0;
  for (int16_t v : m.left) peak = std::max(peak, std::abs(int(v)));
  EXPECT_GT(peak, 0.15 * 32767);
  EXPECT_LT(peak, 0.35 * 32767);
  EXPECT_EQ(m.left, m.right);
}

// The speaker player's cycle: 14 ms tones, one pump between tones. The wave
// must run on without a gap or a phase jump: every half period of the held
// note is as long as the others, and a chord switches pitch cleanly.
TEST(ToneRender, FourteenMillisecondTonesFollowWithoutAGap) {
  struct Row {
    const char* name;
    std::vector<int> notes;  // frequencies cycled through
    int block;
  } rows[] = {{"held-note", {440}, 64}, {"held-note-big-blocks", {440}, 1024}, {"chord", {523, 659, 784}, 64}};
  for (const Row& row : rows) {
    const int kTones = 30;
    uint32_t endMs = 0;
    Mix m = render(row.name, [&](RenderPlatform& r, ToneGenerator& tone) {
      r.time().advanceMs(20);
      tone.setLength(14);
      for (int i = 0; i < kTones; ++i) {
        r.time().pumpOne();
        tone.setFrequency(row.notes[size_t(i) % row.notes.size()]);
        tone.setAction(1);
      }
      endMs = r.time().nowMs();
    }, row.block);
    // Each tone takes its 14 ms of the clock; the pumps' 10 µs are absorbed.
    EXPECT_EQ(endMs, 20u + 14u * kTones) << row.name;
    int64_t start = wavtest::onset(m.left, 1);
    EXPECT_NEAR(double(start), 882.0, 2.0) << row.name;
    int64_t end = start + int64_t(kTones) * AudioEngine::framesOfMs(14);
    // No near-silent stretch anywhere inside the run.
    int64_t quiet = 0, longestQuiet = 0;
    for (int64_t i = start + ToneSource::kRampFrames; i < end; ++i) {
      quiet = std::abs(int(m.left[size_t(i)])) < 0.5 * kLevel ? quiet + 1 : 0;
      longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_LE(longestQuiet, 2) << row.name;
    if (row.notes.size() == 1) {
      std::vector<int64_t> c = crossings(m.left, start, end);
      double half = 44100.0 / (2 * row.notes[0]);
      for (size_t i = 1; i < c.size(); ++i)
        ASSERT_NEAR(double(c[i] - c[i - 1]), half, 1.0) << row.name << " at frame " << c[i];
    }
    // Silence follows the run once it has faded out.
    EXPECT_EQ(wavtest::onset(m.left, 0, size_t(end + ToneSource::kRampFrames + 1)), -1) << row.name;
  }
}

TEST(ToneRender, ATonePlacedAfterAPauseStartsOnItsOwnTime) {
  Mix m = render("pause", [](RenderPlatform& r, ToneGenerator& tone) {
    tone.setLength(14);
    tone.setFrequency(1000);
    tone.setAction(1);
    r.time().advanceMs(100);  // 114 ms
    tone.setAction(1);
  });
  int64_t first = wavtest::onset(m.left, 1);
  int64_t second = wavtest::onset(m.left, 1, size_t(first + AudioEngine::framesOfMs(14) + ToneSource::kRampFrames + 1));
  EXPECT_NEAR(double(first), 0.0, 1.0);
  EXPECT_NEAR(double(second), 114 * 44.1, 2.0);
}

// While the stream stalls its clock holds: tones asked for then are not
// queued (chained one after another they would play on for long after the
// stall), and the first after it starts on its own time.
TEST(ToneRender, TonesAskedForDuringAStallAreNotQueued) {
  struct StallingEngine : RenderAudioEngine {
    using RenderAudioEngine::RenderAudioEngine;
    bool stall = false;
    bool stalled() override { return stall; }
  };
  std::string path = tempDir() + "/stall.wav";
  {
    SimTime time;
    StallingEngine engine(time, path);
    AudioToneGenerator tone(engine);
    tone.setLength(14);
    tone.setFrequency(1000);
    tone.setAction(1);
    engine.stall = true;
    for (int i = 0; i < 8; ++i) tone.setAction(1);
    engine.stall = false;
    time.advanceMs(100);  // 114 ms
    tone.setAction(1);
    EXPECT_TRUE(engine.finish(50));
  }
  Mix m = wavtest::readMix(path);
  int64_t first = wavtest::onset(m.left, 1);
  int64_t second = wavtest::onset(m.left, 1, size_t(first + AudioEngine::framesOfMs(14) + ToneSource::kRampFrames + 1));
  EXPECT_NEAR(double(first), 0.0, 1.0);
  EXPECT_NEAR(double(second), 114 * 44.1, 2.0);
}

TEST(ToneRender, ValuesOfZeroOrBelowCountAsOneAndTooHighPitchesAreSilent) {
  struct Row {
    int length, frequency;
    uint32_t expectMs;
    bool audible;
  } rows[] = {{0, 440, 1, true}, {-7, 440, 1, true}, {20, 0, 20, true}, {20, -5, 20, true}, {20, 25088, 20, false}};
  for (const Row& row : rows) {
    uint32_t took = 0;
    Mix m = render("limits", [&](RenderPlatform& r, ToneGenerator& tone) {
      tone.setLength(row.length);
      tone.setFrequency(row.frequency);
      tone.setAction(1);
      took = r.time().nowMs();
      tone.setAction(0);  // not a tone
      EXPECT_EQ(r.time().nowMs(), took);
    });
    EXPECT_EQ(took, row.expectMs) << row.length << " ms " << row.frequency << " Hz";
    EXPECT_EQ(wavtest::onset(m.left, 1) >= 0, row.audible) << row.length << " ms " << row.frequency << " Hz";
  }
}

// One second of a held note as the speaker plays it, a chain of 14 ms tones
// end to end on the tone voice, taken from a quarter second in (well past
// the fade-in).
std::vector<double> heldNote(int hz) {
  const int kStep = AudioEngine::kStep;
  const int32_t tone = AudioEngine::framesOfMs(14);
  const int64_t from = AudioEngine::kRate / 4, to = from + AudioEngine::kRate;
  ToneSource voice(AudioEngine::kRate);
  std::vector<double> x;
  int64_t scheduled = 0;
  for (int64_t pos = 0; pos < to; pos += kStep) {
    for (; scheduled <= pos + kStep; scheduled += tone) voice.schedule(scheduled, tone, hz);
    float left[kStep] = {}, right[kStep] = {};
    voice.render(left, right, kStep, pos);
    for (int i = 0; i < kStep; ++i)
      if (pos + i >= from && pos + i < to) x.push_back(left[i]);
  }
  return x;
}

struct Spectrum {
  std::vector<double> harmonics;  // amplitude of harmonic k at [k - 1]
  double otherDb;                 // energy in every other bin, against the total
};

// x is one second long, so every harmonic of a whole-hertz tone has a DFT
// bin of its own; aliases, noise and DC fall on the other bins.
Spectrum spectrum(const std::vector<double>& x, int hz) {
  const size_t n = x.size();
  std::vector<double> c(n), s(n);
  for (size_t j = 0; j < n; ++j) {
    c[j] = std::cos(2 * M_PI * double(j) / double(n));
    s[j] = std::sin(2 * M_PI * double(j) / double(n));
  }
  double total = 0;
  for (double v : x) total += v * v;
  total *= double(n);  // Parseval: the energy of all bins
  Spectrum out;
  double harmonic = 0;
  for (size_t k = size_t(hz); 2 * k <= n; k += size_t(hz)) {
    double re = 0, im = 0;
    for (size_t i = 0, j = 0; i < n; ++i, j = (j + k) % n) {
      re += x[i] * c[j];
      im -= x[i] * s[j];
    }
    double bins = 2 * k == n ? 1.0 : 2.0;  // the bin and its mirror
    harmonic += bins * (re * re + im * im);
    out.harmonics.push_back(bins * std::sqrt(re * re + im * im) / double(n));
  }
  out.otherDb = 10 * std::log10(std::max(total - harmonic, 1e-300) / total);
  return out;
}

// A held note is a square wave of the tone's level with nothing outside its
// harmonics: a naive square, even with two-point polyBLEP edges, folds its
// harmonics above 22050 Hz back into the band, about -35 dB of the total.
TEST(ToneSpectrum, HeldNotesAreSquareWavesWithoutAliases) {
  const double fundamental = ToneSource::kLevel * 4 / M_PI;
  struct Row {
    int hz;
    bool square;  // its 3rd harmonic lies well inside the band
  } rows[] = {{16, true}, {440, true}, {879, true}, {4186, true}, {7000, false}, {16745, false}};
  for (const Row& row : rows) {
    Spectrum sp = spectrum(heldNote(row.hz), row.hz);
    EXPECT_LT(sp.otherDb, -80.0) << row.hz << " Hz";
    ASSERT_GE(sp.harmonics.size(), 1u) << row.hz << " Hz";
    EXPECT_NEAR(sp.harmonics[0], fundamental, 0.01 * fundamental) << row.hz << " Hz";
    if (row.square) {
      EXPECT_NEAR(sp.harmonics[2], fundamental / 3, 0.01 * fundamental) << row.hz << " Hz";
      for (size_t k = 2; k <= sp.harmonics.size() && k * size_t(row.hz) < 15000; k += 2)
        EXPECT_LT(sp.harmonics[k - 1], 1e-4 * fundamental) << "even harmonic " << k << " of " << row.hz << " Hz";
    }
  }
}

}  // namespace
