/*
 * Builds a script by drawing from the caller's generator, so the same seed gives the same script.
 */
#include "support/random_script.h"

std::string randomScript(std::mt19937& rng, uint32_t lengthMs, const ScriptShape& shape) {
  const char* commands[] = {"fw 10", "fw 30", "bw 10", "bw 30", "fw 60", "bw 60",
                            "mute",  "unmute", "solo", "allon", "alloff"};
  // alloff is last in the table, so a count of 10 leaves out that one alone.
  const unsigned kinds = shape.allOff ? 11 : 10;
  std::string s;
  for (int i = 0; i < shape.commands; ++i) {
    std::string c = commands[rng() % kinds];
    if (c == "mute" || c == "unmute" || c == "solo") c += " " + std::to_string(1 + rng() % unsigned(shape.channels));
    // Times are not sorted, and lengthMs must not be 0.
    s += std::to_string(200 + rng() % lengthMs) + " " + c + "; ";
  }
  if (rng() % 2) s += std::to_string(1000 + rng() % lengthMs) + " stop";
  return s;
}
