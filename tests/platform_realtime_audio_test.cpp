// The real-time audio engine on its silent sink (no audio device is needed):
// real-time pace, note stamping at any buffer size, gapless tones, waiting
// samples, a full command ring, and the ring-out before the stream closes.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_sample_player.h"
#include "platform/audio/audio_tone_generator.h"
#include "platform/audio/priorita_thread.h"
#include "platform/machine/console_pump.h"
#include "platform/machine/real_platform.h"
#include "platform/machine/preparativi_macchina.h"
#include "platform/audio/realtime_audio_engine.h"
#include "platform/audio/tone_source.h"
#include "platform/midi/fluid_synth_source.h"
#include "support/capture_sink.h"
#include "support/synth_options.h"
#include "support/wav_images.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

RealtimeAudioEngine::Options silent(int bufferFrames, CaptureSink* capture = nullptr) {
  RealtimeAudioEngine::Options o;
  o.silent = true;
  o.bufferFrames = bufferFrames;
  o.capture = capture;
  return o;
}

// A sink for the first seconds of a stream.
CaptureSink seconds(double s) { return CaptureSink(int64_t(s * AudioEngine::kRate)); }

// The built-in synthesizer's voices, for an engine made after them (so that
// its stream stops before they go).
std::unique_ptr<FluidSynthSource> voices(bool effects = false) {
  return FluidSynthSource::create(AudioEngine::kRate, ricercaSoundFont(FluidSynthSource::defaultSoundFonts(), effects));
}

TEST(RealtimeAudio, TheSilentSinkConsumesTheMixInRealTime) {
  CaptureSink capture = seconds(5);
  RealtimeAudioEngine engine(silent(512, &capture));
  EXPECT_FALSE(engine.hasDevice());
  auto start = Clock::now();
  sleepMs(400);
  int64_t frames = capture.frames();
  double elapsed = secondsSince(start);
  EXPECT_NEAR(double(frames), elapsed * 44100, 3 * 512.0);
}

// These runs depend on the test thread keeping time. On a heavily loaded
// machine it can be held up for several milliseconds, which no player could
// hide, so a run is tried up to three times; a faulty engine fails all three.
// Each run gives its faults as text, empty when it is clean.
template <typename Run>
std::string bestOfThree(Run run) {
  std::string faults;
  for (int attempt = 0; attempt < 3; ++attempt) {
    faults = run();
    if (faults.empty()) break;
  }
  return faults;
}

class RealtimeNoteSpacing : public testing::TestWithParam<int> {};

// Two notes on an organ, one panned hard left and one hard right, so each
// onset is read from its own channel.
TEST_P(RealtimeNoteSpacing, NotesKeepTheirSpacingInTheStream) {
  int block = GetParam();
  EXPECT_EQ(bestOfThree([block]() -> std::string {
              std::unique_ptr<FluidSynthSource> synth = voices();
              CaptureSink capture = seconds(2);
              RealtimeAudioEngine engine(silent(block, &capture));
              if (!synth || !engine.attachVoices(synth.get())) return "no synthesizer";
              for (uint32_t m : {0x000AB0u, 0x7F0AB1u, 0x0013C0u, 0x0013C1u}) engine.voiceMessage(m);
              sleepMs(60);
              auto first = Clock::now();
              engine.voiceMessage(0x7F4590);
              sleepMs(10);
              double apart = secondsSince(first);
              engine.voiceMessage(0x7F4591);
              sleepMs(150 + 2 * block * 1000 / 44100);
              engine.stop();
              int64_t left = wavtest::onset(capture.channel(0), 1e-4);
              int64_t right = wavtest::onset(capture.channel(1), 0.0);
              if (left <= 0 || right <= 0) return "a note is missing";
              double error = double(right - left) - apart * 44100;
              if (std::fabs(error) > 64.0 + 16.0) return "onsets " + std::to_string(right - left) + " frames apart";
              return "";
            }),
            "")
      << "block " << block;
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, RealtimeNoteSpacing, testing::Values(256, 1024),
                         [](const testing::TestParamInfo<int>& i) { return "buffer" + std::to_string(i.param); });

TEST(RealtimeAudio, TonesBetweenPumpsFollowWithoutAGapAndTakeTheirTime) {
  EXPECT_EQ(bestOfThree([]() -> std::string {
              CaptureSink capture = seconds(2);
              RealtimeAudioEngine engine(silent(512, &capture));
              AudioToneGenerator tone(engine);
              ConsolePump pump;
              const int kTones = 20;
              tone.setLength(14);
              tone.setFrequency(441);
              auto start = Clock::now();
              for (int i = 0; i < kTones; ++i) {
                pump.pumpOne();
                tone.setAction(1);
              }
              double took = secondsSince(start);
              sleepMs(100);
              engine.stop();
              std::string faults;
              // Each call returns when its tone has ended in audio time: the
              // calls together never take less than the tones do.
              if (took < kTones * 0.014 - 0.001) faults += "took only " + std::to_string(took) + " s; ";
              std::vector<float> x = capture.channel(0);
              int64_t on = wavtest::onset(x, 0.0);
              int64_t end = on + kTones * AudioEngine::framesOfMs(14);
              if (on <= 0 || end >= int64_t(x.size())) return faults + "no tones";
              int64_t previous = -1, longestQuiet = 0, quiet = 0;
              for (int64_t i = on + ToneSource::kRampFrames; i < end - 2; ++i) {
                quiet = std::fabs(x[size_t(i)]) < 0.5f * ToneSource::kLevel ? quiet + 1 : 0;
                longestQuiet = std::max(longestQuiet, quiet);
                if ((x[size_t(i)] >= 0) != (x[size_t(i - 1)] >= 0)) {
                  if (previous >= 0 && std::abs(i - previous - 50) > 1)
                    faults += "half period of " + std::to_string(i - previous) + " at " + std::to_string(i) + "; ";
                  previous = i;
                }
              }
              if (longestQuiet > 2) faults += "gap of " + std::to_string(longestQuiet) + " frames; ";
              if (wavtest::onset(x, 0.0, size_t(end + ToneSource::kRampFrames + 1)) != -1)
                faults += "sound after the last tone; ";
              return faults;
            }),
            "");
}

// A pump that counts its calls and the largest time between two of them.
class CountingPump : public Pump {
 public:
  void pumpOne() override {
    auto now = Clock::now();
    if (calls > 0) longest = std::max(longest, std::chrono::duration<double>(now - last).count());
    last = now;
    ++calls;
  }
  int calls = 0;
  double longest = 0;
  Clock::time_point last;
};

TEST(RealtimeAudio, ALongToneKeepsPumpingWhileItSounds) {
  RealtimeAudioEngine engine(silent(512));
  AudioToneGenerator tone(engine);
  CountingPump pump;
  tone.setPump(&pump);
  tone.setLength(300);
  tone.setFrequency(440);
  auto start = Clock::now();
  tone.setAction(1);
  double took = secondsSince(start);
  EXPECT_GE(took, 0.290);  // it still returns when the tone has ended
  // Every 10 ms: a wait that did not pump would show one call, 300 ms apart.
  EXPECT_GE(pump.calls, 10);
  EXPECT_LT(pump.longest, 0.100);
}

TEST(RealtimeAudio, TheClockIsTheStreamsAndTheStartWaitsForItToRun) {
  RealtimeAudioEngine engine(silent(512));
  CountingPump pump;
  EXPECT_TRUE(engine.waitUntilRunning(pump, 2000));  // the silent sink runs at once
  uint32_t a = engine.clock().nowMs();
  sleepMs(200);
  uint32_t b = engine.clock().nowMs();
  EXPECT_NEAR(double(b - a), 200.0, 30.0);
  // A stamp is the current millisecond's frame plus the latency.
  // When it turns to a reading, past or to come, on the monotonic clock;
  // readings wrap, and the nearest is meant.
  for (int32_t away : {-150, -1, 1, 40, 300}) {
    uint32_t ms = engine.clock().nowMs() + uint32_t(away);
    double off = std::chrono::duration<double>(engine.clock().inizioDi(ms) - Clock::now()).count();
    EXPECT_NEAR(off, away / 1000.0, 0.003) << away;
  }
  int64_t m = engine.clock().nowMs();
  int64_t f = engine.writeFrame() - engine.latencyFrames();
  EXPECT_TRUE(f == m * 44100 / 1000 || f == (m + 1) * 44100 / 1000) << f << " for ms " << m;
}

TEST(RealtimeAudio, AWaitedSampleReturnsWhenItHasEnded) {
  RealtimeAudioEngine engine(silent(512));
  AudioSamplePlayer player(engine);
  wavtest::Bytes image = wavtest::constantPcm(22050, 16, {0.5}, 2205);  // 100 ms
  sleepMs(30);
  auto start = Clock::now();
  ASSERT_TRUE(player.play(image.data(), uint32_t(image.size()), true));
  double waited = secondsSince(start);
  EXPECT_GE(waited, 0.098);
  EXPECT_LT(waited, 0.130);  // allows for a late wake-up on a loaded machine
  start = Clock::now();
  ASSERT_TRUE(player.play(image.data(), uint32_t(image.size()), false));
  EXPECT_LT(secondsSince(start), 0.010);
}

TEST(RealtimeAudio, AFullCommandRingWaitsForTheRendererAndLosesNothing) {
  std::unique_ptr<FluidSynthSource> synth = voices();
  ASSERT_NE(synth, nullptr);
  CaptureSink capture = seconds(3);
  RealtimeAudioEngine engine(silent(512, &capture));
  ASSERT_TRUE(engine.attachVoices(synth.get()));
  // Far more than the ring holds, all at once: volume up and down, ending up.
  for (int i = 0; i < int(2 * AudioEngine::kComandi); ++i) engine.voiceMessage(i % 2 ? 0x7F07B0u : 0x0007B0u);
  engine.voiceMessage(0x7F3C90);
  sleepMs(200);
  engine.stop();
  EXPECT_GT(wavtest::onset(capture.channel(0), 0.01), 0);
}

// The wait for room pumps, so that a stop reaches the player; a handler the
// pump runs may send too, and its own wait does not pump again. A stream that
// renders nothing (here stopped) drops what finds no room instead of waiting
// for ever.
// A capture that holds the stream in its first block until it is opened:
// while it is shut the ring is not drained, however slow the sender is.
class GatedCapture : public CaptureSink {
 public:
  using CaptureSink::CaptureSink;
  void mixed(const float* out, int frames) override {
    entrato_.store(true);
    while (!aperto_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CaptureSink::mixed(out, frames);
  }
  void apri() { aperto_.store(true); }
  // The stream has reached the gate.
  bool entrato() const { return entrato_.load(); }

 private:
  std::atomic<bool> aperto_{false}, entrato_{false};
};

TEST(RealtimeAudio, AWaitForRoomPumpsOnceAtATimeAndGivesUpOnAStreamThatRendersNothing) {
  std::unique_ptr<FluidSynthSource> synth = voices();
  ASSERT_NE(synth, nullptr);
  GatedCapture capture(int64_t(3 * AudioEngine::kRate));
  RealtimeAudioEngine engine(silent(512, &capture));
  ASSERT_TRUE(engine.attachVoices(synth.get()));
  struct SendingPump : Pump {
    RealtimeAudioEngine* engine = nullptr;
    GatedCapture* capture = nullptr;
    int calls = 0, depth = 0, deepest = 0;
    void pumpOne() override {
      ++calls;
      deepest = std::max(deepest, ++depth);
      capture->apri();  // the stream drains from now on
      for (int i = 0; i < 50; ++i) engine->voiceMessage(0x7F07B0u);  // a handler's own messages
      --depth;
    }
  } pump;
  pump.engine = &engine;
  pump.capture = &capture;
  engine.setPump(&pump);
  for (int i = 0; i < 5000 && !capture.entrato(); ++i) sleepMs(1);
  ASSERT_TRUE(capture.entrato()) << "the stream never rendered";
  for (int i = 0; i < int(2 * AudioEngine::kComandi); ++i) engine.voiceMessage(i % 2 ? 0x7F07B0u : 0x0007B0u);
  engine.voiceMessage(0x7F3C90);
  EXPECT_GT(pump.calls, 0);
  EXPECT_EQ(pump.deepest, 1);
  sleepMs(200);
  engine.stop();
  EXPECT_GT(wavtest::onset(capture.channel(0), 0.01), 0);
  engine.setPump(nullptr);
  for (int i = 0; i < int(2 * AudioEngine::kComandi); ++i) engine.voiceMessage(0x7F07B0u);  // returns
}

// A tick of 10,000 notes and the note-offs of 10,000 others goes into the
// ring at once: no wait for room (which would pump), so the tick after it is
// not held up by the renderer.
TEST(RealtimeAudio, ATickOfTenThousandNotesAndTheirNoteOffsFindsRoomAtOnce) {
  std::unique_ptr<FluidSynthSource> synth = voices();
  ASSERT_NE(synth, nullptr);
  RealtimeAudioEngine engine(silent(512));
  ASSERT_TRUE(engine.attachVoices(synth.get()));
  struct CountingPump : Pump {
    int calls = 0;
    void pumpOne() override { ++calls; }
  } pump;
  engine.setPump(&pump);
  for (int k = 0; k < 10000; ++k) {
    const uint32_t note = uint32_t(0x90 | (k % 16)) | uint32_t(36 + k % 48) << 8;
    engine.voiceMessage(note | 0x500000u);
    engine.voiceMessage(note);  // velocity 0
  }
  EXPECT_EQ(pump.calls, 0);
  engine.setPump(nullptr);
  engine.stop();
}

// Last frame of x at or above the quiet level; -1 if none.
int64_t lastAudible(const std::vector<float>& x) {
  for (int64_t i = int64_t(x.size()) - 1; i >= 0; --i)
    if (std::fabs(x[size_t(i)]) >= AudioEngine::kQuietLevel) return i;
  return -1;
}

// After the release is sent, drain() keeps the stream running until the
// voices have rung out and one device buffer of silence more has been
// rendered, so closing the stream then loses nothing that sounds.
TEST(RealtimeAudio, DrainReturnsOnceTheReleaseHasRungOut) {
  std::unique_ptr<FluidSynthSource> synth = voices();
  ASSERT_NE(synth, nullptr);
  CaptureSink capture = seconds(6);
  RealtimeAudioEngine engine(silent(512, &capture));
  ASSERT_TRUE(engine.attachVoices(synth.get()));
  engine.voiceMessage(0x7F3C90);  // a piano note
  sleepMs(200);
  int64_t released = engine.writeFrame();
  engine.voiceRelease();
  engine.drain();
  int64_t atReturn = capture.frames();
  engine.stop();
  int64_t last = lastAudible(capture.channel(0));
  EXPECT_GT(last, released + AudioEngine::framesOfMs(300)) << "the release is cut";
  // drain() waits for kQuietFrames and a buffer of quiet; the capture is
  // stored after each block, so it may lag that buffer behind.
  EXPECT_GE(atReturn, last + AudioEngine::kQuietFrames) << "returned while it sounded";
}

// A sound that does not end is given the longest tail asked for, and drain()
// then returns.
TEST(RealtimeAudio, DrainGivesASoundThatDoesNotEndItsLongestTail) {
  EXPECT_EQ(bestOfThree([]() -> std::string {
              std::unique_ptr<FluidSynthSource> synth = voices();
              CaptureSink capture = seconds(4);
              RealtimeAudioEngine engine(silent(512, &capture));
              if (!synth || !engine.attachVoices(synth.get())) return "no synthesizer";
              engine.voiceMessage(0x0013C0);  // an organ, held
              engine.voiceMessage(0x7F3C90);
              int64_t sent = engine.writeFrame();
              engine.drain(300);
              int64_t atReturn = capture.frames();
              engine.stop();
              int64_t tail = atReturn - sent;
              if (tail + 512 < AudioEngine::framesOfMs(300)) return "returned after " + std::to_string(tail) + " frames";
              if (tail > AudioEngine::framesOfMs(300 + 500)) return "waited " + std::to_string(tail) + " frames";
              return "";
            }),
            "");
}

// SDL's "dummy" driver stands in for an audio device: the mix goes through
// the SDL callback path (format, block size, timing from the callback).
TEST(RealtimeAudio, ThroughAnSdlDeviceANoteIsRenderedAtItsTime) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  RealtimeAudioEngine::Options o;
  o.bufferFrames = 1024;
  CaptureSink capture(44100);
  o.capture = &capture;
  std::unique_ptr<FluidSynthSource> synth = voices(true);
  testing::internal::CaptureStderr();
  RealtimeAudioEngine engine(o);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(engine.hasDevice());
  EXPECT_EQ(engine.driverName(), "dummy");
  EXPECT_TRUE(engine.noAudioNotice().empty());
  ASSERT_NE(synth, nullptr);
  ASSERT_TRUE(engine.attachVoices(synth.get()));
  sleepMs(50);
  int64_t stamp = engine.writeFrame();
  engine.voiceMessage(0x7F3C90);
  sleepMs(250);
  engine.stop();
  int64_t on = wavtest::onset(capture.channel(0), 1e-4);
  ASSERT_GT(on, 0);
  // The dummy driver paces itself in whole milliseconds, so allow a little.
  EXPECT_NEAR(double(on), double(stamp), 3 * 64.0);
}

// Whether this process may run a thread at real-time priority (RLIMIT_RTPRIO
// or CAP_SYS_NICE): a thread of its own asks and ends.
bool tempoRealeConcesso() {
  bool concesso = false;
  std::thread([&] {
    sched_param p = {};
    p.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
    concesso = sched_setscheduler(0, SCHED_FIFO, &p) == 0;
  }).join();
  return concesso;
}

// Voices that note the scheduling of the thread that renders them.
struct VociSpia : VoiceSource {
  std::atomic<int> politica{-1}, livello{-1};
  void apply(uint32_t) override {}
  void sysex(const uint8_t*, size_t) override {}
  void release() override {}
  void render(float*, float*, int) override {
    sched_param p = {};
    sched_getparam(0, &p);
    livello.store(p.sched_priority);
    politica.store(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK);
  }
  bool sounding() const override { return false; }
};

// The device's thread, which renders the mix, runs at real-time priority
// where the system lets the process have it, one level above the playing
// thread's; where it does not, rendering goes on as before.
TEST(RealtimeAudio, TheDevicesThreadRendersAtRealTimePriority) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  VociSpia voci;
  RealtimeAudioEngine engine{RealtimeAudioEngine::Options()};
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(engine.hasDevice());
  ASSERT_TRUE(engine.attachVoices(&voci));
  for (int i = 0; i < 200 && voci.politica.load() < 0; ++i) sleepMs(5);
  engine.stop();
  ASSERT_GE(voci.politica.load(), 0) << "nothing was rendered";
  if (!tempoRealeConcesso()) GTEST_SKIP() << "no real-time priority for this process";
  EXPECT_EQ(voci.politica.load(), SCHED_FIFO);
  EXPECT_EQ(voci.livello.load(), livelloTempoReale() + 1);
}

// Around a performance the playing thread gets the lowest real-time level
// and at most 1 us of timer slack once the stream runs, and is put back afterwards
// as it was, nice value included.
TEST(RealtimeAudio, ThePlayingThreadIsPunctualForThePerformanceOnly) {
  RealtimeAudioEngine engine(silent(512));
  ConsolePump pump;
  std::thread([&] {
    const int nice = 3;
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
    const long slack = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    PreparativiMacchina preparativi(engine);
    preparativi.prima(pump);
    EXPECT_TRUE(engine.running());
    EXPECT_LE(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL), 1);  // none at all for a real-time thread
    sched_param p = {};
    sched_getparam(0, &p);
    if (tempoRealeConcesso()) {
      EXPECT_EQ(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
      EXPECT_EQ(p.sched_priority, livelloTempoReale());
    } else {
      EXPECT_LT(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), nice);
    }
    preparativi.dopo();
    EXPECT_EQ(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), nice);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL), slack);
  }).join();
}

// The only test here that asks for a device that cannot be had. The line is
// printed once; every engine keeps the notice for a window to show, and the
// machine hands it on.
TEST(RealtimeAudio, WithoutAnAudioDeviceItSaysSoOnceAndPlaysSilently) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  std::string printed, notice, second, machine;
  {
    RealtimeAudioEngine first;
    RealtimeAudioEngine other;
    RealPlatform real;
    printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(first.hasDevice());
    EXPECT_FALSE(other.hasDevice());
    notice = first.noAudioNotice();
    second = other.noAudioNotice();
    if (const char* n = real.platform().senzaAudio) machine = n;
    sleepMs(50);
    EXPECT_GT(first.writeFrame(), 0);  // the sink keeps time
  }
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_EQ(printed.rfind("Nessuna uscita audio disponibile (", 0), 0u) << printed;
  EXPECT_EQ(notice + "\n", printed);
  EXPECT_EQ(second, notice);
  EXPECT_EQ(machine, notice);
  // A silent sink asked for is no missing output.
  RealtimeAudioEngine quiet(silent(512));
  EXPECT_TRUE(quiet.noAudioNotice().empty());
}

}  // namespace
