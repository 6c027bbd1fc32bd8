#pragma once
// A song whose tempo changes every 240 ticks (or every tempoEvery) while one
// short note sounds every 480 (on at 480*j + 120, off 60 ticks later, keys 60
// to 83 in turn), so that two tempo changes (or more) fall between a note-off
// and the next note-on.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/test_files.h"

struct DenseTempoSong {
  static constexpr int kDivision = 480;

  struct Nota {
    uint32_t tick;
    uint8_t key;
    double ms;  // time on the tempo map
  };

  explicit DenseTempoSong(int notes, uint32_t tempoEvery = 240);

  // Milliseconds of tick on the tempo map, computed from the tempo list.
  double mapMs(uint32_t tick) const;
  // True when no note starts within margin ms of ms.
  bool clearOfNotes(double ms, double margin) const;
  // The first moment from `from` on, in steps of 10 ms, such that neither it
  // nor the song time that a jump made then lands on (landing(moment)) lies
  // within 30 ms of a note: a seek test at that moment has no close calls.
  uint32_t quietMoment(uint32_t from, const std::function<double(uint32_t)>& landing) const;
  // Where a seek button's jump of secondi made at song time t (ms) lands: t
  // plus them forward; back, whole seconds less them.
  static double salto(uint32_t t, bool forward, int secondi) {
    return forward ? t + secondi * 1000.0 : (t / 1000 - uint32_t(secondi)) * 1000.0;
  }
  // The notes that start after song time ms.
  std::vector<Nota> notesAfter(double ms) const;
  // The tempo reports of a whole performance as the recording bridge writes
  // them ("tempo US INDEX"): the start, then every change up to the last
  // note-off, each once and in order.
  std::vector<std::string> temposShown() const;
  // The tempo reports among a bridge's calls.
  static std::vector<std::string> tempoCalls(const std::vector<std::string>& calls);

  uint32_t tempoEvery;
  Bytes file;                  // format 1: the tempo track, then the notes on channel 0
  std::vector<int32_t> tempi;  // tempo k is in force from tick tempoEvery*k
  std::vector<Nota> notes;
};
