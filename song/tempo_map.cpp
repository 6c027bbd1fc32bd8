// Tempo map: ticks to seconds, the song's duration and its size in zones.
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "song/midisong.h"

float MidiSong::secondiDopo(int n) const {
  // A division of 0 gives no time at all rather than a division by zero.
  if (Divisione == 0) return SecondiTempi[n - 1];
  double segmento = (static_cast<double>(TickTempi[n]) - TickTempi[n - 1]) * Tempi[n - 1] /
                    (static_cast<double>(Divisione) * 1000000.0);
  return static_cast<float>(SecondiTempi[n - 1] + segmento);
}

void MidiSong::ordinaTempi() {
  if (std::is_sorted(TickTempi + 1, TickTempi + NumTempi + 1)) return;
  int n = NumTempi;
  int ordine[MaxTempi];
  std::iota(ordine, ordine + n, 1);
  std::stable_sort(ordine, ordine + n, [this](int a, int b) { return TickTempi[a] < TickTempi[b]; });
  int32_t tempi[MaxTempi], ticks[MaxTempi];
  for (int i = 0; i < n; ++i) {
    tempi[i] = Tempi[ordine[i]];
    ticks[i] = TickTempi[ordine[i]];
  }
  for (int i = 0; i < n; ++i) {
    Tempi[i + 1] = tempi[i];
    TickTempi[i + 1] = ticks[i];
    SecondiTempi[i + 1] = secondiDopo(i + 1);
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
