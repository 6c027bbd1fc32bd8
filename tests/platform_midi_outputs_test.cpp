// The machine's MIDI output list and its open codes, the clock a performance
// on each keeps, and `fonivar-cli devices`.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/audio/render_audio_engine.h"
#include "platform/machine/orologio_esecuzione.h"
#include "platform/machine/real_platform.h"
#include "platform/midi/fluid_synth_source.h"
#include "platform/midi/system_midi_outputs.h"
#include "platform/sim/recorder_midi.h"
#include "support/synth_options.h"
#include "support/test_files.h"

namespace {

TEST(SystemMidiOutputs, WithoutASequencerTheListIsTheSynthesizerAloneAndSilent) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  SystemMidiOutputs outputs(nullptr, tempDir() + "/no-such-seq");
  std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  ASSERT_EQ(outputs.count(), 1u);
  EXPECT_EQ(outputs.name(0), "Synth interno (FluidSynth)");
  EXPECT_EQ(outputs.name(1), "");
}

TEST(SystemMidiOutputs, TheMachineListStartsWithTheSynthesizerAndPrintsNothing) {
  testing::internal::CaptureStderr();
  SystemMidiOutputs outputs(nullptr);
  SystemMidiOutputs again(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_GE(outputs.count(), 1u);
  EXPECT_EQ(outputs.name(0), SystemMidiOutputs::kSynthName);
  ASSERT_EQ(again.count(), outputs.count());
  for (unsigned i = 0; i < outputs.count(); ++i) EXPECT_EQ(again.name(i), outputs.name(i));
}

TEST(SystemMidiOutputs, OpenGivesTheCodesOfEachFailure) {
  SimTime time;
  RenderAudioEngine engine(time, tempDir() + "/open-codes.wav");
  RenderAudioEngine broken(time, tempDir() + "/open-codes-broken.wav");
  SystemMidiOutputs outputs(&engine, "");
  SystemMidiOutputs noEngine(nullptr, "");
  SystemMidiOutputs noSoundFont(&broken, "");
  noSoundFont.synth()->setOptions(ricercaSoundFont({tempDir() + "/missing.sf2", FONIVAR_SOURCE_DIR "/CMakeLists.txt"}));
  // A second synthesizer on an engine that renders one already.
  SystemMidiOutputs sameEngine(&engine, "");
  sameEngine.synth()->setOptions(ricercaSoundFont({"/usr/share/sounds/sf2/TimGM6mb.sf2"}, false));
  MidiOutputs::Handle h = -1, h2 = -1;
  struct Row {
    const char* what;
    SystemMidiOutputs& outputs;
    unsigned id;
    MidiOutputs::OpenResult code;
  } rows[] = {
      {"outside the list", outputs, 1, MidiOutputs::kBadDeviceId},
      {"far outside the list", outputs, 0xFFFFFFFFu, MidiOutputs::kBadDeviceId},
      {"synthesizer", outputs, 0, MidiOutputs::kOk},
      {"synthesizer again", outputs, 0, MidiOutputs::kAllocated},
      {"engine taken", sameEngine, 0, MidiOutputs::kNoMemory},
      {"no audio engine", noEngine, 0, MidiOutputs::kNoMemory},
      {"no usable SoundFont", noSoundFont, 0, MidiOutputs::kNoMemory},
  };
  testing::internal::CaptureStderr();
  for (const Row& r : rows) EXPECT_EQ(r.outputs.open(h, r.id), r.code) << r.what;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the caller reports
  EXPECT_EQ(h, 0);
  outputs.close(h);
  EXPECT_EQ(outputs.open(h2, 0), unsigned(MidiOutputs::kOk));
  outputs.close(h2);
  outputs.close(h2);  // closing twice is harmless
  outputs.shortMsg(h2, 0x7F3C90);  // and so is sending to a closed device
  outputs.shortMsg(99, 0x7F3C90);
}

TEST(SystemMidiOutputs, TheDefaultSoundFontIsLoaded) {
  SimTime time;
  RenderAudioEngine engine(time, tempDir() + "/soundfont.wav");
  SystemMidiOutputs outputs(&engine, "");
  MidiOutputs::Handle h = -1;
  ASSERT_EQ(outputs.open(h, 0), MidiOutputs::kOk);
  EXPECT_EQ(outputs.synth()->soundFont(), "/usr/share/sounds/sf2/default-GM.sf2");
  auto synth = FluidSynthSource::create(44100, ricercaSoundFont(FluidSynthSource::defaultSoundFonts()));
  ASSERT_NE(synth, nullptr);
  EXPECT_EQ(synth->soundFont(), "/usr/share/sounds/sf2/default-GM.sf2");
  // Without the default, the fallback.
  auto fallback =
      FluidSynthSource::create(44100, ricercaSoundFont({tempDir() + "/none.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}));
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->soundFont(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
}

// A stream clock that stands still, as a stalled stream's does.
struct StalledStream : MonotonicClock {
  uint32_t ms = 5000;
  uint32_t nowMs() override { return ms; }
  std::chrono::steady_clock::time_point inizioDi(uint32_t) override { return std::chrono::steady_clock::now(); }
};

// On an output the stream renders the performance keeps the stream's clock;
// on any other (a port, a recorder) the monotonic clock, so a stall of the
// sound server does not stop it. The reading goes on across each change.
TEST(OrologioEsecuzione, APortKeepsTheMonotonicClockAndTheStreamsOutputsTheStream) {
  StalledStream stream;
  OrologioEsecuzione clock(stream);
  RecorderMidiOutputs recorder(clock, {"Synth interno", "Porta ALSA"});
  UsciteOrologio outputs(clock, recorder, true);
  EXPECT_EQ(clock.nowMs(), 5000u);
  MidiOutputs::Handle port = -1, synth = -1;
  ASSERT_EQ(outputs.open(port, 1), MidiOutputs::kOk);
  uint32_t opened = clock.nowMs();
  EXPECT_GE(opened, 5000u);
  EXPECT_LT(opened, 6000u);  // no jump to the monotonic clock's own count
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(clock.nowMs() - opened, 30u) << "the port's clock stood still with the stream";
  auto at = clock.inizioDi(clock.nowMs() + 100);
  EXPECT_GT(at, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  outputs.close(port);
  uint32_t closed = clock.nowMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(clock.nowMs(), closed) << "back on the stream's clock, from where it was";
  ASSERT_EQ(outputs.open(synth, 0), MidiOutputs::kOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(clock.nowMs(), closed);
  outputs.close(synth);
  // Outputs that replace the machine's: none is the stream's.
  outputs.sostituisci(recorder, false);
  ASSERT_EQ(outputs.open(synth, 0), MidiOutputs::kOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(clock.nowMs() - closed, 30u);
  outputs.close(synth);
}

// The machine's own platform makes that choice, for every front end.
TEST(OrologioEsecuzione, TheMachinesPlatformTakesItsClockAndOutputsFromIt) {
  RealtimeAudioEngine::Options silent;
  silent.silent = true;
  RealPlatform machine(silent);
  Platform p = machine.platform();
  EXPECT_EQ(p.clock, &machine.clock());
  EXPECT_NE(dynamic_cast<OrologioEsecuzione*>(p.clock), nullptr);
  EXPECT_NE(dynamic_cast<UsciteOrologio*>(p.midi), nullptr);
  RecorderMidiOutputs recorder(*p.clock);
  EXPECT_EQ(machine.useMidi(recorder), p.midi);
  MidiOutputs::Handle h = -1;
  ASSERT_EQ(p.midi->open(h, 0), MidiOutputs::kOk);
  EXPECT_TRUE(dynamic_cast<OrologioEsecuzione&>(*p.clock).monotono());
  p.midi->close(h);
}

TEST(DevicesCommand, PrintsThePcSpeakerThenEveryMidiOutput) {
  std::string out;
  ASSERT_EQ(runCommand(std::string(FONIVAR_CLI) + " devices 2>&1", &out), 0);
  SystemMidiOutputs outputs(nullptr);
  std::string expected = "PC Speaker\n";
  for (unsigned i = 0; i < outputs.count(); ++i) expected += outputs.name(i) + "\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.rfind("PC Speaker\nSynth interno (FluidSynth)\n", 0), 0u);
}

}  // namespace
