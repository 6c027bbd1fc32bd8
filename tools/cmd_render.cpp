// fonivar-cli render FILE OUT.wav [--device 0|1] [--script S]: the
// performance on the simulated clock, written to a WAV file.
#include <cstdio>

#include "platform/errore.h"
#include "platform/render_platform.h"
#include "tools/commands.h"
#include "tools/console_interfaccia.h"
#include "tools/options.h"
#include "tools/song_loading.h"

int cmdRender(int argc, char** argv) {
  Opzioni o;
  if (!leggiOpzioni(argc, argv, true, o) || o.posizionali.size() != 2 || o.device > 1) {
    std::fprintf(stderr, "usage: fonivar-cli render FILE OUT.wav [--device 0|1] [--script S]\n");
    return 2;
  }
  int device = o.device < 0 ? 1 : o.device;
  ConsolePresenter presenter(true);
  setMessagePresenter(&presenter);
  RenderPlatform render(o.posizionali[1]);
  if (!render.ok()) {
    std::fprintf(stderr, "fonivar-cli: cannot write '%s'\n", o.posizionali[1].c_str());
    setMessagePresenter(nullptr);
    return 1;
  }
  Platform previous = setPlatform(render.platform());
  ConsoleInterfaccia schermo(stderr, ConsoleInterfaccia::Mostra::kInfo);
  int8_t errore = 0;
  std::unique_ptr<MidiSongWave> song = caricaCanzone(o.posizionali[0].c_str(), device, errore, &schermo, true);
  if (!song) {
    (void)render.finish();
    setPlatform(previous);
    setMessagePresenter(nullptr);
    return 1;
  }
  programma(o.script, render.time(), *song);
  uint8_t r = suonaCanzone(*song, device, render.platform().tone);
  song.reset();
  bool written = render.finish();
  setPlatform(previous);
  setMessagePresenter(nullptr);
  if (!written) std::fprintf(stderr, "fonivar-cli: error writing '%s'\n", o.posizionali[1].c_str());
  return (errore != 0 || r != 0 || !written) ? 1 : 0;
}
