#include "play/player_factory.h"

#include "play/midisong_blaster.h"
#include "play/midisong_speaker.h"

std::unique_ptr<MidiSongWave> creaPlayer(int devicio, const char* path, int8_t& errore, Interfaccia* schermo,
                                         const Platform& macchina) {
  if (devicio == 0) return std::make_unique<MidiSongSpeaker>(path, errore, schermo, macchina);
  return std::make_unique<MidiSongBlaster>(path, errore, schermo, macchina);
}

void consegnaOutput(MidiSongWave& song, int devicio, ToneGenerator* tono) {
  if (auto* speaker = dynamic_cast<MidiSongSpeaker*>(&song)) speaker->ControlloSoundz = tono;
  if (auto* blaster = dynamic_cast<MidiSongBlaster*>(&song)) blaster->DevicioScelto = static_cast<int8_t>(devicio);
}
