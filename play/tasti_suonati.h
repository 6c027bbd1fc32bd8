#pragma once
// The keys at which the notes sounding on a MIDI device were sent, by
// channel and key of the song: a note-off goes to the key its note-on went
// to, and a change of transposition can end the notes at the old pitch.
#include <cstdint>

class TastiSuonati {
 public:
  TastiSuonati() { DimenticaTutti(); }

  // The key to send for a note-on of tasto on canale at semitoni, noted as
  // sounding (but on channel 10, which no transposition moves); -1 when it
  // lies off the keyboard (the note is dropped, and so will be its
  // note-off).
  int16_t Accendi(uint8_t canale, uint8_t tasto, int semitoni);
  // The key to send for a note-off of tasto on canale: where its note-on
  // went; without one, tasto moved by semitoni. -1 when nothing is to be
  // sent: its note-on was dropped or ended by SpegniTutti, or the key lies
  // off the keyboard.
  int16_t Spegni(uint8_t canale, uint8_t tasto, int semitoni);
  // Calls spegni(canale, key) for every note sounding, in channel and key
  // order; their own note-offs will be dropped.
  template <class F>
  void SpegniTutti(F spegni) {
    for (uint8_t c = 0; c < 16; ++c)
      for (uint8_t k = 0; k < 128; ++k)
        if (inviati_[c][k] >= 0) {
          spegni(c, static_cast<uint8_t>(inviati_[c][k]));
          inviati_[c][k] = kTolto;
        }
  }
  // Forgets the notes of canale, or of every channel: the device was told
  // otherwise that they ended.
  void Dimentica(uint8_t canale);
  void DimenticaTutti();

 private:
  static constexpr int8_t kNessuno = -1;  // no note-on noted
  static constexpr int8_t kTolto = -2;    // dropped or ended: its note-off is not sent
  int8_t inviati_[16][128];
};
