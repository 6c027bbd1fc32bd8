/*
 * Picks the song class by output entry, builds it and gives it its output; the caller owns the
 * result, which is returned even when errore reports a failure.
 */
#include "play/player_factory.h"

#include "play/midisong_blaster.h"
#include "play/midisong_speaker.h"

std::unique_ptr<MidiSongWave> creaPlayer(int devicio, const char* path, int8_t& errore, Interfaccia* schermo,
                                         const Platform& macchina, ToneGenerator* tono) {
  std::unique_ptr<MidiSongWave> song;
  if (devicio == 0)
    song = std::make_unique<MidiSongSpeaker>(path, errore, schermo, macchina);
  else
    song = std::make_unique<MidiSongBlaster>(path, errore, schermo, macchina);
  song->ConsegnaOutput(devicio, tono);
  return song;
}
