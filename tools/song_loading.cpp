#include "tools/song_loading.h"

#include "platform/arresto.h"
#include "platform/errore.h"
#include "play/player_factory.h"

std::unique_ptr<MidiSongWave> caricaCanzone(const char* path, int device, int8_t& errore, Interfaccia* schermo,
                                            const Platform& macchina, bool ask, bool& erroreLista) {
  std::unique_ptr<MidiSongWave> song = creaPlayer(device, path, errore, schermo, macchina, macchina.tone);
  if (arrestoRichiesto()) return song;
  if (errore == 0) {
    if (song->CaricaWave() != 0) erroreLista = true;
    return song;
  }
  if (!ask) return song;
  // A file that did not open has nothing to play; a damaged one is offered.
  if (song->Aperto == 0 || !ChiediSiNo("Vuoi provare a suonare lo stesso?", "Incontrato errore")) return nullptr;
  if (song->CaricaWave() != 0) erroreLista = true;
  return song;
}

uint8_t suonaCanzone(MidiSongWave& song, int device, ToneGenerator* tono) {
  song.ConsegnaOutput(device, tono);
  // A device that does not open has shown why; there is nothing to perform.
  uint8_t r = song.Reset() == 0 ? song.Suona() : 1;
  if (r == 1) ErroreMsg("Errore mentre stavo suonando");
  song.Smetti();
  song.StopSound();
  return r;
}

void applicaOpzioni(MidiSongWave& song, const Opzioni& o) {
  song.CambiaTempo(o.tempo);
  song.Trasponi(o.transpose);
  song.Ripeti = o.loop ? 1 : 0;
}
