// Tempo map: ticks to seconds, the song's duration and its size in zones.
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "song/midisong.h"

double MidiSong::segmento(int32_t n) const {
  // A division of 0 gives no time at all rather than a division by zero.
  if (Divisione == 0) return 0.0;
  return (static_cast<double>(TickTempi[n]) - TickTempi[n - 1]) * Tempi[n - 1] /
         (static_cast<double>(Divisione) * 1000000.0);
}

void MidiSong::ordinaTempi() {
  if (std::is_sorted(TickTempi.begin() + 1, TickTempi.begin() + NumTempi + 1)) return;
  // Built aside first: a table that cannot be copied stays as it was read.
  const size_t n = size_t(NumTempi);
  std::vector<int32_t> ordine(n), tempi(n + 1), ticks(n + 1);
  std::iota(ordine.begin(), ordine.end(), 1);
  std::stable_sort(ordine.begin(), ordine.end(), [this](int32_t a, int32_t b) { return TickTempi[a] < TickTempi[b]; });
  tempi[0] = Tempi[0];
  ticks[0] = TickTempi[0];
  for (size_t i = 0; i < ordine.size(); ++i) {
    tempi[i + 1] = Tempi[ordine[i]];
    ticks[i + 1] = TickTempi[ordine[i]];
  }
  Tempi.swap(tempi);
  TickTempi.swap(ticks);
  secondiUltimo_ = SecondiTempi[0];
  for (int32_t n = 1; n <= NumTempi; ++n) {
    secondiUltimo_ += segmento(n);
    SecondiTempi[n] = static_cast<float>(secondiUltimo_);
  }
}

float MidiSong::TickToTempi(int32_t tick, int indice) const {
  if (Divisione > 0) {
    float segmento = static_cast<float>((static_cast<double>(tick) - TickTempi[indice]) * Tempi[indice] /
                                        (static_cast<double>(Divisione) * 1000000.0));
    return segmento + SecondiTempi[indice];
  }
  int fps = -static_cast<int8_t>(static_cast<uint16_t>(Divisione) >> 8);
  int tpf = Divisione & 0xFF;
  // An SMPTE division of 0 frames or 0 ticks per frame gives no time at all.
  if (fps * tpf == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(tick) / (fps * tpf));
}

const char* MidiSong::LeggiDurata() {
  float s = TickToTempi(TickMassimo, NumTempi);
  long long minuti = static_cast<long long>(s / 60);
  long long secondi = static_cast<long long>(s - minuti * 60);
  if (secondi == 60) {
    secondi = 0;
    ++minuti;
  }
  std::snprintf(Durata, sizeof Durata, "%02lld:%02lld", minuti, secondi);
  return Durata;
}

int MidiSong::LeggiAllocate() const { return Eventi ? Eventi->Allocate : 0; }
