// Bytes as a --script: parsed, and when it parses, performed on a short song
// on the simulated clock by both players.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "support/sim_platform.h"
#include "support/stuck_notes.h"
#include "tools/script.h"
#include "play/riproduzione.h"

namespace {
// Two seconds of chords on four channels with the pedal, a bend and a tempo
// change, long enough for every command to land inside it.
const uint8_t kSong[] = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 55,
    0, 0xB0, 64, 127,             // pedal down
    0, 0x90, 60, 100,             //
    0, 0x91, 64, 100,             //
    0, 0x92, 67, 100,             //
    0, 0x93, 72, 100,             //
    96, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90,  // 250000 us a quarter
    0, 0xE1, 0, 0x50,             //
    96, 0x80, 60, 0,              //
    0, 0x81, 64, 0,               //
    0, 0xB0, 64, 0,               // pedal up
    96, 0x82, 67, 0,              //
    96, 0x83, 72, 0,              //
    0, 0xFF, 0x2F, 0};
}  // namespace

int fuzzScript(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::string p = scratchDir() + "/script.mid";
    writeBytes(p, kSong, sizeof kSong);
    return p;
  }();
  std::vector<Comando> comandi;
  std::string errore;
  const std::string testo(reinterpret_cast<const char*>(data), size);
  if (!leggiScript(testo, comandi, errore)) {
    if (errore.empty()) fuzzFailure("a refused script gave no reason");
    return 0;
  }
  for (const Comando& c : comandi) {
    bool canale = c.tipo == Comando::kMute || c.tipo == Comando::kUnmute || c.tipo == Comando::kSolo;
    if (canale ? (c.valore < 1 || c.valore > 16) : c.valore < 0) fuzzFailure("a command's number out of range");
  }
  for (int device : {0, 1}) {
    SilentPresenter presenter;
    PresenterInUso inUso(presenter);
    QuietInterfaccia schermo;
    SimPlatform sim;
    int8_t err = 0;
    Riproduzione riproduzione(sim.platform(), &sim.tone);
    riproduzione.carica(path.c_str(), device, &schermo, err, Riproduzione::SeDanneggiata::kTieni);
    if (err != 0) fuzzFailure("the fixed song did not load");
    programma(comandi, sim.time, *riproduzione.canzone());
    Riproduzione::Avvio avvio;
    avvio.devicio = device;
    avvio.preparativiPrimaDelReset = true;
    avvio.resetFallitoFerma = true;
    if (riproduzione.suona(avvio) != 0) fuzzFailure("the fixed song did not play");
    std::vector<uint32_t> messages;
    for (const auto& e : sim.midi.log) messages.push_back(e.message);
    std::vector<std::string> stuck = stuckNotes(messages);
    if (!stuck.empty()) fuzzFailure("a script left " + stuck.front() + " sounding");
  }
  return 0;
}
