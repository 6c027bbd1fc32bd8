#pragma once
// Random scripts of the commands a user gives during a performance, in the
// form of fonivar-cli's --script.
#include <cstdint>
#include <random>
#include <string>

struct ScriptShape {
  int commands = 10;
  int channels = 4;     // mute, unmute and solo take channels 1 to this
  bool allOff = false;  // alloff among the commands
};

// Commands at random times from 200 ms to lengthMs + 200 ms: seeks of 10, 30
// and 60 s each way, mutes, unmutes, solos and All ON (and All OFF), then a
// stop half the time.
std::string randomScript(std::mt19937& rng, uint32_t lengthMs, const ScriptShape& shape = {});
