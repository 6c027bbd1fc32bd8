// fonivar-cli play FILE [--device K] [--trace OUT]: real-time performance on
// entry K of the output list (0 the PC speaker, the default; then the MIDI
// outputs); with --trace, OUT receives its trace afterwards.
// Ctrl-C stops it as the Stop button does; SIGTERM, SIGHUP and SIGQUIT stop
// it the same way and end the program with 128 + the signal's number. On a
// terminal, one status line shows the performance and keys control it, and
// Ctrl-Z pauses it while the program is stopped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/errore.h"
#include "platform/machine/raw_terminal.h"
#include "platform/machine/real_platform.h"
#include "platform/sim/recorder_midi.h"
#include "platform/terminal_text.h"
#include "tools/commands.h"
#include "tools/console_interfaccia.h"
#include "tools/options.h"
#include "tools/song_loading.h"
#include "tools/synth_scelta.h"
#include "tools/tasti_esecuzione.h"
#include "tools/terminal_interfaccia.h"
#include "tools/terminal_keys.h"
#include "tools/traccia_esecuzione.h"
#include "tools/uscita_sicura.h"
#include "tools/voci_rubate.h"

namespace {
const char kUso[] =
    "usage: fonivar-cli play FILE [--device K] [--tempo PERCENT] [--transpose N] [--loop]\n"
    "       [--soundfont FILE]... [--no-effects] [--gain G] [--polyphony N] [--trace OUT]\n";

// The console's one-second timer: refreshes the elapsed time while the
// performance pumps; on a terminal it also reads the keys, and serves Ctrl-Z:
// the performance pauses while the program is stopped, and goes on from the
// same point when it is continued.
class PlayPump : public Pump {
 public:
  PlayPump(Pump& inner, Clock& clock, Interfaccia& schermo) : inner_(inner), clock_(clock), schermo_(schermo) {
    next_ = clock_.nowMs() + 1000;
  }
  void pumpOne() override {
    inner_.pumpOne();
    uint32_t now = clock_.nowMs();
    if (terminale && tasti) {
      if (terminale->sospensioneChiesta()) {
        tasti->canzone().Sospendi([this] {
          riga->fissa();
          terminale->sospendi();
        });
        riga->ridisegna();
        now = clock_.nowMs();
      }
      std::vector<Tasto> premuti = lettore_.leggi(terminale->leggi(), now);
      for (const Tasto& t : premuti) tasti->premi(t);
      if (!premuti.empty()) {
        riga->attesaSolo = tasti->attesaSolo();
        riga->ridisegna();
      }
    }
    if (static_cast<int32_t>(now - next_) >= 0) {
      next_ = now + 1000;
      schermo_.AggiornaSecondi();
    }
  }

  RawTerminal* terminale = nullptr;
  TastiEsecuzione* tasti = nullptr;
  TerminalInterfaccia* riga = nullptr;

 private:
  Pump& inner_;
  Clock& clock_;
  Interfaccia& schermo_;
  LettoreTasti lettore_;
  uint32_t next_;
};

// For tests only: FONIVAR_TEST_MIDI_LOG=PATH replaces the MIDI outputs with
// one recording output that writes every message to PATH as "MS SS PP QQ".
class FileMidi : public RecorderMidiOutputs {
 public:
  FileMidi(Clock& clock, std::FILE* file) : RecorderMidiOutputs(clock), file_(file) {}
  ~FileMidi() override { std::fclose(file_); }
  void shortMsg(Handle handle, uint32_t m) override {
    size_t before = log.size();
    RecorderMidiOutputs::shortMsg(handle, m);
    if (log.size() == before) return;
    std::fprintf(file_, "%u %02x %02x %02x\n", log.back().ms, m & 0xFF, (m >> 8) & 0xFF, (m >> 16) & 0xFF);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
};

// For benchmarks only: FONIVAR_TRACE_START=PATH receives the trace's zero on
// CLOCK_MONOTONIC, in microseconds.
void scriviInizio(const TracciaEsecuzione& traccia) {
  const char* path = std::getenv("FONIVAR_TRACE_START");
  if (!path) return;
  UscitaSicura uscita(path);
  if (!uscita.apri()) return;
  if (std::FILE* f = std::fopen(uscita.percorso().c_str(), "w")) {
    bool scritto = std::fprintf(f, "%lld\n", static_cast<long long>(traccia.zeroUs())) > 0;
    if (std::fclose(f) == 0 && scritto) (void)uscita.conferma();
  }
}

// Takes "--trace OUT" out of the arguments into traccia; false after a
// message when OUT is missing or empty.
bool leggiTraccia(int& argc, char** argv, std::string& traccia) {
  int tenuti = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trace") != 0) {
      argv[tenuti++] = argv[i];
      continue;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      std::fputs("fonivar-cli: --trace takes a file\n", stderr);
      return false;
    }
    traccia = argv[++i];
  }
  argc = tenuti;
  return true;
}

int esito(int8_t errore, uint8_t r) {
  if (int s = ConsolePump::terminatingSignal()) return 128 + s;
  return (errore != 0 || r != 0) ? 1 : 0;
}
}  // namespace

int cmdPlay(int argc, char** argv) {
  if (argc == 1 && std::strcmp(argv[0], "--help") == 0) {
    std::printf("%s\n%s", kUso, kAiutoTasti);
    return 0;
  }
  Opzioni o;
  std::string tracciaIn;
  if (!leggiTraccia(argc, argv, tracciaIn) || !leggiOpzioni(argc, argv, false, o) || o.posizionali.size() != 1) {
    std::fputs(kUso, stderr);
    return 2;
  }
  const FluidSynthSource::Options sintetizzatore = opzioniSynth(o);
  std::vector<std::string> soundFonts = sintetizzatore.stack;
  soundFonts.insert(soundFonts.end(), sintetizzatore.search.begin(), sintetizzatore.search.end());
  if (!tracciaIn.empty() && rifiutaUscita(tracciaIn, o.posizionali[0], nullptr, soundFonts)) return 2;
  int device = o.device < 0 ? 0 : o.device;
  ConsolePresenter presenter(true);
  PresenterInUso inUso(presenter);
  RealPlatform machine;
  machine.synth().setOptions(sintetizzatore);
  machine.pump().listen();  // a signal while loading stops the performance at its start
  Platform p = machine.platform();
  std::unique_ptr<FileMidi> registratore;
  if (const char* path = std::getenv("FONIVAR_TEST_MIDI_LOG")) {
    if (std::FILE* f = std::fopen(path, "w")) registratore = std::make_unique<FileMidi>(*p.clock, f);
    if (registratore) p.midi = machine.useMidi(*registratore);
  }
  if (device > 0 && static_cast<unsigned>(device) > p.midi->count()) {
    std::fprintf(stderr, "fonivar-cli: no output %d (see fonivar-cli devices)\n", device);
    return 2;
  }
  // The trace goes to a file beside OUT, put in its place once written.
  UscitaSicura uscitaTraccia(tracciaIn);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> tracciaFile(nullptr, &std::fclose);
  if (!tracciaIn.empty()) {
    if (uscitaTraccia.apri()) tracciaFile.reset(std::fopen(uscitaTraccia.percorso().c_str(), "w"));
    if (!tracciaFile) {
      std::fprintf(stderr, "fonivar-cli: cannot write the trace to %s\n", tracciaIn.c_str());
      return 1;
    }
  }
  std::unique_ptr<TracciaEsecuzione> traccia;
  if (tracciaFile || std::getenv("FONIVAR_TRACE_START")) {
    traccia = std::make_unique<TracciaEsecuzione>(machine.clock());
    p = traccia->avvolgi(p);
  }
  const bool terminale = isatty(STDOUT_FILENO) != 0;
  ConsoleInterfaccia righe(stdout, ConsoleInterfaccia::Mostra::kEsecuzione);
  TerminalInterfaccia riga(stdout);
  Interfaccia& schermo = terminale ? static_cast<Interfaccia&>(riga) : righe;
  TerminalPresenter sopraLaRiga(presenter, riga);
  PresenterInUso inUsoSopra(terminale ? static_cast<MessagePresenter&>(sopraLaRiga) : presenter);
  PlayPump pump(machine.pump(), *p.clock, schermo);
  p.pump = machine.usePump(pump);

  int8_t errore = 0;
  std::unique_ptr<MidiSongWave> song = caricaCanzone(o.posizionali[0].c_str(), device, errore, &schermo, p, true);
  if (!song) return 1;
  if (!tracciaIn.empty() && rifiutaUscita(tracciaIn, o.posizionali[0], song.get(), soundFonts)) return 2;
  if (traccia) traccia->song = song.get();
  applicaOpzioni(*song, o);
  if (ConsolePump::terminatingSignal()) return esito(errore, 0);
  righe.secondi = [&song] { return static_cast<int>(song->LeggiSecondi()); };
  // A stop before the performance starts (during the wait for the stream)
  // is kept here: the performance clears the player's own request.
  bool fermato = false;
  machine.pump().onInterrupt = [&song, &fermato] {
    fermato = true;
    song->Smetti();
    song->StopSound();
  };
  const std::string uscita = device == 0 ? "PC Speaker" : p.midi->name(static_cast<unsigned>(device - 1));
  std::printf("Playing %s on %s (%s)\n", perTerminale(o.posizionali[0]).c_str(), perTerminale(uscita).c_str(),
              terminale ? "q stops; keys: fonivar-cli play --help" : "Ctrl-C stops");
  std::fflush(stdout);  // a pipe would hold it until the first text
  uint8_t r;
  const VociRubate rubate;
  {
    RawTerminal tastiera(terminale ? STDIN_FILENO : -1);
    TastiEsecuzione tasti(*song);
    if (terminale) {
      pump.terminale = &tastiera;
      pump.tasti = &tasti;
      pump.riga = &riga;
      riga.mostra(song.get(), uscita);
    }
    // The stream runs before the trace takes its zero on the stream's clock;
    // the reset comes after both, so the trace counts it in. (The window
    // runs them after its reset instead: there its redraw would come in
    // the performance's first wait.)
    PreparativiInUso preparativi(p, [&fermato] { return fermato; });
    if (traccia) traccia->inizia();
    r = fermato ? 0 : suonaCanzone(*song, device, p.tone);
    riga.mostra(nullptr, uscita);
    pump.terminale = nullptr;
    pump.tasti = nullptr;
  }
  if (traccia) scriviInizio(*traccia);
  if (tracciaFile) {
    // A performance that failed leaves OUT as it was.
    bool scritta = traccia->scrivi(tracciaFile.get());
    if (std::fclose(tracciaFile.release()) != 0 || !scritta || (r == 0 && !uscitaTraccia.conferma())) {
      std::fprintf(stderr, "fonivar-cli: cannot write the trace to %s\n", tracciaIn.c_str());
      if (r == 0) r = 1;
    }
  }
  // What was sent is heard, and the release rings out; a signal does not wait.
  if (!ConsolePump::terminatingSignal()) machine.audio().drain();
  rubate.riferisci();
  righe.secondi = nullptr;
  if (!terminale) std::printf("\n");
  machine.pump().onInterrupt = nullptr;
  song.reset();
  return esito(errore, r);
}
