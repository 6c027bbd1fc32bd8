/*
 * Replays the messages while tracking notes by channel and key, then lists those left.
 */
#include "support/stuck_notes.h"

#include <algorithm>
#include <map>

std::vector<std::string> stuckNotes(const std::vector<uint32_t>& messages) {
  std::map<std::pair<int, int>, int> sounding;
  bool pedalUp[16];
  std::fill(pedalUp, pedalUp + 16, true);
  for (uint32_t m : messages) {
    // Status is the low byte: 0x403C90 is a note on, channel 0, key 60, velocity 64.
    int s = int(m & 0xFF), k = int((m >> 8) & 0xFF), v = int((m >> 16) & 0xFF), ch = s & 0x0F;
    if ((s & 0xF0) == 0x90 && v != 0) sounding[{ch, k}]++;
    // One note off ends the key however many note ons came before.
    if ((s & 0xF0) == 0x80 || ((s & 0xF0) == 0x90 && v == 0)) sounding.erase({ch, k});
    if ((s & 0xF0) == 0xB0 && k == 64) pedalUp[ch] = v < 64;
    if ((s & 0xF0) == 0xB0 && k == 123 && pedalUp[ch])
      for (auto it = sounding.begin(); it != sounding.end();) it = it->first.first == ch ? sounding.erase(it) : ++it;
  }
  std::vector<std::string> out;
  for (const auto& s : sounding)
    out.push_back("note " + std::to_string(s.first.second) + " on channel " + std::to_string(s.first.first));
  return out;
}
