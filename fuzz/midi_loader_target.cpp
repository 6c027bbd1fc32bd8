// Bytes as a .mid file: loaded, verified and read back whole.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "play/player_factory.h"

int fuzzMidiLoader(const uint8_t* data, size_t size) {
  static const std::string path = scratchDir() + "/song.mid";
  writeBytes(path, data, size);
  SilentPresenter presenter;
  PresenterInUso inUso(presenter);
  QuietInterfaccia schermo;
  int8_t errore = 0;
  std::unique_ptr<MidiSongWave> song = creaPlayer(1, path.c_str(), errore, &schermo, Platform{}, nullptr);
  if (errore != 0 && presenter.messages.empty()) fuzzFailure("a failed load showed no message");
  song->LeggiDurata();
  if (!song->Eventi) return 0;

  Memoria& m = *song->Eventi;
  presenter.messages.clear();
  m.Verifica();
  for (const std::string& s : presenter.messages)
    if (s == "Ticks precedente > Ticks corrente" || s.rfind("Attuale->DatoAttuale Null", 0) == 0 ||
        s == "Primo DataEvent NULL, errore nella memoria")
      fuzzFailure("the store is broken after a load: " + s);

  // Every record is at least a data message long, so a read that delivers
  // more messages than that has gone round in a loop.
  const int64_t limite = int64_t(m.Allocate) * Memoria::DimensioneZona / int64_t(sizeof(DataEvent)) + 1;
  std::vector<char> testo(Memoria::DimensioneZona);
  int32_t tick = 0, prima = INT32_MIN;
  uint8_t tipo = 0, status = 0, primo = 0, secondo = 0;
  m.Rewind();
  for (int64_t n = 0; m.LeggiNext(tick, tipo, status, primo, secondo, testo.data(), testo.size()); ++n) {
    if (n > limite) fuzzFailure("the store reads on without end");
    if (tick < prima) fuzzFailure("the store gave a tick before the one it gave last");
    if (tipo > 2) fuzzFailure("the store gave an event of no known kind");
    if (tipo == 0 && status < 0x80) fuzzFailure("the store gave a channel message without a status byte");
    if (tipo == 1 && std::memchr(testo.data(), 0, testo.size()) == nullptr) fuzzFailure("a text was not terminated");
    prima = tick;
  }
  // Entry 0 is the default tempo; ticks that wrapped past 2^31 may put
  // later entries before it, but those must be in order among themselves.
  for (int i = 2; i <= song->NumTempi; ++i)
    if (song->TickTempi[i] < song->TickTempi[i - 1]) fuzzFailure("the tempo table is out of order");
  return 0;
}
