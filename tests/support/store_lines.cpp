/*
 * Reads a store from its start until LeggiNext returns false, formatting each event by its type.
 */
#include "support/store_lines.h"

#include <cstdio>

std::vector<std::string> storeLines(Memoria& m, size_t capacity) {
  std::vector<std::string> out;
  m.Rewind();
  int32_t tick;
  uint8_t tipo, status = 0, primo = 0, secondo = 0;
  // One buffer serves every read, since each text is copied into its line.
  std::vector<char> testo(capacity);
  char line[64];
  while (m.LeggiNext(tick, tipo, status, primo, secondo, testo.data(), capacity)) {
    if (tipo == 0) {
      std::snprintf(line, sizeof line, "%d %02x %02x %02x", tick, status, primo, secondo);
      out.push_back(line);
    } else if (tipo == 1) {
      out.push_back(std::to_string(tick) + " text " + testo.data());
    } else {
      // A cue's number arrives in status.
      out.push_back(std::to_string(tick) + " cue " + std::to_string(status));
    }
  }
  return out;
}
