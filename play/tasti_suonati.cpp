#include "play/tasti_suonati.h"

#include <cstring>

#include "song/midisong.h"

int16_t TastiSuonati::Accendi(uint8_t canale, uint8_t tasto, int semitoni) {
  canale &= 0x0F;
  int16_t inviato = MidiSong::TastoTrasposto(canale, tasto, semitoni);
  // A damaged file's data byte above 127 is no key: passed on, never noted.
  // Drums do not move, and a change of transposition leaves them sounding.
  if (tasto > 127 || canale == MidiSong::CanaleBatteria) return inviato;
  inviati_[canale][tasto] = inviato < 0 ? kTolto : static_cast<int8_t>(inviato);
  return inviato;
}

int16_t TastiSuonati::Spegni(uint8_t canale, uint8_t tasto, int semitoni) {
  canale &= 0x0F;
  if (tasto > 127) return MidiSong::TastoTrasposto(canale, tasto, semitoni);
  int8_t noto = inviati_[canale][tasto];
  inviati_[canale][tasto] = kNessuno;
  if (noto == kTolto) return -1;
  if (noto >= 0) return noto;
  return MidiSong::TastoTrasposto(canale, tasto, semitoni);
}

void TastiSuonati::Dimentica(uint8_t canale) { std::memset(inviati_[canale & 0x0F], kNessuno, sizeof inviati_[0]); }

void TastiSuonati::DimenticaTutti() { std::memset(inviati_, kNessuno, sizeof inviati_); }
