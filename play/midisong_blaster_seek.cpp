// Seeking, muting and resetting the MIDI device.
#include "play/midisong_blaster.h"

// Moves a running performance by shifting Inizio, the clock reading at which song time is 0, and
// raising Saltando so that the events passed over are caught up. Forward goes on from where the
// walk stands, while a jump back rewinds the walk with riavvolgi, restarts the clock and goes
// forward from there. Muting and resetting send their messages straight to the device.
void MidiSongBlaster::Forward(int secondi) {
  if (!Suonando) return;
  azzera();
  if (secondi != 0) {
    Saltando = 1;
    Inizio = Inizio - MsSalto(secondi, PercentoTempo);
  }
  if (Schermo) Schermo->AggiornaSecondi();
}

void MidiSongBlaster::azzera() {
  StopSound();
  for (uint8_t c = 0; c < 16; ++c) {
    silenzia(c);
    if (Schermo) Schermo->SendNoteOff(c, 0, 0);
  }
  tasti_.DimenticaTutti();
  for (uint8_t c = 0; c < 16; ++c) invia(MidiOut, uint8_t(0xE0 + c), 0, 64);
  if (Schermo) {
    Schermo->SendTesto("");
    Schermo->SendTesto("");
  }
}

void MidiSongBlaster::riavvolgi() {
  Riavvolgi(IndiceTempo);
  ProssimoEsclusivo = 0;
  volumeInSospeso_ = nullptr;
  for (int16_t& b : bendInSospeso_) b = -1;
  bendDaRendere_ = false;
  // esclusivo compares this count before and after its wait to learn that the walk was rewound
  // under it.
  ++Riavvolgimenti;
}

void MidiSongBlaster::Backward(int secondi) {
  if (!Suonando) return;
  // Read before Inizio is set to now, after which the elapsed time would be 0.
  int16_t trascorsi = LeggiSecondi();
  riavvolgi();
  Inizio = adesso();
  Forward(ObiettivoIndietro(trascorsi, secondi));
  Riposiziona = 1;
}

void MidiSongBlaster::VaiA(uint32_t ms) {
  if (!Suonando) return;
  riavvolgi();
  azzera();
  saltaA(ms);
  if (Schermo) Schermo->AggiornaSecondi();
  Riposiziona = 1;
}

void MidiSongBlaster::saltaA(uint32_t ms) {
  Inizio = adesso();
  if (ms == 0) return;
  Saltando = 1;
  bendDaRendere_ = true;
  Inizio = Inizio - MsReali(ms, PercentoTempo);
}

uint32_t MidiSongBlaster::LeggiMs() { return Suonando ? trascorsi() : 0; }

void MidiSongBlaster::ToggleChan(uint8_t canale, uint8_t valore) {
  canale &= 0x0F;
  Canali[canale] = valore;
  if (Schermo) Schermo->SendNoteOff(canale, 0, 0);
  if (valore == 0 && MidiAperto) {
    silenzia(canale);
    tasti_.Dimentica(canale);
  }
}

uint8_t MidiSongBlaster::Reset() {
  MidiOutputs::Handle handle = -1;
  if (!MacchinaPronta() || !apri(handle)) return 1;
  passiReset(handle);
  Macchina.midi->close(handle);
  return 0;
}

// The status byte carries the channel, 0xB0 + 9 being channel 9; six messages over sixteen
// channels make 96.
void MidiSongBlaster::passiReset(MidiOutputs::Handle handle) {
  static const uint8_t passi[6][3] = {
      {0xB0, 123, 0}, {0xB0, 7, 110}, {0xB0, 1, 0}, {0xB0, 11, 127}, {0xB0, 10, 65}, {0xE0, 0, 64},
  };
  for (const auto& p : passi)
    for (uint8_t c = 0; c < 16; ++c) invia(handle, uint8_t(p[0] + c), p[1], p[2]);
}
