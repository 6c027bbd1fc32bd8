// The built-in synthesizer through the file sink: sound, and note timing
// that holds to one 64-frame step whatever the sink's block size. And on
// either machine, the stream stops before the synthesizer goes. Its
// SoundFont stack, gain and effects.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "platform/audio/render_audio_engine.h"
#include "platform/machine/real_platform.h"
#include "platform/machine/render_platform.h"
#include "platform/midi/fluid_synth_source.h"
#include "platform/sim/sim_time.h"
#include "support/recording_presenter.h"
#include "support/synth_options.h"
#include "support/test_files.h"
#include "support/wav_images.h"

namespace {

using wavtest::Mix;

// Renders script (given the open synthesizer), closes the synthesizer at
// 400 ms of simulated time, lets it ring out for at most maxTailMs, and reads
// the WAV file back.
Mix render(const std::string& name, int blockFrames,
           const std::function<void(RenderPlatform&, MidiOutputs&, MidiOutputs::Handle)>& script,
           bool effects = true, uint32_t maxTailMs = 300) {
  std::string path = tempDir() + "/" + name + ".wav";
  RenderPlatform r(path, blockFrames);
  EXPECT_TRUE(r.ok());
  r.synth().setOptions(ricercaSoundFont(FluidSynthSource::defaultSoundFonts(), effects));
  Platform p = r.platform();
  MidiOutputs::Handle h = -1;
  EXPECT_EQ(p.midi->open(h, 0), unsigned(MidiOutputs::kOk));
  script(r, *p.midi, h);
  r.time().setNowUs(std::max<uint64_t>(r.time().nowUs(), 400000));  // scripts end by 400 ms
  p.midi->close(h);
  EXPECT_TRUE(r.finish(maxTailMs));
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
  // 400 ms of song and 300 ms of the release, which goes on longer.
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
  size_t frames = std::min(one.frames(), two.frames());
  ASSERT_GT(frames, size_t(17640));
  std::vector<int32_t> second(frames);
  for (size_t i = 0; i < frames; ++i) second[i] = int32_t(two.left[i]) - one.left[i];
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

// Frames from the start to the last one that is not silent, in either channel.
size_t soundLength(const Mix& m) {
  size_t n = m.frames();
  while (n > 0 && m.left[n - 1] == 0 && m.right[n - 1] == 0) --n;
  return n;
}

// Closing lets the voices ring out as their instruments do (the release, and
// the reverb with effects on), also under a held pedal, and the file goes on
// while they sound. Once the synthesizer is silent the file ends, before the
// longest tail if it can.
TEST(SynthRender, AfterTheCloseTheVoicesRingOutAndThenTheFileEnds) {
  struct Row {
    const char* name;
    uint32_t program;
    bool effects;
    bool pedal;   // sustain held down
    int ringsMs;  // sound goes on at least this long after the close
    int endsMs;   // and the file ends by this long after it
  } rows[] = {{"piano", 0x0000C0, false, false, 300, 1500},
              {"piano-reverb", 0x0000C0, true, false, 300, 1500},
              {"piano-pedal", 0x0000C0, false, true, 300, 1500},
              {"organ", 0x0013C0, false, false, 1500, int(RenderAudioEngine::kMaxRenderTailMs)}};
  const size_t close = 17640;  // 400 ms
  for (const Row& row : rows) {
    Mix m = render(row.name, 64, [&](RenderPlatform&, MidiOutputs& midi, MidiOutputs::Handle h) {
      midi.shortMsg(h, row.program);
      if (row.pedal) midi.shortMsg(h, 0x7F40B0);
      midi.shortMsg(h, 0x7F3C90);  // held until the close
    }, row.effects, RenderAudioEngine::kMaxRenderTailMs);
    EXPECT_GT(peak(m.left, close + 5 * 64, close + 1000), 300) << row.name << ": cut at the close";
    size_t sound = soundLength(m);
    EXPECT_GT(sound, close + size_t(AudioEngine::framesOfMs(row.ringsMs))) << row.name;
    EXPECT_GE(m.frames(), sound + AudioEngine::kQuietFrames) << row.name << ": ended while it sounded";
    EXPECT_LE(m.frames(), close + size_t(AudioEngine::framesOfMs(row.endsMs) + 64)) << row.name;
  }
}

// A voice that does not end (an organ held, the synthesizer never closed)
// is written for the longest tail after the end of the song, and no longer;
// the tail's last 50 ms fade out, so the file does not end with a step: it
// is the file of a longer tail, cut there and faded.
TEST(SynthRender, ASoundThatDoesNotEndIsWrittenForTheLongestTailAndFadesOut) {
  auto held = [](uint32_t maxTailMs) {
    std::string path = tempDir() + "/held.wav";
    {
      RenderPlatform r(path);
      r.synth().setOptions(ricercaSoundFont(FluidSynthSource::defaultSoundFonts(), false));
      Platform p = r.platform();
      MidiOutputs::Handle h = -1;
      EXPECT_EQ(p.midi->open(h, 0), unsigned(MidiOutputs::kOk));
      p.midi->shortMsg(h, 0x0013C0);
      p.midi->shortMsg(h, 0x7F3C90);
      r.time().setNowUs(400000);
      EXPECT_TRUE(r.finish(maxTailMs));
    }
    return wavtest::readMix(path);
  };
  const size_t fade = size_t(AudioEngine::framesOfMs(int32_t(RenderAudioEngine::kFadeMs)));
  for (uint32_t maxTailMs : {250u, RenderAudioEngine::kMaxRenderTailMs}) {
    Mix cut = held(maxTailMs), longer = held(maxTailMs + 500);
    size_t n = cut.frames();
    ASSERT_EQ(n, 17640 + size_t(AudioEngine::framesOfMs(int32_t(maxTailMs)))) << maxTailMs << " ms";
    ASSERT_GT(longer.frames(), n);
    EXPECT_GT(peak(longer.left, n - 441, n), 1000) << maxTailMs << " ms: it still sounds at the cap";
    int off = 0;  // the largest difference from the longer file, faded
    for (size_t i = 0; i < n; ++i) {
      double gain = i < n - fade ? 1.0 : double(n - i) / double(fade);
      off = std::max({off, int(std::lround(std::abs(cut.left[i] - longer.left[i] * gain))),
                      int(std::lround(std::abs(cut.right[i] - longer.right[i] * gain)))});
    }
    EXPECT_LE(off, 1) << maxTailMs << " ms";
    EXPECT_LT(peak(cut.left, n - 4, n) + peak(cut.right, n - 4, n), 20) << maxTailMs << " ms: the last frames";
  }
}

// Voices whose sound tells what reached them and at which step: every frame
// is the sum of the notes' velocities so far, scaled by the length of the
// last system-exclusive message; a release fades that over 40 steps and
// the voices sound until it has. They take each message at once, or, on
// steps, before the step passo() marked.
class VociDiProva : public VoiceSource {
 public:
  explicit VociDiProva(bool aPassi) : aPassi_(aPassi) {}
  void apply(uint32_t m) override { arriva({passo_, m, 0, false}); }
  void sysex(const uint8_t*, size_t n) override { arriva({passo_, 0, n, false}); }
  void release() override { arriva({passo_, 0, 0, true}); }
  void render(float* left, float* right, int frames) override {
    for (int f = 0; f < frames; f += 64) passo64(left + f, right + f);
  }
  bool sounding() const override { return somma_ > 0; }
  bool aPassi() const override { return aPassi_; }
  void passo(int k) override { passo_ = k; }
  void renderPassi(float* left, float* right, int steps, bool* suona) override {
    size_t e = 0;
    for (int k = 0; k < steps; ++k) {
      for (; e < attesa_.size() && attesa_[e].passo <= k; ++e) esegui(attesa_[e]);
      passo64(left + 64 * k, right + 64 * k);
      suona[k] = sounding();
    }
    EXPECT_EQ(e, attesa_.size());  // none marked past the steps
    attesa_.clear();
    passo_ = 0;
  }

 private:
  struct Arrivo {
    int passo;
    uint32_t messaggio;
    size_t esclusivo;  // its length, or 0
    bool rilascio;
  };
  void arriva(const Arrivo& a) {
    if (aPassi_)
      attesa_.push_back(a);
    else
      esegui(a);
  }
  void esegui(const Arrivo& a) {
    if (a.rilascio)
      coda_ = 40;
    else if (a.esclusivo)
      scala_ = float(a.esclusivo) / 16;
    else
      somma_ += int((a.messaggio >> 16) & 0x7F);
  }
  void passo64(float* left, float* right) {
    for (int i = 0; i < 64; ++i) {
      left[i] += float(somma_) * scala_ * 1e-4f;
      right[i] -= float(somma_) * 1e-4f;
    }
    if (coda_ > 0 && --coda_ == 0) somma_ = 0;
  }
  bool aPassi_;
  int passo_ = 0;
  std::vector<Arrivo> attesa_;
  int somma_ = 0;
  float scala_ = 1;
  int coda_ = 0;
};

// Voices that render many steps at once write, through the file sink, the
// file that the same voices step by step write: each message at the step
// its stamp falls in, after a long silence, in a burst larger than the
// engine's queue, and the file's end where the release has faded.
TEST(SynthRender, VoicesThatRenderManyStepsAtOnceWriteTheStepByStepFile) {
  std::vector<std::string> files;
  for (bool aPassi : {false, true}) {
    const std::string path = tempDir() + "/synth-passi-" + std::to_string(aPassi) + ".wav";
    {
      SimTime time;
      RenderAudioEngine engine(time, path);
      VociDiProva voci(aPassi);
      ASSERT_TRUE(engine.attachVoices(&voci));
      for (int i = 0; i < 300; ++i) {
        time.setNowUs(time.nowUs() + uint64_t(300 + 137 * (i % 11)));  // off the step grid, several in some steps
        engine.voiceMessage(0x000090u | uint32_t(1 + i % 7) << 16);
        if (i % 50 == 7) {
          const std::vector<uint8_t> m(size_t(10 + i % 23), 0x10);
          engine.voiceSysex(m.data(), m.size());
        }
      }
      time.advanceMs(700);  // far more than one go of steps
      for (size_t i = 0; i < AudioEngine::kComandi + 5000; ++i) engine.voiceMessage(0x010090u);
      time.advanceMs(3);
      engine.voiceRelease();
      time.setNowUs(time.nowUs() + 900);
      engine.voiceMessage(0x020090u);  // during the release's fade
      ASSERT_TRUE(engine.finish());
    }
    std::ifstream in(path, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const Mix mix = wavtest::readMix(tempDir() + "/synth-passi-0.wav");
  ASSERT_GT(mix.frames(), size_t(44100));
  EXPECT_LT(mix.frames(), size_t(2 * 44100));  // ended after the fade
  EXPECT_GT(peak(mix.left, 0, mix.frames()), 1000);
  EXPECT_TRUE(files[0] == files[1]) << files[0].size() << " bytes against " << files[1].size();
}


// Left without finish() while a note sounds and time has moved on, the
// machine completes the file up to that time, rendering the synthesizer
// before it goes.
TEST(SynthLifetime, AnUnfinishedRenderIsCompletedBeforeTheSynthesizerGoes) {
  std::string path = tempDir() + "/unfinished.wav";
  {
    RenderPlatform r(path);
    r.synth().setOptions(ricercaSoundFont(FluidSynthSource::defaultSoundFonts(), false));
    Platform p = r.platform();
    MidiOutputs::Handle h = -1;
    ASSERT_EQ(p.midi->open(h, 0), MidiOutputs::kOk);
    p.midi->shortMsg(h, 0x0013C0);  // an organ, held
    p.midi->shortMsg(h, 0x7F3C90);
    r.time().setNowUs(400000);  // nothing rendered past the note's start yet
  }
  Mix m = wavtest::readMix(path);
  EXPECT_NEAR(double(m.frames()), 17640.0, 64.0);
  EXPECT_GT(peak(m.left, m.frames() - 441, m.frames()), 1000);
}

// On the real machine the stream renders on its own thread until it stops;
// it stops before the synthesizer goes, even with notes sounding. A small
// device buffer keeps the renderer busy while the machine is taken down, so
// that the wrong order shows as a use after free (a crash, or the sanitizer's
// report).
TEST(SynthLifetime, TheRealMachineStopsItsStreamBeforeTheSynthesizerGoes) {
  RealtimeAudioEngine::Options o;
  o.silent = true;
  o.bufferFrames = 64;
  for (int round = 0; round < 5; ++round) {
    RealPlatform machine(o);
    machine.synth().setOptions(ricercaSoundFont({"/usr/share/sounds/sf2/TimGM6mb.sf2"}));
    Platform p = machine.platform();
    MidiOutputs::Handle h = -1;
    ASSERT_EQ(p.midi->open(h, 0), MidiOutputs::kOk);
    for (uint32_t note = 0x7F3090; note < 0x7F4890; note += 0x100) p.midi->shortMsg(h, note);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

const std::string kFluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const std::string kTim = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::unique_ptr<FluidSynthSource> stack(std::vector<std::string> soundFonts, bool effects = false,
                                        float gain = -1.0f) {
  FluidSynthSource::Options o;
  o.stack = std::move(soundFonts);
  o.effects = effects;
  o.gain = gain;
  return FluidSynthSource::create(44100, o);
}

// Middle C on bank:program for a quarter of a second, the left channel.
std::vector<float> note(FluidSynthSource& s, int bank, int program) {
  s.apply(0xB0u | uint32_t(bank) << 16);  // bank select
  s.apply(0xC0u | uint32_t(program) << 8);
  s.apply(0x643C90u);
  std::vector<float> left(11025), right(11025);
  s.render(left.data(), right.data(), int(left.size()));
  return left;
}

float peakOf(const std::vector<float>& x) {
  float m = 0;
  for (float v : x) m = std::max(m, std::fabs(v));
  return m;
}

TEST(SynthSoundFonts, TheFirstNamedWinsWhereTwoDefineAPresetAndTheOtherFillsTheGaps) {
  struct Case {
    std::vector<std::string> stack;
    int bank, program;
    const std::string& soundsLike;  // the one SoundFont whose sound the stack gives
  } cases[] = {
      {{kTim, kFluid}, 0, 0, kTim},  // both have the piano
      {{kFluid, kTim}, 0, 0, kFluid},
      {{kTim, kFluid}, 0, 40, kTim},  // and the violin
      {{kTim, kFluid}, 8, 107, kFluid},  // a variation that TimGM6mb lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack[0] + " first, preset " + std::to_string(c.bank) + ":" + std::to_string(c.program));
    auto both = stack(c.stack);
    auto alone = stack({c.soundsLike});
    auto other = stack({c.soundsLike == kTim ? kFluid : kTim});
    ASSERT_TRUE(both && alone && other);
    EXPECT_EQ(both->soundFonts(), c.stack);
    EXPECT_EQ(both->soundFont(), c.stack[0]);
    std::vector<float> heard = note(*both, c.bank, c.program);
    EXPECT_GT(peakOf(heard), 0.01f);
    EXPECT_EQ(heard, note(*alone, c.bank, c.program));
    EXPECT_NE(heard, note(*other, c.bank, c.program));
  }
}

TEST(SynthSoundFonts, TheBadFilesOfAStackAreListedInOneBoxInTheOrderNamedAndTheRestLoads) {
  std::string missing = tempDir() + "/missing.sf2";
  std::string text = FONIVAR_SOURCE_DIR "/CMakeLists.txt";
  std::string folder = tempDir();
  // A SoundFont's first bytes, with the rest cut off; and a whole RIFF file
  // whose only chunk is not a SoundFont's.
  std::string cut = writeTempFile("cut.sf2", Bytes{'R', 'I', 'F', 'F', 0xE8, 3, 0, 0, 's', 'f', 'b', 'k', 'L', 'I'});
  std::string junk = writeTempFile("junk.sf2", Bytes{'R', 'I', 'F', 'F', 12, 0, 0, 0, 's', 'f', 'b', 'k', 'J', 'U',
                                                     'N', 'K', 0, 0, 0, 0});
  // A FIFO is not waited on: it is a file that cannot be read (the alarm
  // ends the test should its open block).
  std::string fifo = tempDir() + "/fifo.sf2";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(60);
  RecordingPresenter boxes;
  auto s = stack({missing, text, kTim, folder, fifo, cut, junk});
  alarm(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->soundFonts(), std::vector<std::string>{kTim});
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Non esiste il SoundFont " + missing + "\n" +
                                                    "Il file " + text + " non è un SoundFont\n" +
                                                    "Errore nella lettura del SoundFont " + folder + "\n" +
                                                    "Errore nella lettura del SoundFont " + fifo + "\n" +
                                                    "Il file " + cut + " non è un SoundFont\n" +
                                                    "Il file " + junk + " non è un SoundFont"});
  for (const RecordingPresenter::Box& b : boxes.boxes) EXPECT_EQ(b.caption, "Errore");
  boxes.clear();
  // None loads: no synthesizer, all in the one box, which says why.
  bool riferito = false;
  FluidSynthSource::Options options;
  options.stack = {text, missing};
  EXPECT_EQ(FluidSynthSource::create(44100, options, &riferito), nullptr);
  EXPECT_TRUE(riferito);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Il file " + text + " non è un SoundFont\nNon esiste il SoundFont " +
                                                    missing});
  boxes.clear();
  // A search passes over what does not load without a word.
  auto searched = FluidSynthSource::create(44100, ricercaSoundFont({missing, text, cut, kTim}));
  ASSERT_NE(searched, nullptr);
  EXPECT_EQ(searched->soundFont(), kTim);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(SynthSoundFonts, TheGainScalesTheLevel) {
  auto base = stack({kTim});
  ASSERT_NE(base, nullptr);
  float level = peakOf(note(*base, 0, 0));
  ASSERT_GT(level, 0.01f);
  struct Case {
    float gain;
    float ratio;
  } cases[] = {{0.0f, 0.0f}, {0.2f, 1.0f}, {1.0f, 5.0f}, {2.5f, 12.5f}};  // FluidSynth's own is 0.2
  for (const Case& c : cases) {
    auto s = stack({kTim}, false, c.gain);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(peakOf(note(*s, 0, 0)) / level, c.ratio, 0.001f * c.ratio + 1e-6f) << c.gain;
  }
}

// The player's volume scales the level as the gain does, on top of the
// song's master volume, and the song's resets, which bring the master volume
// back to full, leave it in force.
TEST(SynthSoundFonts, ThePlayersVolumeScalesTheLevelThroughMasterVolumeAndResets) {
  auto base = stack({kTim});
  ASSERT_NE(base, nullptr);
  const float level = peakOf(note(*base, 0, 0));
  ASSERT_GT(level, 0.01f);
  const std::vector<uint8_t> gmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  const std::vector<uint8_t> mezzoMaster = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x3F, 0xF7};  // 8191 of 16383
  struct Case {
    float volume;
    std::vector<std::vector<uint8_t>> sysex;  // sent before the note
    float ratio;
  } cases[] = {
      {0.5f, {}, 0.5f},
      {0.0f, {}, 0.0f},
      {0.5f, {mezzoMaster}, 0.25f},
      {0.5f, {mezzoMaster, gmOn}, 0.5f},
      {1.0f, {mezzoMaster}, 0.5f},
  };
  for (const Case& c : cases) {
    auto s = stack({kTim});
    ASSERT_NE(s, nullptr);
    s->setVolume(c.volume);
    for (const auto& m : c.sysex) s->sysex(m.data(), m.size());
    EXPECT_NEAR(peakOf(note(*s, 0, 0)) / level, c.ratio, 0.002f) << c.volume << " " << c.sysex.size();
  }
  // Changed between renders, it is taken at the next one.
  auto s = stack({kTim});
  ASSERT_NE(s, nullptr);
  std::vector<float> left(64), right(64);
  s->render(left.data(), right.data(), 64);
  s->setVolume(0.25f);
  EXPECT_NEAR(peakOf(note(*s, 0, 0)) / level, 0.25f, 0.002f);
}

TEST(SynthSoundFonts, WithoutEffectsNothingRingsOnceTheVoicesHaveEnded) {
  for (bool effects : {true, false}) {
    SCOPED_TRACE(effects ? "effects" : "no effects");
    auto s = stack({kTim}, effects);
    ASSERT_NE(s, nullptr);
    // A snare on the drum channel, its reverb and chorus sends full: the hit
    // is short and the reverb rings on after it.
    s->apply(0x7F5BB9u);
    s->apply(0x7F5DB9u);
    s->apply(0x7F2699u);
    s->apply(0x002689u);
    std::vector<float> left(64), right(64);
    for (int i = 0; i < 44100 * 10 && s->sounding(); i += 64) s->render(left.data(), right.data(), 64);
    ASSERT_FALSE(s->sounding());
    std::vector<float> after(4410, 0.0f), afterRight(4410, 0.0f);
    s->render(after.data(), afterRight.data(), int(after.size()));
    if (effects)
      EXPECT_GT(peakOf(after), 1e-3f);
    else
      EXPECT_EQ(peakOf(after), 0.0f);
  }
}


// One synthesizer per group of channels, on threads of their own, against
// the one synthesizer: the same messages in the same 64-frame steps, the
// difference at least 90 dB below the sound. A FluidSynth voice that takes
// over the slot of one that has ended does not start as one in a fresh slot,
// and the groups' slots have other pasts: so here every voice starts before
// any ends (instruments that hold their sound, the drums last). What each
// song adds to the notes is what the groups must share.
struct Evento {
  int step;
  std::vector<uint8_t> bytes;  // a short message (up to three bytes), f0 ... f7, or ff: release
};
using Canzone = std::vector<Evento>;

Canzone noteSuOgniCanale(std::vector<Evento> extra = {}) {
  // Organs, strings, voices, brass, reeds, pipes, synth leads and pads.
  const uint8_t programs[16] = {16, 17, 19, 20, 48, 49, 50, 52, 56, 0, 61, 68, 71, 73, 80, 88};
  Canzone c = {{0, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}}};  // GS reset
  for (uint8_t ch = 0; ch < 16; ++ch) {
    c.push_back({1, {uint8_t(0xC0 | ch), programs[ch]}});
    c.push_back({1, {uint8_t(0xB0 | ch), 10, uint8_t(ch * 8)}});  // pan
    c.push_back({1, {uint8_t(0xB0 | ch), 91, 110}});  // reverb send
    c.push_back({1, {uint8_t(0xB0 | ch), 93, 90}});  // chorus send
    for (int k = 0; k < 3; ++k) {
      uint8_t key = uint8_t(ch == 9 ? 36 + 2 * k : 48 + ch + 4 * k);
      c.push_back({ch == 9 ? 100 + k : 2 + 2 * ch + 30 * k, {uint8_t(0x90 | ch), key, 100}});
      c.push_back({200 + ch, {uint8_t(0x80 | ch), key, 0}});
    }
  }
  c.push_back({3, {0xB1, 64, 127}});  // the pedal held on channel 2
  for (int at = 10; at < 200; at += 4) c.push_back({at, {0xE4, 0, uint8_t(44 + at % 40)}});  // bends on channel 5
  c.insert(c.end(), extra.begin(), extra.end());
  return c;
}

// Renders song on a synthesizer of TimGM6mb on threads, to its last event
// and 1 s on, in 64-frame steps or, with passi, that many steps at a time:
// left and right interleaved. The groups are shared out by the song's notes.
std::vector<float> renderSteps(Canzone song, int threads, int passi = 0, int polyphony = 0) {
  FluidSynthSource::Options o;
  o.stack = {kTim};
  o.threads = threads;
  o.polyphony = polyphony;
  for (const Evento& e : song)
    if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0) ++o.noteCanali[e.bytes[0] & 0x0F];
  auto s = FluidSynthSource::create(44100, o);
  EXPECT_NE(s, nullptr);
  if (!s) return {};
  std::stable_sort(song.begin(), song.end(), [](const Evento& a, const Evento& b) { return a.step < b.step; });
  const int steps = song.back().step + 690;
  std::vector<float> left(size_t(steps) * 64), right(size_t(steps) * 64);
  size_t next = 0;
  for (int step = 0; step < steps;) {
    const int n = passi > 0 ? std::min(passi, steps - step) : 1;
    for (int k = 0; k < n; ++k) {
      if (passi > 0) s->passo(k);
      for (; next < song.size() && song[next].step == step + k; ++next) {
        const std::vector<uint8_t>& b = song[next].bytes;
        if (b[0] == 0xF0) {
          s->sysex(b.data(), b.size());
        } else if (b[0] == 0xFF) {
          s->release();
        } else {
          uint32_t m = 0;
          for (size_t i = 0; i < b.size(); ++i) m |= uint32_t(b[i]) << (8 * i);
          s->apply(m);
        }
      }
    }
    std::vector<bool> suona;
    if (passi > 0) {
      bool dopo[VoiceSource::kMaxPassi];
      s->renderPassi(left.data() + 64 * step, right.data() + 64 * step, n, dopo);
      EXPECT_EQ(dopo[n - 1], s->sounding());
    } else {
      s->render(left.data() + 64 * step, right.data() + 64 * step, 64);
    }
    step += n;
  }
  std::vector<float> out;
  for (size_t i = 0; i < left.size(); ++i) {
    out.push_back(left[i]);
    out.push_back(right[i]);
  }
  return out;
}

// The energy of a over b's, in dB.
double decibel(const std::vector<float>& a, const std::vector<float>& b) {
  double ea = 0, eb = 0;
  for (float v : a) ea += double(v) * v;
  for (float v : b) eb += double(v) * v;
  return 10 * std::log10(ea / eb);
}

TEST(SynthThreads, GroupsOfChannelsOnThreadsSoundAsTheOneSynthesizer) {
  struct Case {
    const char* name;
    Canzone song;
  };
  const Case cases[] = {
      {"notes, pedal, bends and both effects on every channel", noteSuOgniCanale()},
      // The universal master volume at a quarter, then full: the whole synthesizer's.
      {"master volume", noteSuOgniCanale({{40, {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x20, 0xF7}},
                                          {120, {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7}}})},
      // Part 3 (channel 3) made a rhythm part, then played: a kit's snare.
      {"GS rhythm part", noteSuOgniCanale({{20, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x13, 0x15, 0x01, 0x17, 0xF7}},
                                           {103, {0x92, 38, 120}}})},
      // Mono mode on the basic channel: every channel plays one note at a time.
      {"mono mode on channel 1", noteSuOgniCanale({{0, {0xB0, 126, 0}}})},
      // Pedals lifted and every voice released; then a GM reset, which
      // silences what still sounds.
      {"release and GM System On", noteSuOgniCanale({{150, {0xFF}}, {250, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}})},
  };
  for (const Case& c : cases) {
    const std::vector<float> one = renderSteps(c.song, 1);
    double sound = 0;
    for (float v : one) sound += double(v) * v;
    ASSERT_GT(sound / double(one.size()), 1e-4) << c.name;  // well above silence
    // Step by step, and many steps at once: whole goes and one cut short.
    for (int threads : {2, 5, 16}) {
      for (int passi : {0, 1, 37, VoiceSource::kMaxPassi}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads, steps " + std::to_string(passi));
        const std::vector<float> more = renderSteps(c.song, threads, passi);
        ASSERT_EQ(more.size(), one.size());
        double difference = 0;
        for (size_t i = 0; i < one.size(); ++i) difference += (double(more[i]) - one[i]) * (double(more[i]) - one[i]);
        EXPECT_LE(10 * std::log10(difference / sound + 1e-30), -90.0);
      }
    }
  }
}

// Where the song needs more voices than the polyphony, the groups together
// sound no more than the one synthesizer: the level stays within 1 dB of
// its own (each group with the whole polyphony sounded every note).
TEST(SynthThreads, GroupsShareThePolyphonyOfTheOneSynthesizer) {
  // Held organ chords of sixteen notes on eleven channels: 176 voices or more.
  Canzone song;
  for (uint8_t ch = 0; ch < 12; ++ch) {
    song.push_back({0, {uint8_t(0xC0 | ch), 16}});
    if (ch == 9) continue;
    for (int k = 0; k < 16; ++k) {
      const uint8_t key = uint8_t(24 + ch * 2 + k * 4);
      song.push_back({2 + k, {uint8_t(0x90 | ch), key, 90}});
      song.push_back({600, {uint8_t(0x80 | ch), key, 0}});
    }
  }
  for (int polyphony : {32, 64}) {
    const std::vector<float> one = renderSteps(song, 1, 0, polyphony);
    const std::vector<float> all = renderSteps(song, 1, 0, 256);
    ASSERT_GT(decibel(all, one), 3.0) << polyphony;  // the polyphony takes voices
    for (int threads : {2, 4, 11}) {
      SCOPED_TRACE(std::to_string(polyphony) + " voices, " + std::to_string(threads) + " threads");
      EXPECT_NEAR(decibel(renderSteps(song, threads, VoiceSource::kMaxPassi, polyphony), one), 0.0, 1.0);
    }
  }
}

// How the groups share channels and voices.
TEST(SynthThreads, TheGroupsShareTheChannelsByTheirNotesAndTheVoicesInProportion) {
  using Note = std::array<uint64_t, 16>;
  const Note none{};
  Note alike;
  alike.fill(100);
  Note three{};  // notes on three channels only, one of them busier than the two others
  three[0] = 600;
  three[4] = 300;
  three[9] = 300;
  Note drums{};  // the drums and a little on every other channel
  drums.fill(10);
  drums[9] = 850;
  struct Case {
    const char* name;
    int threads;
    Note note;
    int voci;
    std::vector<int> attese;  // each group's voices
  };
  const Case cases[] = {
      {"one thread", 1, alike, 256, {256}},
      {"none counted: evenly, channel c to group c mod N", 4, none, 256, {64, 64, 64, 64}},
      {"alike", 16, alike, 256, std::vector<int>(16, 16)},
      {"16 channels over 3, the remainder to the largest remainder", 3, alike, 100, {38, 31, 31}},
      {"no more groups than channels with notes", 8, three, 256, {128, 64, 64}},
      {"no more groups than leave 16 voices each", 16, alike, 64, {16, 16, 16, 16}},
      {"the drums alone in a group", 2, drums, 100, {85, 15}},
      {"a group of few notes keeps a voice", 2, [] { Note n{}; n[0] = 100000; n[1] = 1; return n; }(), 32, {31, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FluidSynthSource::Divisione d = FluidSynthSource::divisione(c.threads, c.note, c.voci);
    EXPECT_EQ(d.voci, c.attese);
    if (d.voci.size() <= 1) continue;
    // Every channel in a group; each group's notes against its share.
    std::vector<uint64_t> carico(d.voci.size());
    for (int ch = 0; ch < 16; ++ch) {
      ASSERT_LT(d.gruppoDi[ch], d.voci.size()) << ch;
      carico[d.gruppoDi[ch]] += c.note[size_t(ch)];
      if (c.note == none) {
        EXPECT_EQ(d.gruppoDi[ch], ch % int(d.voci.size())) << ch;
      }
    }
    for (size_t g = 0; g < carico.size(); ++g)
      if (c.note != none) {
        EXPECT_GT(carico[g], 0u) << g;
      }
  }
}

}  // namespace
