// System-exclusive messages on the MIDI outputs: through the audio engine's
// byte store to the voices, in order and intact, and the common kinds the
// built-in synthesizer must act on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/render_audio_engine.h"
#include "platform/audio/voice_source.h"
#include "platform/machine/render_platform.h"
#include "platform/midi/fluid_synth_source.h"
#include "support/synth_options.h"
#include "support/test_files.h"
#include "support/wav_images.h"

namespace {
// Voices that note what reaches them, with the frame of the step it came in.
struct NotedVoices : VoiceSource {
  struct Call {
    int64_t step;
    uint32_t message;            // 0 for a system-exclusive message
    std::vector<uint8_t> bytes;  // its bytes
  };
  std::vector<Call> calls;
  int64_t step = 0;
  void apply(uint32_t m) override { calls.push_back({step, m, {}}); }
  void sysex(const uint8_t* m, size_t n) override { calls.push_back({step, 0, std::vector<uint8_t>(m, m + n)}); }
  void release() override {}
  void render(float*, float*, int frames) override { step += frames; }
  bool sounding() const override { return false; }
};

std::vector<uint8_t> message(size_t size, uint8_t fill) {
  std::vector<uint8_t> m(size, fill);
  m.front() = 0xF0;
  m.back() = 0xF7;
  return m;
}

TEST(SysexThroughTheEngine, MessagesArriveWholeInOrderAndOnTime) {
  SimTime time;
  RenderAudioEngine engine(time, tempDir() + "/sysex-order.wav");
  NotedVoices voices;
  ASSERT_TRUE(engine.attachVoices(&voices));
  std::vector<std::vector<uint8_t>> sent;
  // Enough to go round the engine's 64 KiB store several times.
  for (int i = 0; i < 800; ++i) {
    time.advanceMs(1);
    engine.voiceMessage(0x7F3C90u + uint32_t(i % 2));
    std::vector<uint8_t> m = message(50 + size_t(i * 37 % 400), uint8_t(i % 100));
    engine.voiceSysex(m.data(), m.size());
    sent.push_back(m);
    std::fill(m.begin(), m.end(), 0);  // the caller's bytes may go at once
  }
  std::vector<uint8_t> tooLong = message(70000, 1);
  engine.voiceSysex(tooLong.data(), tooLong.size());
  time.advanceMs(10);
  ASSERT_TRUE(engine.finish(0));
  ASSERT_EQ(voices.calls.size(), 2 * sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(voices.calls[2 * i].message, 0x7F3C90u + uint32_t(i % 2)) << i;
    EXPECT_EQ(voices.calls[2 * i + 1].bytes, sent[i]) << i;
    // Each at the first step from its stamp, 1 ms (44.1 frames) apart.
    int64_t stamp = int64_t(i + 1) * 44100 / 1000;
    EXPECT_GE(voices.calls[2 * i + 1].step, stamp) << i;
    EXPECT_LT(voices.calls[2 * i + 1].step, stamp + 2 * AudioEngine::kStep) << i;
  }
}

// Messages too long for what is left after the store's write point: each
// one up to the store's size is carried whole once the store has emptied
// (they used to wait for room for ever, and the render never ended); a
// longer one is dropped whole, and the messages around it still go.
TEST(SysexThroughTheEngine, LongMessagesAreCarriedWholeAndLongerThanTheStoreDropped) {
  SimTime time;
  RenderAudioEngine engine(time, tempDir() + "/sysex-long.wav");
  NotedVoices voices;
  ASSERT_TRUE(engine.attachVoices(&voices));
  const size_t sizes[] = {30001, 40001, AudioEngine::kMaxSysex, AudioEngine::kMaxSysex + 1, 7, 65000, 33000};
  std::vector<std::vector<uint8_t>> carried;
  testing::internal::CaptureStderr();
  for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    std::vector<uint8_t> m = message(sizes[i], uint8_t(i + 1));
    engine.voiceSysex(m.data(), m.size());  // all at the same frame
    if (sizes[i] <= AudioEngine::kMaxSysex) carried.push_back(m);
  }
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("65537"), std::string::npos) << said;
  time.advanceMs(10);
  ASSERT_TRUE(engine.finish(0));
  ASSERT_EQ(voices.calls.size(), carried.size());
  for (size_t i = 0; i < carried.size(); ++i) EXPECT_EQ(voices.calls[i].bytes, carried[i]) << i;
  EXPECT_LT(engine.framesWritten(), AudioEngine::kRate);  // not written on and on
}

// Renders a note on channel 0 after the messages in before, on the built-in
// synthesizer; the peak of the left channel.
int peakAfter(const std::string& name, const std::vector<std::vector<uint8_t>>& before, uint32_t note = 0x7F3C90) {
  std::string path = tempDir() + "/" + name + ".wav";
  {
    RenderPlatform r(path);
    r.synth().setOptions(ricercaSoundFont(FluidSynthSource::defaultSoundFonts(), false));
    Platform p = r.platform();
    MidiOutputs::Handle h = -1;
    EXPECT_EQ(p.midi->open(h, 0), MidiOutputs::kOk);
    for (const auto& m : before) {
      if (m.size() == 3)
        p.midi->shortMsg(h, uint32_t(m[0]) | uint32_t(m[1]) << 8 | uint32_t(m[2]) << 16);
      else
        p.midi->longMsg(h, m.data(), m.size());
    }
    r.time().advanceMs(50);
    p.midi->shortMsg(h, note);
    r.time().advanceMs(300);
    p.midi->close(h);
    EXPECT_TRUE(r.finish(0));
  }
  wavtest::Mix mix = wavtest::readMix(path);
  int peak = 0;
  for (int16_t s : mix.left) peak = std::max(peak, std::abs(int(s)));
  return peak;
}

TEST(SysexOnTheSynthesizer, CommonKindsTakeEffect) {
  const std::vector<uint8_t> masterSilent = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x00, 0xF7};
  const std::vector<uint8_t> masterFull = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7};
  const std::vector<uint8_t> masterHalf = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7};
  const std::vector<uint8_t> gsReset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const std::vector<uint8_t> xgOn = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  const std::vector<uint8_t> gmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  const std::vector<uint8_t> gm2On = {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7};
  const std::vector<uint8_t> volumeZero = {0xB0, 7, 0};
  int plain = peakAfter("plain", {});
  ASSERT_GT(plain, 1000);
  EXPECT_LT(peakAfter("master-silent", {masterSilent}), 10);
  EXPECT_NEAR(peakAfter("master-full", {masterSilent, masterFull}), plain, plain / 50);
  EXPECT_NEAR(peakAfter("master-half", {masterHalf}), plain / 2, plain / 10);
  // A channel silenced by its volume sounds again after any reset.
  EXPECT_LT(peakAfter("volume-zero", {volumeZero}), 10);
  // Every reset also brings the master volume back, FluidSynth's own (GM,
  // GM2) as well as ours.
  for (const auto& reset : {gsReset, xgOn, gmOn, gm2On}) {
    EXPECT_NEAR(peakAfter("reset", {volumeZero, reset}), plain, plain / 50) << int(reset[1]) << " " << int(reset[4]);
    EXPECT_NEAR(peakAfter("reset-master", {masterSilent, reset}), plain, plain / 50)
        << int(reset[1]) << " " << int(reset[4]);
  }  // Not a reset to the synthesizer: a GS reset with a wrong sum, an XG System
  // On with other data, the GM System Off.
  const std::vector<uint8_t> notResets[] = {
      {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x40, 0xF7},
      {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x01, 0xF7},
      {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7}};
  for (const auto& other : notResets)
    EXPECT_LT(peakAfter("not-reset", {masterSilent, other}), 10) << int(other[1]) << " " << int(other[4]);
}

TEST(SysexOnTheSynthesizer, AGsRhythmPartPlaysDrums) {
  // Block 1 is part 1, channel 0; 0x15 is "use for rhythm part", 1 is map 1.
  const std::vector<uint8_t> rhythm = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x19, 0xF7};
  int drumsOnTen = peakAfter("drums-on-ten", {}, 0x7F2699);  // snare on channel 10
  int pianoSnare = peakAfter("piano-38", {}, 0x7F2690);
  int partOne = peakAfter("rhythm-part-one", {rhythm}, 0x7F2690);
  EXPECT_NE(pianoSnare, drumsOnTen);
  EXPECT_NEAR(partOne, drumsOnTen, drumsOnTen / 20);
}
}  // namespace
