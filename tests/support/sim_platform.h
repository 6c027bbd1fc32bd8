#pragma once
// The simulated machine for player tests: clock and pump, one recorded MIDI
// device, the tone generator and the sample player.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/recorder_midi.h"
#include "platform/sim/sim_samples.h"
#include "platform/sim/sim_time.h"
#include "platform/sim/sim_tone.h"

struct SimPlatform {
  SimTime time;
  RecorderMidiOutputs midi;
  SimToneGenerator tone{time};
  SimSamplePlayer samples{time};

  explicit SimPlatform(std::vector<std::string> devices = {"Registratore MIDI"}) : midi(time, std::move(devices)) {}
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  // Every service, for a song to be built on.
  Platform platform() { return {&time, &time, &midi, &tone, &samples}; }

  // The MIDI log as "MS SS PP QQ" lines, and "MS sysex F0 ... F7" ones.
  std::vector<std::string> log() const {
    std::vector<std::string> out;
    char line[48];
    for (const auto& e : midi.log) {
      if (!e.sysex.empty()) {
        std::string l = std::to_string(e.ms) + " sysex";
        for (uint8_t b : e.sysex) {
          std::snprintf(line, sizeof line, " %02x", b);
          l += line;
        }
        out.push_back(l);
        continue;
      }
      std::snprintf(line, sizeof line, "%u %02x %02x %02x", e.ms, e.message & 0xFF, (e.message >> 8) & 0xFF,
                    (e.message >> 16) & 0xFF);
      out.push_back(line);
    }
    return out;
  }
};
