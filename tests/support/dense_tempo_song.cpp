/*
 * Builds a MIDI file in memory, a dense tempo track beside a sparse note track, and keeps the same
 * tempi and notes as plain lists from which tests work out expected times. The constructor fills
 * tempi before the notes, because each note's ms comes from mapMs, which reads them.
 */
#include "support/dense_tempo_song.h"

#include <cmath>

DenseTempoSong::DenseTempoSong(int notes, uint32_t every) : tempoEvery(every) {
  uint32_t end = 480u * uint32_t(notes);
  uint32_t seed = 7;
  std::vector<Timed> tempoTrack;
  for (uint32_t tick = 0; tick <= end; tick += tempoEvery) {
    // 300000 to 900000 us per quarter note, never twice the same in a row.
    int32_t t;
    // A draw equal to the tempo before it is thrown away, so every entry is a real change; from
    // the fixed seed the first draw is 850000.
    do {
      seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
      t = 300000 + int32_t((seed >> 8) % 13) * 50000;
    } while (!tempi.empty() && t == tempi.back());
    tempi.push_back(t);
    tempoTrack.push_back({tick, {0xFF, 0x51, 0x03, uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)}});
  }
  std::vector<Timed> noteTrack;
  for (int j = 0; j < notes; ++j) {
    uint32_t on = 480u * uint32_t(j) + 120;
    uint8_t key = uint8_t(60 + j % 24);
    noteTrack.push_back({on, {0x90, key, 100}});
    noteTrack.push_back({on + 60, {0x80, key, 0}});
    this->notes.push_back({on, key, mapMs(on)});
  }
  Bytes a = timedTrack(tempoTrack), b = timedTrack(noteTrack);
  file = cat({header(1, 2, kDivision), track(a), track(b)});
}

// Adds up the whole stretches before tick, then part of the one it falls in: with a change every
// 240, tick 600 takes 240 ticks at tempi[0], 240 at tempi[1] and 120 at tempi[2].
double DenseTempoSong::mapMs(uint32_t tick) const {
  double ms = 0;
  size_t k = 0;
  for (; k + 1 < tempi.size() && (k + 1) * tempoEvery <= tick; ++k) ms += tempoEvery * tempi[k] / (kDivision * 1000.0);
  return ms + (tick - k * tempoEvery) * tempi[k] / (kDivision * 1000.0);
}

bool DenseTempoSong::clearOfNotes(double ms, double margin) const {
  for (const Nota& n : notes)
    if (std::fabs(n.ms - ms) < margin) return false;
  return true;
}

uint32_t DenseTempoSong::quietMoment(uint32_t from, const std::function<double(uint32_t)>& landing) const {
  uint32_t t = from;
  while (!clearOfNotes(t, 30) || !clearOfNotes(landing(t), 30)) t += 10;
  return t;
}

std::vector<DenseTempoSong::Nota> DenseTempoSong::notesAfter(double ms) const {
  std::vector<Nota> rest;
  for (const Nota& n : notes)
    if (n.ms > ms) rest.push_back(n);
  return rest;
}

// Index 0 is MIDI's default tempo, in force before the file's own, so tempi[k] is reported as k +
// 1. Needs at least one note.
std::vector<std::string> DenseTempoSong::temposShown() const {
  std::vector<std::string> shown = {"tempo 500000 0"};
  for (size_t k = 0; k * tempoEvery <= notes.back().tick + 60; ++k)
    shown.push_back("tempo " + std::to_string(tempi[k]) + " " + std::to_string(k + 1));
  return shown;
}

std::vector<std::string> DenseTempoSong::tempoCalls(const std::vector<std::string>& calls) {
  std::vector<std::string> shown;
  for (const std::string& c : calls)
    if (c.rfind("tempo ", 0) == 0) shown.push_back(c);
  return shown;
}
