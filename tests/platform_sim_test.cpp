// The simulated clock and pump, the MIDI recorder, and the simulated tone
// generator and sample player.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/recorder_midi.h"
#include "platform/sim/sim_samples.h"
#include "platform/sim/sim_time.h"
#include "platform/sim/sim_tone.h"

namespace {

TEST(SimTime, EachPumpAdvancesTenMicrosecondsAndTheClockReadsWholeMilliseconds) {
  SimTime t;
  for (int i = 0; i < 99; ++i) t.pumpOne();
  EXPECT_EQ(t.nowUs(), 990u);
  EXPECT_EQ(t.nowMs(), 0u);
  t.pumpOne();
  EXPECT_EQ(t.nowMs(), 1u);
  EXPECT_EQ(t.pumps(), 100u);
}

TEST(SimTime, ScriptedActionsRunInTheFirstPumpAtTheirTimeInInsertionOrder) {
  SimTime t;
  std::vector<std::string> log;
  t.at(2, [&] { log.push_back("b@" + std::to_string(t.nowUs())); });
  t.at(1, [&] { log.push_back("a@" + std::to_string(t.nowUs())); });
  t.at(2, [&] { log.push_back("c@" + std::to_string(t.nowUs())); });
  // An action may schedule another that is already due: it runs in the same pump.
  t.at(3, [&] { t.at(3, [&] { log.push_back("d@" + std::to_string(t.nowUs())); }); });
  while (t.nowUs() < 3000) t.pumpOne();
  EXPECT_EQ(log, (std::vector<std::string>{"a@1000", "b@2000", "c@2000", "d@3000"}));
  EXPECT_FALSE(t.pendingActions());
}

TEST(SimTime, AdvanceMsMovesTimeWithoutRunningActionsUntilTheNextPump) {
  SimTime t;
  int runs = 0;
  t.at(5, [&] { ++runs; });
  t.advanceMs(7);
  EXPECT_EQ(t.nowMs(), 7u);
  EXPECT_EQ(runs, 0);
  t.pumpOne();
  EXPECT_EQ(runs, 1);
}

// A deadline told takes the next pump to the millisecond it falls in, where
// the steps of 10 µs would first have reached it, and never past a scripted
// action; one in the millisecond now or before it leaves the one step. It
// holds for that pump only.
TEST(SimTime, ADeadlineTakesTheNextPumpToItsMillisecond) {
  struct Case {
    const char* what;
    uint64_t startUs;
    uint32_t origineMs;
    double dopoUs;
    int64_t actionMs;  // -1: none
    uint64_t afterUs;
  } cases[] = {
      {"to the start of the deadline's millisecond", 0, 0, 5000500.0, -1, 5000000},
      {"a deadline on a whole millisecond", 3000, 0, 8000.0, -1, 8000},
      {"counted from its origin", 3000, 2, 4999.9, -1, 6000},
      {"off the grid: the first step in it", 3007, 0, 8000.0, -1, 8007},
      {"in this millisecond: one step", 3000, 0, 3999.0, -1, 3010},
      {"past: one step", 3000, 0, 1500.0, -1, 3010},
      {"an action first: to the action", 3000, 0, 9000.0, 5, 5000},
      {"an action off the grid: the step after it", 3007, 0, 9000.0, 5, 5007},
      {"an action due already: one step", 3000, 0, 9000.0, 2, 3010},
      {"an action after the deadline: the deadline", 3000, 0, 9000.0, 12, 9000},
  };
  for (const Case& c : cases) {
    SimTime t;
    t.setNowUs(c.startUs);
    uint64_t ranAt = 0;
    if (c.actionMs >= 0) t.at(uint32_t(c.actionMs), [&] { ranAt = t.nowUs(); });
    t.attesa(c.origineMs, c.dopoUs);
    t.pumpOne();
    EXPECT_EQ(t.nowUs(), c.afterUs) << c.what;
    EXPECT_EQ(t.pumps(), 1u) << c.what;
    if (c.actionMs >= 0 && uint64_t(c.actionMs) * 1000 <= c.afterUs) {
      EXPECT_EQ(ranAt, c.afterUs) << c.what;
    }
    t.pumpOne();
    EXPECT_EQ(t.nowUs(), c.afterUs + SimTime::kStepUs) << c.what << ": the deadline was for one pump";
  }
}

// The origin is a reading of the 32-bit clock: across its wrap a deadline
// still lies where the player's own elapsed time puts it.
TEST(SimTime, ADeadlineAcrossTheClocksWrap) {
  SimTime t;
  const uint64_t wrapUs = (uint64_t(1) << 32) * 1000;
  t.setNowUs(wrapUs + 2000);  // the clock reads 2 ms
  t.attesa(0xFFFFFFFFu, 10000.0);  // 10 ms after the millisecond before the wrap
  t.pumpOne();
  EXPECT_EQ(t.nowUs(), wrapUs + 9000);
  EXPECT_EQ(t.nowMs(), 9u);
}

TEST(SimTime, ClockWrapsAt32Bits) {
  SimTime t;
  t.setNowUs((uint64_t(1) << 32) * 1000 - 2000);  // 2 ms before the wrap
  uint32_t before = t.nowMs();
  EXPECT_EQ(before, 0xFFFFFFFEu);
  t.advanceMs(5);
  EXPECT_EQ(t.nowMs(), 3u);
  EXPECT_EQ(t.nowMs() - before, 5u);
}

TEST(RecorderMidiOutputs, OpenReturnsTheCodesOfTheDeviceState) {
  SimTime t;
  RecorderMidiOutputs midi(t, {"uno", "due"});
  ASSERT_EQ(midi.count(), 2u);
  EXPECT_EQ(midi.name(1), "due");
  EXPECT_EQ(midi.name(2), "");
  MidiOutputs::Handle h = -1, h2 = -1;
  EXPECT_EQ(midi.open(h, 2), unsigned(MidiOutputs::kBadDeviceId));
  EXPECT_EQ(midi.open(h, 0), unsigned(MidiOutputs::kOk));
  EXPECT_EQ(midi.open(h2, 0), unsigned(MidiOutputs::kAllocated));
  midi.failOpen(1, MidiOutputs::kNoDevice);
  EXPECT_EQ(midi.open(h2, 1), unsigned(MidiOutputs::kNoDevice));
  EXPECT_FALSE(midi.isOpen(1));
  midi.failOpen(1, MidiOutputs::kOk);
  EXPECT_EQ(midi.open(h2, 1), unsigned(MidiOutputs::kOk));
  midi.close(h);
  EXPECT_EQ(midi.open(h, 0), unsigned(MidiOutputs::kOk));
  EXPECT_EQ(midi.opens, 3);
  EXPECT_EQ(midi.closes, 1);
}

TEST(RecorderMidiOutputs, LogsMessagesWithTheClockTimeOnlyWhileOpen) {
  SimTime t;
  RecorderMidiOutputs midi(t);
  MidiOutputs::Handle h = -1;
  midi.shortMsg(0, 0x403C90);  // not open yet
  ASSERT_EQ(midi.open(h, 0), unsigned(MidiOutputs::kOk));
  t.advanceMs(12);
  midi.shortMsg(h, 0x403C90);
  midi.shortMsg(7, 0x403C90);  // no such handle
  t.advanceMs(3);
  midi.shortMsg(h, 0x003C80);
  midi.close(h);
  midi.shortMsg(h, 0x003C80);
  ASSERT_EQ(midi.log.size(), 2u);
  EXPECT_EQ(midi.log[0].ms, 12u);
  EXPECT_EQ(midi.log[0].message, 0x403C90u);
  EXPECT_EQ(midi.log[1].ms, 15u);
  EXPECT_EQ(midi.log[1].device, 0u);
}

TEST(SimToneGenerator, RecordsEachToneAndAdvancesTheClockByItsLength) {
  struct Row {
    int length, frequency;
    int expectLength, expectFrequency;
  } rows[] = {{14, 440, 14, 440}, {0, 0, 1, 1}, {-5, -3, 1, 1}, {100, 25088, 100, 25088}};
  SimTime t;
  SimToneGenerator tone(t);
  uint32_t start = 0;
  for (const Row& r : rows) {
    tone.setLength(r.length);
    tone.setFrequency(r.frequency);
    tone.setAction(1);
    ASSERT_FALSE(tone.tones.empty());
    EXPECT_EQ(tone.tones.back().startMs, start);
    EXPECT_EQ(tone.tones.back().length, r.expectLength);
    EXPECT_EQ(tone.tones.back().frequency, r.expectFrequency);
    start += uint32_t(r.expectLength);
    EXPECT_EQ(t.nowMs(), start);
  }
  tone.setAction(0);
  tone.setAction(2);
  EXPECT_EQ(tone.tones.size(), 4u);
  EXPECT_EQ(t.nowMs(), start);
}

TEST(SimSamplePlayer, RecordsPreparesPlaysAndStopsWithTheirTimes) {
  SimTime t;
  SimSamplePlayer player(t);
  const uint8_t image[4] = {1, 2, 3, 4};
  std::shared_ptr<const PreparedSample> a = player.prepare(image, 4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(player.prepare(nullptr, 0), nullptr);
  EXPECT_TRUE(player.play(a, false));
  t.advanceMs(30);
  player.stop();
  EXPECT_FALSE(player.play(nullptr, true));
  // A sample prepared by another kind of player is not started.
  EXPECT_FALSE(player.play(std::make_shared<PreparedSample>(), false));
  EXPECT_EQ(player.prepared, (std::vector<const uint8_t*>{image, nullptr}));
  ASSERT_EQ(player.calls.size(), 4u);
  EXPECT_EQ(player.calls[0].sample, a.get());
  EXPECT_EQ(player.calls[0].image, image);
  EXPECT_EQ(player.calls[0].size, 4u);
  EXPECT_FALSE(player.calls[0].wait);
  EXPECT_TRUE(player.calls[1].stop);
  EXPECT_EQ(player.calls[1].ms, 30u);
  EXPECT_TRUE(player.calls[2].wait);
  EXPECT_EQ(player.calls[3].image, nullptr);
}

}  // namespace
