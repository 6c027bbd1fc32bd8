// Bytes as the .suo list of a small song, in a directory of samples whose
// names differ in case and that hides one in a subdirectory: the list read,
// its samples resolved and loaded.
#include <sys/stat.h>

#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "platform/sim/sim_samples.h"
#include "platform/sim/sim_time.h"
#include "play/player_factory.h"

namespace {
const uint8_t kSong[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
                         0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
// A 16-bit mono WAV of four frames.
const uint8_t kWav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                        1,   0,   1,   0,   0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0,
                        'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0, 0xFF, 0x7F, 0, 0x80, 0, 0};

struct Folder {
  std::string dir = scratchDir() + "/suo";
  std::string song = dir + "/Canzone.mid";
  Folder() {
    std::filesystem::create_directories(dir + "/Suoni/Piano");
    writeBytes(song, kSong, sizeof kSong);
    for (const char* name : {"/bell.wav", "/BELL.WAV", "/Clap.Wav", "/Suoni/Piano/do.wav", "/vuoto.wav"})
      writeBytes(dir + name, kWav, name[1] == 'v' ? 0 : sizeof kWav);
  }
};
}  // namespace

int fuzzSuoList(const uint8_t* data, size_t size) {
  static const Folder folder;
  // The list is found by its name but for case: the case varies with the input.
  const std::string list = folder.dir + (size % 2 ? "/Canzone.suo" : "/CANZONE.SUO");
  writeBytes(list, data, size);
  SilentPresenter presenter;
  PresenterInUso inUso(presenter);
  QuietInterfaccia schermo;
  SimTime time;
  SimSamplePlayer samples(time);
  Platform macchina{&time, &time, nullptr, nullptr, &samples};
  int8_t errore = 0;
  std::unique_ptr<MidiSongWave> song = creaPlayer(1, folder.song.c_str(), errore, &schermo, macchina, nullptr);
  if (errore != 0) fuzzFailure("the fixed song did not load");
  presenter.messages.clear();
  uint8_t r = song->CaricaWave();
  if (r != 0 && presenter.messages.empty()) fuzzFailure("a failed list showed no message");
  if (song->NumeroWav < 0 || song->NumeroWav > MidiSongWave::MaxWav) fuzzFailure("sample count out of range");
  for (int k = 1; k <= song->NumeroWav; ++k) {
    song->LeggiNomeWav(k);
    song->SuonaWave(k, 0);
  }
  song->StopSound();
  std::remove(list.c_str());
  return 0;
}
