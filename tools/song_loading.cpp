#include "tools/song_loading.h"

namespace {
// Until the players exist: a song that is loaded and inspected, never played.
class CanzoneDaIspezionare : public MidiSong {
 public:
  using MidiSong::MidiSong;
  uint8_t Suona() override { return 1; }
  void Smetti() override {}
  int16_t LeggiSecondi() override { return 0; }
  uint8_t Reset() override { return 1; }
  int32_t LeggiTick() override { return 0; }
  void Forward(int) override {}
  void Backward(int) override {}
};
}  // namespace

std::unique_ptr<MidiSong> caricaCanzone(const char* path, int8_t& errore, Interfaccia* schermo) {
  return std::make_unique<CanzoneDaIspezionare>(path, errore, schermo);
}
