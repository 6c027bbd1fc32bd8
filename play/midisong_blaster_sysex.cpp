// System-exclusive messages on the MIDI device, at their ticks.
#include "play/midisong_blaster.h"

// Sends the song's system-exclusive messages at their due times and closes the catch-up of a jump.
// esclusivo lets fineSalto end the catch-up once song time has not passed the message's due time,
// then waits in Attendi. Master volumes met during catch-up are only remembered, so fineSalto
// sends just the latest.
bool MidiSongBlaster::esclusivo() {
  const Esclusivo& e = Esclusivi[ProssimoEsclusivo];
  unsigned giro = Riavvolgimenti;
  float dovuto = Dovuto(IndiceTempo, e.tick);
  if (Saltando && trascorsi() <= InMs(dovuto)) fineSalto();
  if (Attendi(dovuto)) return true;
  if (giro != Riavvolgimenti) {  // a jump back rewound the walk meanwhile
    riavvolto_ = true;
    return false;
  }
  ++ProssimoEsclusivo;
  if (!Saltando) {
    if (Macchina.scadenze) Macchina.scadenze->invio(Inizio, UsReali(dovuto, PercentoTempo));
    Macchina.midi->longMsg(MidiOut, e.byte.data(), e.byte.size());
  } else if (EReset(e)) {
    volumeInSospeso_ = nullptr;  // the reset sets it anew
    if (Macchina.scadenze) Macchina.scadenze->invio(Inizio, UsReali(dovuto, PercentoTempo));
    Macchina.midi->longMsg(MidiOut, e.byte.data(), e.byte.size());
  } else if (EVolumeGenerale(e)) {
    volumeInSospeso_ = &e;
  }
  return false;
}

void MidiSongBlaster::fineSalto() {
  Saltando = 0;
  if (volumeInSospeso_) Macchina.midi->longMsg(MidiOut, volumeInSospeso_->byte.data(), volumeInSospeso_->byte.size());
  volumeInSospeso_ = nullptr;
  for (uint8_t c = 0; c < 16; ++c) {
    if (bendInSospeso_[c] < 0) continue;
    // The low seven bits go first: a kept bend of 8192 leaves as 0 and 64, the centre.
    invia(MidiOut, uint8_t(0xE0 + c), uint8_t(bendInSospeso_[c] & 0x7F), uint8_t(bendInSospeso_[c] >> 7));
    bendInSospeso_[c] = -1;
  }
  bendDaRendere_ = false;
}
