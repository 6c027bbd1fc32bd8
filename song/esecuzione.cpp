// A performance's walk over the song, the same for both players: the
// starting point, the next event, the tempo step and due time, the jump back,
// the tempo and the transposition it is performed at.
#include <algorithm>

#include "song/midisong.h"

void MidiSong::Partenza(int32_t& indice) {
  // Entry 0 counts from tick 0, as when loading: the first events are due
  // at once and every later time is the one computed then.
  TickTempi[0] = 0;
  Riavvolgi(indice);
}

void MidiSong::Riavvolgi(int32_t& indice) {
  if (Eventi) Eventi->Rewind();
  indice = 0;
}

bool MidiSong::Prossimo(int32_t& tick, uint8_t& tipo, uint8_t& status, uint8_t& primo, uint8_t& secondo, char* testo,
                        size_t capacita) {
  return Eventi && Eventi->LeggiNext(tick, tipo, status, primo, secondo, testo, capacita) != 0;
}

void MidiSong::PassoTempo(int32_t& indice, int32_t tick) {
  // Several changes may lie between two events: each one is shown in turn.
  while (indice < NumTempi && TickTempi[indice + 1] <= tick) {
    ++indice;
    if (Schermo) Schermo->SendTempoChange(Tempi[indice], indice);
  }
}

float MidiSong::Dovuto(int32_t& indice, int32_t tick) {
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

uint32_t MidiSong::MsCanzone(uint32_t reali, int percento) {
  if (percento == 100) return reali;
  return static_cast<uint32_t>(uint64_t(reali) * uint64_t(std::max(percento, 0)) / 100u);
}

uint32_t MidiSong::MsReali(uint32_t canzone, int percento) {
  if (percento == 100) return canzone;
  if (percento <= 0) return 4294967295u;
  uint64_t reali = (uint64_t(canzone) * 100u + uint64_t(percento) - 1u) / uint64_t(percento);
  return reali > 4294967295u ? 4294967295u : static_cast<uint32_t>(reali);
}

double MidiSong::UsReali(float secondi, int percento) {
  if (!(secondi > 0.0f)) return 0.0;
  if (percento <= 0) return 4294967295e3;
  return double(secondi) * 1e8 / double(percento);
}

double MidiSong::UsAttesa(float secondi, int percento) {
  return std::max(UsReali(secondi, percento), double(MsReali(InMs(secondi), percento)) * 1000.0);
}

uint32_t MidiSong::MsSalto(int secondi, int percento) {
  uint32_t ms = MsReali(static_cast<uint32_t>(secondi < 0 ? -int64_t(secondi) : secondi) * 1000u, percento);
  return secondi < 0 ? 0u - ms : ms;
}

int16_t MidiSong::TastoTrasposto(uint8_t canale, uint8_t tasto, int semitoni) {
  if (semitoni == 0 || (canale & 0x0F) == CanaleBatteria) return tasto;
  int spostato = int(tasto) + semitoni;
  return spostato < 0 || spostato > 127 ? -1 : static_cast<int16_t>(spostato);
}

void MidiSong::Sospendi(const std::function<void()>& fermo) { fermo(); }

void MidiSong::CambiaTempo(int percento) {
  PercentoTempo = static_cast<int16_t>(std::clamp(percento, TempoMinimo, TempoMassimo));
}

void MidiSong::Trasponi(int semitoni) {
  Semitoni = static_cast<int8_t>(std::clamp(semitoni, -TrasposizioneMassima, TrasposizioneMassima));
}
