// The sample player through the file sink: formats, waiting, cutting off,
// stopping, and damaged images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "platform/machine/render_platform.h"
#include "platform/audio/sample_source.h"
#include "platform/sim/sim_samples.h"
#include "support/test_files.h"
#include "support/wav_images.h"

namespace {

using wavtest::Bytes;
using wavtest::Mix;

// Runs the script on a fresh render platform whose sink is a WAV in the temp directory, finishes
// the file and reads it back. The file is closed out only after the script returns, so sound
// started without waiting can still be rendered then. Loops may reuse one name, because the mix is
// read into memory before the next render writes the same path.
Mix render(const std::string& name, const std::function<void(RenderPlatform&, SamplePlayer&)>& script) {
  std::string path = tempDir() + "/" + name + ".wav";
  RenderPlatform r(path);
  EXPECT_TRUE(r.ok());
  script(r, *r.platform().samples);
  EXPECT_TRUE(r.finish(100));
  return wavtest::readMix(path);
}

// Mean of x over [fromMs, toMs), full scale = 1.
double level(const std::vector<int16_t>& x, double fromMs, double toMs) {
  // At 44.1 frames per millisecond, 20 to 180 ms is frames 882 to 7938. The end is clamped to the
  // recording, the start is not.
  size_t a = size_t(fromMs * 44.1), b = std::min(x.size(), size_t(toMs * 44.1));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += x[i];
  // An empty window gives 0.0 rather than a division by zero, so a window wholly past the end of
  // the recording reads as silence.
  return b > a ? sum / double(b - a) / 32767.0 : 0.0;
}

// Frames from the first to the last nonzero frame of x.
int64_t soundingFrames(const std::vector<int16_t>& x) {
  // -1 means that no nonzero frame was found yet, which lets an all-silent channel return 0. Zeros
  // between the two ends count: sound at frames 10 and 14 alone gives 5.
  int64_t first = -1, last = -1;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != 0) {
      if (first < 0) first = int64_t(i);
      last = int64_t(i);
    }
  return first < 0 ? 0 : last - first + 1;
}

// Each row holds a constant level for rate / 5 frames, for example 9600 at 48000 Hz, so whatever
// the source rate the output must sound for 8820 frames at 44100 Hz. Mono rows expect the same
// level on both sides.
TEST(SampleRender, PlaysEveryPcmWidthAndFloatAtAnyRateAndChannelCount) {
  struct Row {
    const char* name;
    Bytes image;
    double left, right;
  } rows[] = {
      {"16-bit mono 44100", wavtest::constantPcm(44100, 16, {0.5}, 8820), 0.5, 0.5},
      {"8-bit mono 22050", wavtest::constantPcm(22050, 8, {0.5}, 4410), 0.5, 0.5},
      {"16-bit stereo 48000", wavtest::constantPcm(48000, 16, {0.5, -0.25}, 9600), 0.5, -0.25},
      {"8-bit stereo 11025", wavtest::constantPcm(11025, 8, {-0.5, 0.25}, 2205), -0.5, 0.25},
      {"24-bit mono 32000", wavtest::constantPcm(32000, 24, {0.3}, 6400), 0.3, 0.3},
      {"32-bit stereo 44100", wavtest::constantPcm(44100, 32, {0.3, 0.6}, 8820), 0.3, 0.6},
      {"float mono 44100", wavtest::constantFloat(44100, {-0.4}, 8820), -0.4, -0.4},
      {"mu-law mono 8000", wavtest::image(7, 8000, 1, 8, std::vector<int32_t>(1600, 0x90)), 16000 / 32768.0,
       16000 / 32768.0},
  };
  for (const Row& row : rows) {
    bool played = false;
    Mix m = render("formats", [&](RenderPlatform&, SamplePlayer& player) {
      // The call does not wait; the 200 ms are rendered while the file is being finished.
      played = player.play(row.image.data(), uint32_t(row.image.size()), false);
    });
    // A refused image leaves nothing to measure, so the test ends here with the row's name.
    ASSERT_TRUE(played) << row.name;
    // Each image is 200 ms long.
    EXPECT_NEAR(level(m.left, 20, 180), row.left, 0.01) << row.name;
    EXPECT_NEAR(level(m.right, 20, 180), row.right, 0.01) << row.name;
    // A constant nonzero level has no zero frames inside it, so the span between the outermost
    // nonzero frames is the length played. The 64 frames allowed are about 1.5 ms for the edges of
    // resampling.
    EXPECT_NEAR(double(soundingFrames(m.left)), 8820.0, 64.0) << row.name;
  }
}

TEST(SampleRender, WaitReturnsWhenTheSampleHasEndedAndAsyncReturnsAtOnce) {
  Bytes image = wavtest::constantPcm(44100, 16, {0.5}, 4410);  // 100 ms
  // 99 is a value the clock should not give here, so reading 0 afterwards shows that the time was
  // really taken.
  uint32_t afterAsync = 99, afterWait = 0;
  render("wait", [&](RenderPlatform& r, SamplePlayer& player) {
    player.play(image.data(), uint32_t(image.size()), false);
    afterAsync = r.time().nowMs();
    // This start replaces the first sample at 0 ms and waits for its own 100 ms. Had it queued
    // behind the first, the clock would read 200.
    player.play(image.data(), uint32_t(image.size()), true);
    afterWait = r.time().nowMs();
  });
  EXPECT_EQ(afterAsync, 0u);
  EXPECT_EQ(afterWait, 100u);
}

// The expected timeline is a until 100 ms, b until 300, silence until 400, a again until 500, then
// silence. The measuring windows start about 4 ms after each change to leave room for the
// transition.
TEST(SampleRender, ANewSampleCutsOffTheSoundingOneAndStopSilences) {
  Bytes a = wavtest::constantPcm(44100, 16, {0.5}, 22050);   // 500 ms
  Bytes b = wavtest::constantPcm(22050, 8, {-0.25}, 4410);   // 200 ms
  Mix m = render("cut", [&](RenderPlatform& r, SamplePlayer& player) {
    player.play(a.data(), uint32_t(a.size()), false);
    r.time().advanceMs(100);
    player.play(b.data(), uint32_t(b.size()), false);  // until 300 ms; a never comes back
    r.time().advanceMs(300);
    player.play(a.data(), uint32_t(a.size()), false);
    r.time().advanceMs(100);
    player.stop();  // at 500 ms
  });
  EXPECT_NEAR(level(m.left, 0, 99), 0.5, 0.01);
  EXPECT_NEAR(level(m.left, 104, 299), -0.25, 0.01);
  // The first start of a would have lasted until 500 ms, so exact silence here shows that it was
  // dropped and not merely covered by b.
  EXPECT_EQ(level(m.left, 304, 399), 0.0);
  EXPECT_NEAR(level(m.left, 404, 499), 0.5, 0.01);
  // The second start of a has 400 ms left at this point; only the stop can make this window
  // silent.
  EXPECT_EQ(level(m.left, 504, 600), 0.0);
}

// Only a sample this kind of player prepared is started; any other start
// still cuts off the sounding one.
TEST(SampleRender, ASampleOfAnotherKindOfPlayerIsRefusedAndCutsOffTheSoundingOne) {
  Bytes a = wavtest::constantPcm(44100, 16, {0.5}, 22050);  // 500 ms
  SimTime t;
  SimSamplePlayer sim(t);
  // Prepared from the same valid bytes as the render player's own sample, so a refusal can only
  // come from the kind of player that prepared it.
  std::shared_ptr<const PreparedSample> simulated = sim.prepare(a.data(), uint32_t(a.size()));
  ASSERT_NE(simulated, nullptr);
  std::vector<bool> started;
  Mix m = render("foreign", [&](RenderPlatform& r, SamplePlayer& player) {
    std::shared_ptr<const PreparedSample> own = player.prepare(a.data(), uint32_t(a.size()));
    // One prepared sample can be started repeatedly; its second start, at 200 ms, must be accepted
    // after the refusal in between.
    started.push_back(player.play(own, false));
    r.time().advanceMs(100);
    started.push_back(player.play(simulated, false));
    r.time().advanceMs(100);
    started.push_back(player.play(own, false));
    r.time().advanceMs(100);
    // A bare base object belongs to no player and must be refused too, while cutting off the
    // sample started at 200 ms.
    started.push_back(player.play(std::make_shared<PreparedSample>(), false));
  });
  EXPECT_EQ(started, (std::vector<bool>{true, false, true, false}));
  EXPECT_NEAR(level(m.left, 0, 99), 0.5, 0.01);
  EXPECT_EQ(level(m.left, 104, 199), 0.0);
  EXPECT_NEAR(level(m.left, 204, 299), 0.5, 0.01);
  EXPECT_EQ(level(m.left, 304, 600), 0.0);
}

TEST(SampleRender, APreparedSampleKeepsItsContentWhenItsImageIsOverwritten) {
  // Same size, different content, in the same block: the prepared sample
  // plays what the block held when it was prepared.
  Bytes a = wavtest::constantPcm(44100, 16, {0.5}, 4410);
  Bytes b = wavtest::constantPcm(44100, 16, {-0.25}, 4410);
  Bytes block = a;
  Mix m = render("prepared", [&](RenderPlatform&, SamplePlayer& player) {
    std::shared_ptr<const PreparedSample> first = player.prepare(block.data(), uint32_t(block.size()));
    // Both images have the same size, so the assignment reuses the vector's storage. Address and
    // size stay the same, and anything that recognised a sample by those two would confuse the
    // contents.
    block = b;
    EXPECT_TRUE(player.play(first, true));
    // Playing from raw bytes must pick up what the block holds now, even though a sample prepared
    // from the same address is still alive.
    EXPECT_TRUE(player.play(block.data(), uint32_t(block.size()), true));
    // Each play waits, so the three sounds lie end to end at 0, 100 and 200 ms, as the windows
    // below assume.
    EXPECT_TRUE(player.play(first, true));
  });
  EXPECT_NEAR(level(m.left, 2, 99), 0.5, 0.01);
  EXPECT_NEAR(level(m.left, 102, 199), -0.25, 0.01);
  EXPECT_NEAR(level(m.left, 202, 299), 0.5, 0.01);
}

TEST(SampleRender, AStartSharesThePreparedFramesAndOnlyTheControlSideDropsThem) {
  Bytes image = wavtest::constantPcm(44100, 16, {0.5}, 4410);  // 100 ms
  Mix m = render("shared", [&](RenderPlatform& r, SamplePlayer& player) {
    std::shared_ptr<const PreparedSample> s = player.prepare(image.data(), uint32_t(image.size()));
    // The weak pointer watches the sample's lifetime without adding to the count.
    std::weak_ptr<const PreparedSample> w = s;
    // An ASSERT inside the lambda leaves only the lambda; render still finishes the file and the
    // checks after it still run.
    ASSERT_TRUE(player.play(s, false));
    EXPECT_EQ(w.use_count(), 2) << "the engine holds the prepared frames themselves, not a copy";
    // From here the engine's reference is the only one, and it has to keep the frames alive while
    // they sound.
    s.reset();  // the song goes while its sample sounds
    r.time().advanceMs(200);
    r.audio().waitForFrame(r.audio().writeFrame());  // renders past the sample's end
    // The sample has ended but must still exist: the last reference may go only in a call from the
    // control side, so that the renderer never frees the frames.
    EXPECT_FALSE(w.expired()) << "the renderer dropped the last reference";
    player.stop();  // the next call from the control side
    EXPECT_TRUE(w.expired()) << "the player or the engine keeps a sample that no one plays";
  });
  EXPECT_NEAR(level(m.left, 0, 99), 0.5, 0.01);
  EXPECT_EQ(level(m.left, 101, 300), 0.0);
}

TEST(SampleRender, StartsBeyondTheLoansAtOneInstantPlayTheLastAndKeepNone) {
  Bytes a = wavtest::constantPcm(44100, 16, {0.5}, 4410);
  Bytes b = wavtest::constantPcm(44100, 16, {-0.25}, 4410);
  Mix m = render("many", [&](RenderPlatform& r, SamplePlayer& player) {
    std::shared_ptr<const PreparedSample> pa = player.prepare(a.data(), uint32_t(a.size()));
    std::shared_ptr<const PreparedSample> pb = player.prepare(b.data(), uint32_t(b.size()));
    // Three times as many starts as there are loans, all at the same clock time. Each must be
    // accepted even when the loans are used up.
    for (int i = 0; i < 3 * SampleLoans::kLoans; ++i) ASSERT_TRUE(player.play(i % 2 ? pa : pb, false));
    // The loop's last sample depends on whether kLoans is odd or even; this extra start makes pb
    // the last one in either case.
    ASSERT_TRUE(player.play(pb, false));
    r.time().advanceMs(150);
    r.audio().waitForFrame(r.audio().writeFrame());
    player.stop();
    // A count of 1 is the local pointer alone, so every loan of the many starts has been returned.
    EXPECT_EQ(pa.use_count(), 1) << "a start that was cut off before it sounded kept its loan";
    EXPECT_EQ(pb.use_count(), 1);
  });
  // The renderer took the starts that did not fit a block or two early.
  EXPECT_NEAR(level(m.left, 5, 99), -0.25, 0.01);
  EXPECT_EQ(level(m.left, 106, 200), 0.0);
}

TEST(SampleRender, DamagedImagesPlayNothingAndReadNothingBeyondTheirBlock) {
  Bytes good = wavtest::constantPcm(44100, 16, {0.5}, 4410);
  Bytes hugeData = good;
  // Bytes 40 to 43 hold the data size in little-endian order, so these writes make it 0x7FFFFFFF.
  hugeData[40] = hugeData[41] = hugeData[42] = 0xFF;  // data size far beyond the block
  hugeData[43] = 0x7F;
  Bytes badFormat = good;
  badFormat[20] = 0x34;  // an unknown format tag
  Bytes noFmt = good;
  // Only the chunk's name changes. Its size stays valid, so a reader can step over it and reach
  // the data without having met a format.
  std::memcpy(&noFmt[12], "junk", 4);
  auto withRate = [&](uint32_t rate) {
    Bytes b = good;
    // Stores the rate at offset 24 with the lowest byte first: a rate of 2 becomes 02 00 00 00.
    // The other header fields keep their values.
    for (int i = 0; i < 4; ++i) b[size_t(24 + i)] = uint8_t(rate >> (8 * i));
    return b;
  };
  struct Row {
    const char* name;
    Bytes image;
  } rows[] = {
      {"cut in the data", Bytes(good.begin(), good.end() - 1000)},
      {"cut after the data header", Bytes(good.begin(), good.begin() + 44)},
      {"cut in the format chunk", Bytes(good.begin(), good.begin() + 30)},
      {"only RIFF", Bytes(good.begin(), good.begin() + 4)},
      {"data size beyond the block", hugeData},
      {"unknown format", badFormat},
      {"no format chunk", noFmt},
      {"not a WAV", Bytes(200, 0x55)},
      // 4410 frames at 2 Hz would be 27 minutes once resampled.
      {"a rate of 2 Hz", withRate(2)},
      {"a rate of 2^31 - 1 Hz", withRate(0x7FFFFFFF)},
  };
  for (const Row& row : rows) {
    // An exact-size block, so that a read past its end is caught by ASan.
    std::unique_ptr<uint8_t[]> block(new uint8_t[row.image.size()]);
    std::memcpy(block.get(), row.image.data(), row.image.size());
    bool played = true;
    Mix m = render("damaged", [&](RenderPlatform& r, SamplePlayer& player) {
      // A good sample sounds first, so that the refused start has something to cut off.
      player.play(good.data(), uint32_t(good.size()), false);
      r.time().advanceMs(50);
      played = player.play(block.get(), uint32_t(row.image.size()), false);
      r.time().advanceMs(10);
    });
    EXPECT_FALSE(played) << row.name;
    // The attempt cuts off the sample that was sounding, like any start.
    EXPECT_NEAR(level(m.left, 0, 49), 0.5, 0.01) << row.name;
    EXPECT_EQ(level(m.left, 53, 100), 0.0) << row.name;
  }
  bool played = true;
  render("empty", [&](RenderPlatform&, SamplePlayer& player) {
    // The second call runs only if the first returned false, so a false result means that both the
    // null image and the zero size were refused.
    played = player.play(nullptr, 0, false) || player.play(good.data(), 0, true);
  });
  EXPECT_FALSE(played);
}

TEST(SampleRender, ALoudMixBendsBelowFullScaleAndStaysLinearBelowTheKnee) {
  Bytes loud = wavtest::constantPcm(44100, 16, {0.95}, 8820);
  auto square = [](RenderPlatform& r) {
    ToneGenerator& tone = *r.platform().tone;
    tone.setLength(100);
    tone.setFrequency(1000);
    tone.setAction(1);  // a square wave of about +-0.2
  };
  // The square wave alone gives the reference for its lowest value, which the mix is compared with
  // below.
  Mix alone = render("square", [&](RenderPlatform& r, SamplePlayer&) { square(r); });
  Mix m = render("loud", [&](RenderPlatform& r, SamplePlayer& player) {
    player.play(loud.data(), uint32_t(loud.size()), false);
    square(r);  // over the sample
  });
  int high = 0, low = 32767, trough = 0;
  // Frames 441 to 4409 are 10 to 100 ms, where sample and tone sound together.
  for (size_t i = 441; i < 4410; ++i) {
    high = std::max(high, int(m.left[i]));
    low = std::min(low, int(m.left[i]));
    trough = std::min(trough, int(alone.left[i]));
  }
  // The plain sum would be about 0.95 + 0.2 = 1.15. Staying under 32767 shows that the peak was
  // bent and not clipped.
  EXPECT_LT(high, 32767);
  EXPECT_GT(high, int(0.97 * 32767));
  // Makes sure that the tone was really present; with a trough near 0 the next check would say
  // nothing about mixing.
  EXPECT_LT(trough, int(-0.15 * 32767));
  // On the low half the sum is about 0.95 - 0.2 = 0.75, below the knee, so the two must simply
  // add, within rounding.
  EXPECT_NEAR(low, 0.95 * 32767 + trough, 2.0);
}

}  // namespace
