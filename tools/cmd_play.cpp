// fonivar-cli play FILE [--device K]: real-time performance on entry K of
// the output list (0 the PC speaker, the default; then the MIDI outputs).
// Ctrl-C stops it as the Stop button does.
#include <cstdio>

#include "platform/errore.h"
#include "platform/machine/real_platform.h"
#include "platform/terminal_text.h"
#include "tools/commands.h"
#include "tools/console_interfaccia.h"
#include "tools/options.h"
#include "tools/song_loading.h"

namespace {
// The console's one-second timer: refreshes the elapsed time while the
// performance pumps.
class TimerPump : public Pump {
 public:
  TimerPump(Pump& inner, Clock& clock, Interfaccia& schermo) : inner_(inner), clock_(clock), schermo_(schermo) {
    next_ = clock_.nowMs() + 1000;
  }
  void pumpOne() override {
    inner_.pumpOne();
    uint32_t now = clock_.nowMs();
    if (static_cast<int32_t>(now - next_) >= 0) {
      next_ = now + 1000;
      schermo_.AggiornaSecondi();
    }
  }

 private:
  Pump& inner_;
  Clock& clock_;
  Interfaccia& schermo_;
  uint32_t next_;
};
}  // namespace

int cmdPlay(int argc, char** argv) {
  Opzioni o;
  if (!leggiOpzioni(argc, argv, false, o) || o.posizionali.size() != 1) {
    std::fprintf(stderr, "usage: fonivar-cli play FILE [--device K]\n");
    return 2;
  }
  int device = o.device < 0 ? 0 : o.device;
  ConsolePresenter presenter(true);
  PresenterInUso inUso(presenter);
  RealPlatform machine;
  Platform p = machine.platform();
  if (device > 0 && static_cast<unsigned>(device) > p.midi->count()) {
    std::fprintf(stderr, "fonivar-cli: no output %d (see fonivar-cli devices)\n", device);
    return 2;
  }
  ConsoleInterfaccia schermo(stdout, ConsoleInterfaccia::Mostra::kEsecuzione);
  TimerPump pump(machine.pump(), *p.clock, schermo);
  p.pump = &pump;

  int8_t errore = 0;
  std::unique_ptr<MidiSongWave> song = caricaCanzone(o.posizionali[0].c_str(), device, errore, &schermo, p, true);
  if (!song) return 1;
  schermo.secondi = [&song] { return static_cast<int>(song->LeggiSecondi()); };
  machine.pump().onInterrupt = [&song] {
    song->Smetti();
    song->StopSound();
  };
  std::printf("Playing %s on %s (Ctrl-C stops)\n", perTerminale(o.posizionali[0]).c_str(),
              perTerminale(device == 0 ? "PC Speaker" : p.midi->name(static_cast<unsigned>(device - 1))).c_str());
  uint8_t r = suonaCanzone(*song, device, p.tone);
  machine.audio().drain();  // what was sent is heard, and the release rings out
  schermo.secondi = nullptr;
  std::printf("\n");
  machine.pump().onInterrupt = nullptr;
  song.reset();
  return (errore != 0 || r != 0) ? 1 : 0;
}
