// The built-in synthesizer through the file sink: sound, and note timing
// that holds to one 64-frame step whatever the sink's block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/fluid_synth_source.h"
#include "platform/render_platform.h"
#include "support/test_files.h"
#include "support/wav_images.h"

namespace {

using wavtest::Mix;

// Renders script (given the open synthesizer), closes the synthesizer at
// 400 ms of simulated time, and reads the WAV file back.
Mix render(const std::string& name, int blockFrames,
           const std::function<void(RenderPlatform&, MidiOutputs&, MidiOutputs::Handle)>& script,
           bool effects = true, uint32_t tailMs = 300) {
  std::string path = tempDir() + "/" + name + ".wav";
  RenderPlatform r(path, blockFrames);
  EXPECT_TRUE(r.ok());
  r.audio().setSynthOptions(FluidSynthSource::defaultSoundFonts(), effects);
  Platform p = r.platform();
  MidiOutputs::Handle h = -1;
  EXPECT_EQ(p.midi->open(h, 0), unsigned(MidiOutputs::kOk));
  script(r, *p.midi, h);
  r.time().setNowUs(std::max<uint64_t>(r.time().nowUs(), 400000));  // scripts end by 400 ms
  p.midi->close(h);
  EXPECT_TRUE(r.finish(tailMs));
  return wavtest::readMix(path);
}

int peak(const std::vector<int16_t>& x, size_t from, size_t to) {
  int m = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) m = std::max(m, std::abs(int(x[i])));
  return m;
}

TEST(SynthRender, ANoteIsAudibleFromItsTimeAndSilentBefore) {
  Mix m = render("note", 64, [](RenderPlatform& r, MidiOutputs& midi, MidiOutputs::Handle h) {
    r.time().advanceMs(100);
    midi.shortMsg(h, 0x7F3C90);  // note on 60, velocity 127
    r.time().advanceMs(300);
    midi.shortMsg(h, 0x003C80);
  });
  ASSERT_EQ(m.rate, 44100);
  // 400 ms of song and the 300 ms tail.
  EXPECT_GE(m.frames(), size_t(0.7 * 44100));
  EXPECT_EQ(peak(m.left, 0, 4410), 0);
  EXPECT_EQ(peak(m.right, 0, 4410), 0);
  EXPECT_GT(peak(m.left, 4410, 22050), 1000);
  EXPECT_GT(peak(m.right, 4410, 22050), 1000);
  int64_t start = wavtest::onset(m.left, 4);
  EXPECT_GE(start, 4410);
  EXPECT_LT(start, 4410 + 2 * 64);
}

class NoteSpacing : public testing::TestWithParam<int> {};

// Two notes sent 10 ms apart must start 441 frames apart in the stream. The
// second onset is read from the difference with a render of the first note
// alone (the synthesizer is deterministic), so the notes may overlap.
TEST_P(NoteSpacing, NotesTenMillisecondsApartStart441FramesApart) {
  int block = GetParam();
  auto first = [](RenderPlatform& r, MidiOutputs& midi, MidiOutputs::Handle h) {
    r.time().advanceMs(123);
    midi.shortMsg(h, 0x7F4590);  // channel 1, note 69
  };
  Mix one = render("one-" + std::to_string(block), block, first);
  Mix two = render("two-" + std::to_string(block), block, [&](RenderPlatform& r, MidiOutputs& midi, MidiOutputs::Handle h) {
    first(r, midi, h);
    r.time().advanceMs(10);
    midi.shortMsg(h, 0x7F4591);  // channel 2, the same note
  });
  ASSERT_EQ(one.frames(), two.frames());
  std::vector<int32_t> second(two.frames());
  for (size_t i = 0; i < two.frames(); ++i) second[i] = int32_t(two.left[i]) - one.left[i];
  int64_t onset1 = wavtest::onset(one.left, 4);
  int64_t onset2 = wavtest::onset(second, 4);
  ASSERT_GE(onset1, 0);
  ASSERT_GE(onset2, 0);
  EXPECT_NEAR(double(onset2 - onset1), 441.0, 64.0) << "block " << block;
  // The first note keeps its absolute place too: 123 ms is frame 5424.
  EXPECT_NEAR(double(onset1), 5424.0 + 32, 64.0) << "block " << block;
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, NoteSpacing, testing::Values(64, 441, 1024, 4096),
                         [](const testing::TestParamInfo<int>& i) { return "block" + std::to_string(i.param); });

TEST(SynthRender, ClosingTheSynthesizerSilencesItsVoices) {
  Mix m = render("close", 64, [](RenderPlatform& r, MidiOutputs& midi, MidiOutputs::Handle h) {
    midi.shortMsg(h, 0x0013C0);  // organ: sustains while held
    midi.shortMsg(h, 0x7F3C90);
    r.time().advanceMs(200);
    midi.shortMsg(h, 0x7F4090);
  }, /*effects=*/false);
  // Held from 0 until the close at 400 ms.
  EXPECT_GT(peak(m.left, 4410, 17640), 1000);
  EXPECT_LT(peak(m.left, 17640 + 5 * 64, m.frames()), 4);
}

}  // namespace
