#include "tools/song_loading.h"

#include "platform/errore.h"
#include "play/midisong_blaster.h"
#include "play/midisong_speaker.h"

std::unique_ptr<MidiSongWave> caricaCanzone(const char* path, int device, int8_t& errore, Interfaccia* schermo,
                                            bool ask) {
  std::unique_ptr<MidiSongWave> song;
  if (device == 0)
    song = std::make_unique<MidiSongSpeaker>(path, errore, schermo);
  else
    song = std::make_unique<MidiSongBlaster>(path, errore, schermo);
  if (errore != 0 && ask && ChiediSiNo("Vuoi provare a suonare lo stesso?", "Incontrato errore")) errore = 0;
  if (errore == 0) song->CaricaWave();
  return song;
}

uint8_t suonaCanzone(MidiSongWave& song, int device, ToneGenerator* tono) {
  if (auto* speaker = dynamic_cast<MidiSongSpeaker*>(&song)) speaker->ControlloSoundz = tono;
  if (auto* blaster = dynamic_cast<MidiSongBlaster*>(&song)) blaster->DevicioScelto = static_cast<int8_t>(device);
  song.Reset();
  uint8_t r = song.Suona();
  if (r == 1) ErroreMsg("Errore mentre stavo suonando");
  song.Smetti();
  song.StopSound();
  return r;
}
