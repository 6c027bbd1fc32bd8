// fonivar-cli render FILE OUT.wav|.flac|.ogg [--device 0|1] [--script S]
// [--tempo PERCENT] [--transpose N] [--loop] [--start TIME] [--soundfont FILE]...
// [--no-effects] [--gain G] [--polyphony N] [--threads N]: the performance
// on the simulated clock, written to a sound file of the format the output's
// extension names; then the voices polyphony took, if any.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/errore.h"
#include "platform/audio/sound_file_writer.h"
#include "platform/machine/console_pump.h"
#include "platform/machine/render_platform.h"
#include "tools/commands.h"
#include "tools/console_interfaccia.h"
#include "tools/options.h"
#include "play/riproduzione.h"
#include "tools/synth_scelta.h"
#include "tools/uscita_sicura.h"
#include "tools/uso.h"
#include "tools/voci_rubate.h"

namespace {
// The simulated clock's pump, which also delivers the signals' stop requests.
class PumpConSegnali : public Pump {
 public:
  PumpConSegnali(Pump& tempo, ConsolePump& segnali) : tempo_(tempo), segnali_(segnali) {}
  void pumpOne() override {
    segnali_.pumpOne();
    tempo_.pumpOne();
  }

 private:
  Pump& tempo_;
  ConsolePump& segnali_;
};

// The most threads a render uses: one synthesizer per channel.
constexpr int kMaxThreads = 16;

// Takes "--threads N" (1 to kMaxThreads) out of the arguments into threads;
// false after a message when N is missing or bad.
bool leggiThreads(int& argc, char** argv, int& threads) {
  int tenuti = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") != 0) {
      argv[tenuti++] = argv[i];
      continue;
    }
    const char* v = i + 1 < argc ? argv[++i] : "";
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (end == v || *end != '\0' || n < 1 || n > kMaxThreads) {
      std::fprintf(stderr, "fonivar-cli: --threads takes a number from 1 to %d, not '%s'\n", kMaxThreads, v);
      return false;
    }
    threads = int(n);
  }
  argc = tenuti;
  return true;
}

// The note-ons of each channel in the song's store.
std::array<uint64_t, 16> noteDeiCanali(MidiSongWave& song) {
  std::array<uint64_t, 16> note{};
  if (!song.Eventi) return note;
  Memoria& m = *song.Eventi;
  m.Rewind();
  std::vector<char> testo(Memoria::DimensioneZona);
  int32_t tick = 0;
  uint8_t tipo = 0, status = 0, primo = 0, secondo = 0;
  while (m.LeggiNext(tick, tipo, status, primo, secondo, testo.data(), testo.size()))
    if (tipo == 0 && (status & 0xF0) == 0x90 && secondo != 0) ++note[status & 0x0F];
  m.Rewind();
  return note;
}

// Without --threads: one thread for every 32 notes a second of the song, up
// to the machine's cores, and one for a song of fewer than 1,000 notes. Each
// further synthesizer costs its own reverb and chorus and its building: on a
// sparse song they cost more than the voices they take over.
int threadsPer(const std::array<uint64_t, 16>& note, MidiSongWave& song) {
  uint64_t tutte = 0;
  for (uint64_t n : note) tutte += n;
  const double secondi = std::max(1.0, double(song.TickToTempi(song.TickMassimo, song.NumTempi)));
  if (tutte < 1000) return 1;
  unsigned cores = std::thread::hardware_concurrency();
  const double servono = double(tutte) / secondi / 32;
  return int(std::clamp(servono, 1.0, double(std::clamp(cores, 1u, unsigned(kMaxThreads)))));
}

// 128 + the signal that stopped the render: SIGINT unless one that ends the
// program came.
int segnaleDiFine() {
  int s = ConsolePump::terminatingSignal();
  return 128 + (s != 0 ? s : SIGINT);
}
}  // namespace

int cmdRender(int argc, char** argv) {
  Opzioni o;
  int threads = 0;  // none named
  if (!leggiThreads(argc, argv, threads) || !leggiOpzioni(argc, argv, true, o) || o.posizionali.size() != 2 ||
      o.device > 1) {
    return erroreUso(kUsoRender);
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
  const std::string& destinazione = o.posizionali[1];
  FluidSynthSource::Options sintetizzatore = opzioniSynth(o);
  std::vector<std::string> soundFonts = sintetizzatore.stack;
  soundFonts.insert(soundFonts.end(), sintetizzatore.search.begin(), sintetizzatore.search.end());
  if (rifiutaUscita(destinazione, o.posizionali[0], nullptr, soundFonts)) return 2;
  // The file is written beside the target and put in its place only once
  // the whole render has been written.
  UscitaSicura uscita(destinazione);
  if (!uscita.apri()) {
    std::fprintf(stderr, "fonivar-cli: cannot write '%s'\n", destinazione.c_str());
    return 1;
  }
  // A file too large for the limits is a write error, as a full disk is.
  std::signal(SIGXFSZ, SIG_IGN);
  int device = o.device < 0 ? 1 : o.device;
  ConsolePresenter presenter(true);
  PresenterInUso inUso(presenter);
  RenderPlatform render(uscita.percorso());
  if (!render.ok()) {
    std::fprintf(stderr, "fonivar-cli: cannot write '%s'\n", destinazione.c_str());
    return 1;
  }
  render.synth().setOptions(sintetizzatore);
  // A signal stops the performance as Stop does; the render then ends with
  // 128 + its number (SIGINT's too), the target as it was.
  ConsolePump segnali(0);
  std::unique_ptr<Riproduzione> riproduzione;
  bool fermato = false;
  segnali.onInterrupt = [&riproduzione, &fermato] {
    fermato = true;
    if (riproduzione) riproduzione->ferma();
  };
  segnali.listen();
  const auto interrotto = [&segnali, &fermato] {
    segnali.pumpOne();
    return fermato;
  };
  PumpConSegnali pump(render.time(), segnali);
  Platform macchina = render.platform();
  macchina.pump = &pump;
  ConsoleInterfaccia schermo(stderr, ConsoleInterfaccia::Mostra::kInfo);
  int8_t errore = 0;
  riproduzione = std::make_unique<Riproduzione>(macchina, macchina.tone);
  applicaOpzioni(*riproduzione, o);
  if (!riproduzione->carica(o.posizionali[0].c_str(), device, &schermo, errore,
                            Riproduzione::SeDanneggiata::kChiedi)) {
    (void)render.finish();
    return interrotto() ? segnaleDiFine() : 1;
  }
  if (rifiutaUscita(destinazione, o.posizionali[0], riproduzione->canzone(), soundFonts)) return 2;
  if (threads != 1) {
    sintetizzatore.noteCanali = noteDeiCanali(*riproduzione->canzone());
    sintetizzatore.threads = threads > 0 ? threads : threadsPer(sintetizzatore.noteCanali, *riproduzione->canzone());
    render.synth().setOptions(sintetizzatore);
  }
  riproduzione->vaiA(o.inizioMs);
  programma(o.script, render.time(), *riproduzione->canzone());
  Riproduzione::Avvio avvio;
  avvio.devicio = device;
  avvio.fermato = [&fermato] { return fermato; };
  avvio.preparativiPrimaDelReset = true;
  avvio.resetFallitoFerma = true;
  const VociRubate rubate;
  uint8_t r = interrotto() ? 0 : riproduzione->suona(avvio);
  const bool erroreLista = riproduzione->listaFallita();
  riproduzione.reset();
  bool written = render.finish();
  rubate.riferisci();
  if (interrotto()) return segnaleDiFine();
  if (!written) {
    std::fprintf(stderr, "fonivar-cli: error writing '%s'\n", destinazione.c_str());
    return 1;
  }
  // A damaged song that was performed as far as it was read is written;
  // a performance that failed is not.
  if (r != 0) return 1;
  if (!uscita.conferma()) {
    std::fprintf(stderr, "fonivar-cli: cannot put the render in place of '%s'\n", destinazione.c_str());
    return 1;
  }
  return (errore != 0 || erroreLista) ? 1 : 0;
}
