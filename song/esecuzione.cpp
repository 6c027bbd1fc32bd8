// A performance's walk over the song, the same for both players: the
// starting point, the next event, the tempo step and due time, the jump back.
#include "song/midisong.h"

void MidiSong::Partenza(int16_t& indice) {
  TickTempi[0] = -1;
  Riavvolgi(indice);
}

void MidiSong::Riavvolgi(int16_t& indice) {
  if (Eventi) Eventi->Rewind();
  indice = 0;
}

bool MidiSong::Prossimo(int32_t& tick, uint8_t& tipo, uint8_t& status, uint8_t& primo, uint8_t& secondo, char* testo,
                        size_t capacita) {
  return Eventi && Eventi->LeggiNext(tick, tipo, status, primo, secondo, testo, capacita) != 0;
}

void MidiSong::PassoTempo(int16_t& indice, int32_t tick) {
  // Several changes may lie between two events: each one is shown in turn.
  while (indice < NumTempi && TickTempi[indice + 1] <= tick) {
    ++indice;
    if (Schermo) Schermo->SendTempoChange(Tempi[indice], indice);
  }
}

float MidiSong::Dovuto(int16_t& indice, int32_t tick) {
  PassoTempo(indice, tick);
  return TickToTempi(tick, indice);
}

uint32_t MidiSong::InMs(float secondi) {
  // In single precision, as the seconds are held.
  float ms = secondi * 1000.0f;
  if (!(ms > 0.0f)) return 0;
  if (ms >= 4294967295.0f) return 4294967295u;
  return static_cast<uint32_t>(ms);
}

int16_t MidiSong::ObiettivoIndietro(int16_t trascorsi, int secondi) {
  int16_t obiettivo = static_cast<int16_t>(trascorsi - secondi);
  return obiettivo < 0 ? 0 : obiettivo;
}
