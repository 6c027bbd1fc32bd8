// fonivar-cli render FILE OUT.wav|.flac|.ogg [--device 0|1] [--script S]
// [--tempo PERCENT] [--transpose N] [--loop] [--soundfont FILE]...
// [--no-effects] [--gain G]: the performance on the simulated clock, written
// to a sound file of the format the output's extension names.
#include <cstdio>

#include "platform/errore.h"
#include "platform/audio/sound_file_writer.h"
#include "platform/machine/render_platform.h"
#include "tools/commands.h"
#include "tools/console_interfaccia.h"
#include "tools/options.h"
#include "tools/song_loading.h"
#include "tools/synth_scelta.h"

int cmdRender(int argc, char** argv) {
  Opzioni o;
  if (!leggiOpzioni(argc, argv, true, o) || o.posizionali.size() != 2 || o.device > 1) {
    std::fprintf(stderr,
                 "usage: fonivar-cli render FILE OUT.wav|.flac|.ogg [--device 0|1] [--script S]\n"
                 "       [--tempo PERCENT] [--transpose N] [--loop]\n"
                 "       [--soundfont FILE]... [--no-effects] [--gain G]\n");
    return 2;
  }
  if (ripeteSenzaFine(o)) {
    std::fprintf(stderr, "fonivar-cli: --loop needs a stop in the script, as in --script '60000 stop'\n");
    return 2;
  }
  SoundFileFormat format;
  if (!soundFileFormatOf(o.posizionali[1], format)) {
    std::fprintf(stderr, "fonivar-cli: '%s' names no output format: it must end in %s\n",
                 o.posizionali[1].c_str(), kSoundFileExtensions);
    return 2;
  }
  int device = o.device < 0 ? 1 : o.device;
  ConsolePresenter presenter(true);
  PresenterInUso inUso(presenter);
  RenderPlatform render(o.posizionali[1]);
  if (!render.ok()) {
    std::fprintf(stderr, "fonivar-cli: cannot write '%s'\n", o.posizionali[1].c_str());
    return 1;
  }
  render.synth().setOptions(opzioniSynth(o));
  const Platform macchina = render.platform();
  ConsoleInterfaccia schermo(stderr, ConsoleInterfaccia::Mostra::kInfo);
  int8_t errore = 0;
  bool erroreLista = false;
  std::unique_ptr<MidiSongWave> song =
      caricaCanzone(o.posizionali[0].c_str(), device, errore, &schermo, macchina, true, erroreLista);
  if (!song) {
    (void)render.finish();
    return 1;
  }
  applicaOpzioni(*song, o);
  programma(o.script, render.time(), *song);
  uint8_t r = suonaCanzone(*song, device, macchina.tone);
  song.reset();
  bool written = render.finish();
  if (!written) std::fprintf(stderr, "fonivar-cli: error writing '%s'\n", o.posizionali[1].c_str());
  return (errore != 0 || erroreLista || r != 0 || !written) ? 1 : 0;
}
