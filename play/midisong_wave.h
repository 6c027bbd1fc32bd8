#pragma once
// The level between the song and the players: WAV samples listed in a .suo
// file beside the song, cued at ticks of the song and held in memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sample_player.h"
#include "song/midisong.h"

class MidiSongWave : public MidiSong {
 public:
  static constexpr int MaxWav = 19;

  // Loads path as MidiSong does, for a player on the services of macchina;
  // richiesti names (as Platform::Servizio flags) those it cannot do without.
  // The sample player is never required.
  MidiSongWave(const char* path, int8_t& errore, Interfaccia* schermo, const Platform& macchina, uint8_t richiesti = 0);
  ~MidiSongWave() override;

  // True when the platform has every service the player requires; else
  // shows "Errore, piattaforma incompleta" and false. A performance or a
  // reset starts only after it: the player reaches its services from there.
  bool MacchinaPronta() const;

  // Reads the list beside the song, places one cue per entry in the store,
  // loads every sample and has the sample player prepare it. 0 when there is
  // no list or every sample loaded; 1 when an error was reported.
  uint8_t CaricaWave();
  // Starts sample n (from 1) as prepared; with wait, returns when it has
  // finished. 1 when n is not a loaded sample.
  uint8_t SuonaWave(int n, int attendi);
  // Starts the cue's sample n as SuonaWave(n, 0) does, telling the platform
  // first that it is meant for dopoUs after the clock read origine.
  void SuonaCue(int n, uint32_t origine, double dopoUs);
  void StopSound();
  // Takes the output of the performances to come, as the Play command hands
  // it over before each: a MIDI device player entry devicio of the output
  // list, a speaker player the tone generator tono.
  virtual void ConsegnaOutput(int devicio, ToneGenerator* tono) = 0;
  // Moves a running performance to song time ms, ahead or back: the sound
  // ends as in a seek, and the song is walked again from its start, caught
  // up to ms as after a jump back. Nothing without a performance.
  virtual void VaiA(uint32_t ms) = 0;
  // Song milliseconds elapsed in the running performance; 0 without one.
  virtual uint32_t LeggiMs() = 0;
  // Where the next performance starts, in song milliseconds: what lies
  // before it is caught up as after a jump. Suona takes it and leaves 0;
  // a repetition starts from the beginning.
  uint32_t PartenzaMs = 0;
  // The full path of sample n, or "Errore" when n is not a loaded sample.
  const char* LeggiNomeWav(int n);

  int8_t NumeroWav = 0;
  std::vector<uint8_t> DatiWav[MaxWav + 1];  // slot 0 unused
  // Each sample as the sample player prepared it when the list loaded
  // (nullptr when it cannot be played); shared with a sounding voice.
  std::shared_ptr<const PreparedSample> CampioniWav[MaxWav + 1];
  std::string NomeWav[MaxWav + 1];
  std::string NomeLetto;
  Platform Macchina;  // the services the song and its player use

 private:
  // Reads the list's entries into NomeWav and the store; the number of
  // entries, or -1 after a message.
  int leggiLista(std::FILE* lista);
  void rilascia();

  const uint8_t richiesti_;
};

// The list's path: the song's path with its last three characters replaced
// by "suo".
std::string percorsoLista(const std::string& song);
// The list to open: percorsoLista when that exists, else a file of its
// directory whose name equals it but for case (the first in byte order
// when several do), else percorsoLista.
std::string trovaLista(const std::string& song);
// A sample's full path: the song's directory (up to its last '/') followed by
// the name as written, with '\' read as '/'; when that does not exist, a
// case-insensitive match of each part in its directory.
std::string percorsoCampione(const std::string& song, const std::string& nome);
