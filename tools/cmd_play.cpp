// fonivar-cli play FILE [--device K] [--trace OUT]: real-time performance on
// entry K of the output list (0 the PC speaker, the default; then the MIDI
// outputs); with --trace, OUT receives its trace afterwards, and with
// --trace-start, START the trace's zero on the monotonic clock. --midi-log
// LOG puts in place of the MIDI outputs one that writes what it is sent to
// LOG.
// Ctrl-C stops it as the Stop button does; SIGTERM, SIGHUP, SIGQUIT and
// SIGPIPE (the reader of its output has gone) stop it the same way and end
// the program with 128 + the signal's number. On a
// terminal, one status line shows the performance and keys control it, and
// Ctrl-Z pauses it while the program is stopped.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/arresto.h"
#include "platform/errore.h"
#include "platform/machine/raw_terminal.h"
#include "platform/machine/real_platform.h"
#include "platform/sim/recorder_midi.h"
#include "platform/terminal_text.h"
#include "tools/commands.h"
#include "tools/console_interfaccia.h"
#include "tools/options.h"
#include "play/riproduzione.h"
#include "tools/synth_scelta.h"
#include "tools/tasti_esecuzione.h"
#include "tools/terminal_interfaccia.h"
#include "tools/terminal_keys.h"
#include "tools/traccia_esecuzione.h"
#include "tools/uscita_sicura.h"
#include "tools/uscita.h"
#include "tools/voci_rubate.h"

namespace {
const char kUso[] =
    "usage: fonivar-cli play FILE [--device K] [--tempo PERCENT] [--transpose N] [--loop] [--start TIME]\n"
    "       [--soundfont FILE]... [--no-effects] [--gain G] [--polyphony N] [--trace OUT]\n"
    "       [--trace-start START] [--midi-log LOG]\n";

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

// The output of --midi-log: one MIDI output, the recorder, that writes each
// short message it is sent to its file as a line "MS SS PP QQ", MS the
// clock's millisecond, as it goes. The file is opened once the song has
// loaded (its inputs are known then); what came before is written at once.
class FileMidi : public RecorderMidiOutputs {
 public:
  explicit FileMidi(Clock& clock) : RecorderMidiOutputs(clock) {}
  ~FileMidi() override {
    if (file_) std::fclose(file_);
  }
  // False, errno set, when path cannot be written.
  bool apri(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) return false;
    for (const Entry& e : log)
      if (e.sysex.empty()) scrivi(e);
    return true;
  }
  // False when a line could not be written.
  bool chiudi() {
    bool ok = file_ && !std::ferror(file_);
    if (file_ && std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    return ok;
  }
  void shortMsg(Handle handle, uint32_t m) override {
    size_t before = log.size();
    RecorderMidiOutputs::shortMsg(handle, m);
    if (log.size() != before && file_) scrivi(log.back());
  }

 private:
  void scrivi(const Entry& e) {
    const uint32_t m = e.message;
    std::fprintf(file_, "%u %02x %02x %02x\n", e.ms, m & 0xFF, (m >> 8) & 0xFF, (m >> 16) & 0xFF);
    std::fflush(file_);
  }

  std::FILE* file_ = nullptr;
};

// --trace-start: the trace's zero on CLOCK_MONOTONIC, in microseconds, one
// line put in place of path; false when it cannot be.
bool scriviInizio(const TracciaEsecuzione& traccia, const std::string& path) {
  UscitaSicura uscita(path);
  if (!uscita.apri()) return false;
  std::FILE* f = std::fopen(uscita.percorso().c_str(), "w");
  if (!f) return false;
  bool scritto = std::fprintf(f, "%lld\n", static_cast<long long>(traccia.zeroUs())) > 0;
  return std::fclose(f) == 0 && scritto && uscita.conferma();
}

// The options of play that name a file it writes.
struct FileScritti {
  std::string traccia;  // --trace
  std::string inizio;   // --trace-start
  std::string midi;     // --midi-log
};

// Takes the options of FileScritti out of the arguments; false after a
// message when a file is missing or empty.
bool leggiFileScritti(int& argc, char** argv, FileScritti& file) {
  const std::pair<const char*, std::string*> nomi[] = {
      {"--trace", &file.traccia}, {"--trace-start", &file.inizio}, {"--midi-log", &file.midi}};
  int tenuti = 0;
  for (int i = 0; i < argc; ++i) {
    std::string* valore = nullptr;
    for (const auto& n : nomi)
      if (std::strcmp(argv[i], n.first) == 0) valore = n.second;
    if (!valore) {
      argv[tenuti++] = argv[i];
      continue;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      std::fprintf(stderr, "fonivar-cli: %s takes a file\n", argv[i]);
      return false;
    }
    *valore = argv[++i];
  }
  argc = tenuti;
  return true;
}

// True after a message when one of the files play writes is one of the
// performance's inputs (song null before it has loaded).
bool rifiutaScritti(const FileScritti& file, const std::string& canzone, const MidiSongWave* song,
                    const std::vector<std::string>& soundFonts) {
  for (const std::string* f : {&file.traccia, &file.inizio, &file.midi})
    if (!f->empty() && rifiutaUscita(*f, canzone, song, soundFonts)) return true;
  return false;
}

int esito(int8_t errore, bool erroreLista, uint8_t r) {
  if (int s = ConsolePump::terminatingSignal()) return 128 + s;
  return (errore != 0 || erroreLista || r != 0) ? 1 : 0;
}

// The arguments: 0 to go on, else the exit status (after the usage, or the
// help that --help asks for).
int leggiArgomenti(int argc, char** argv, Opzioni& o, FileScritti& scritti) {
  if (argc == 1 && std::strcmp(argv[0], "--help") == 0) {
    std::printf("%s\n%s", kUso, kAiutoTasti);
    return -1;
  }
  if (!leggiFileScritti(argc, argv, scritti) || !leggiOpzioni(argc, argv, false, o) || o.posizionali.size() != 1) {
    std::fputs(kUso, stderr);
    return 2;
  }
  return 0;
}

// --trace and --trace-start: the performance's trace, written beside OUT and
// put in its place once whole.
class TracceScritte {
 public:
  explicit TracceScritte(const FileScritti& scritti) : scritti_(scritti), uscita_(scritti.traccia) {}

  // Opens OUT's file and wraps p in the trace that either option needs;
  // false after a message when OUT cannot be written.
  bool apri(MonotonicClock& clock, Platform& p) {
    if (!scritti_.traccia.empty()) {
      if (uscita_.apri()) file_.reset(std::fopen(uscita_.percorso().c_str(), "w"));
      if (!file_) {
        std::fprintf(stderr, "fonivar-cli: cannot write the trace to %s\n", scritti_.traccia.c_str());
        return false;
      }
    }
    if (file_ || !scritti_.inizio.empty()) {
      traccia_ = std::make_unique<TracciaEsecuzione>(clock);
      p = traccia_->avvolgi(p);
    }
    return true;
  }
  TracciaEsecuzione* traccia() const { return traccia_.get(); }

  // Writes them after the performance whose result is r; r, or 1 when one
  // could not be written. A performance that failed leaves both as they were.
  uint8_t scrivi(uint8_t r) {
    if (file_) {
      bool scritta = traccia_->scrivi(file_.get());
      if (std::fclose(file_.release()) != 0 || !scritta || (r == 0 && !uscita_.conferma())) {
        std::fprintf(stderr, "fonivar-cli: cannot write the trace to %s\n", scritti_.traccia.c_str());
        if (r == 0) r = 1;
      }
    }
    if (!scritti_.inizio.empty() && r == 0 && !scriviInizio(*traccia_, scritti_.inizio)) {
      std::fprintf(stderr, "fonivar-cli: cannot write the trace's start to %s\n", scritti_.inizio.c_str());
      r = 1;
    }
    return r;
  }

 private:
  const FileScritti& scritti_;
  UscitaSicura uscita_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
  std::unique_ptr<TracciaEsecuzione> traccia_;
};

// The performance, with the keys and the status line on a terminal; its
// result. Space pauses it: the performance ends, its position kept, and the
// keys are read on until Space resumes it from there or a stop forgets it.
uint8_t esegui(Riproduzione& riproduzione, const Riproduzione::Avvio& avvio, PlayPump& pump,
               TerminalInterfaccia* riga, const std::string& uscita) {
  RawTerminal tastiera(riga ? STDIN_FILENO : -1);
  TastiEsecuzione tasti(*riproduzione.canzone(), riga ? &riproduzione : nullptr);
  if (riga) {
    pump.terminale = &tastiera;
    pump.tasti = &tasti;
    pump.riga = riga;
    riga->fermoMs = riproduzione.posizione();
    riga->mostra(riproduzione.canzone(), uscita);
  }
  uint8_t r = riproduzione.suona(avvio);
  // A resume starts the machine again, but the trace keeps its zero.
  Riproduzione::Avvio ripresa = avvio;
  ripresa.pronti = nullptr;
  const auto fermato = [&avvio] { return avvio.fermato && avvio.fermato(); };
  while (riga && r == 0 && riproduzione.inPausa() && !fermato()) {
    riga->inPausa = true;
    riga->fermoMs = riproduzione.posizione();
    riga->ridisegna();
    while (riproduzione.inPausa() && !tasti.ripresaChiesta() && !fermato()) {
      pump.pumpOne();
      if (riproduzione.inPausa() && riga->fermoMs != int64_t(riproduzione.posizione())) {
        riga->fermoMs = riproduzione.posizione();
        riga->ridisegna();
      }
      // Nothing is due while paused: the keys are looked at 100 times a second.
      timespec passo = {0, 10 * 1000 * 1000};
      nanosleep(&passo, nullptr);
    }
    tasti.ripresaFatta();
    if (!riproduzione.inPausa() || fermato()) break;
    riga->inPausa = false;
    r = riproduzione.riprendi(ripresa);
  }
  if (riga) {
    // Once ended, the line shows the song's own time, as before any pause.
    if (!riga->inPausa) riga->fermoMs = -1;
    riga->mostra(nullptr, uscita);
    riga->inPausa = false;
    riga->fermoMs = -1;
  }
  pump.terminale = nullptr;
  pump.tasti = nullptr;
  return r;
}
}  // namespace

int cmdPlay(int argc, char** argv) {
  Opzioni o;
  FileScritti scritti;
  if (int s = leggiArgomenti(argc, argv, o, scritti)) return s < 0 ? 0 : s;
  const FluidSynthSource::Options sintetizzatore = opzioniSynth(o);
  std::vector<std::string> soundFonts = sintetizzatore.stack;
  soundFonts.insert(soundFonts.end(), sintetizzatore.search.begin(), sintetizzatore.search.end());
  if (rifiutaScritti(scritti, o.posizionali[0], nullptr, soundFonts)) return 2;
  int device = o.device < 0 ? 0 : o.device;
  ConsolePresenter presenter(true);
  PresenterInUso inUso(presenter);

  // The machine: its outputs, or the recording one; the trace around it.
  RealPlatform machine;
  machine.synth().setOptions(sintetizzatore);
  machine.pump().listen();  // a signal while loading cuts the load short, and ends the program
  Platform p = machine.platform();
  std::unique_ptr<FileMidi> registratore;
  if (!scritti.midi.empty()) {
    registratore = std::make_unique<FileMidi>(*p.clock);
    p.midi = machine.useMidi(*registratore);
  }
  if (device > 0 && static_cast<unsigned>(device) > p.midi->count()) {
    std::fprintf(stderr, "fonivar-cli: no output %d (see fonivar-cli devices)\n", device);
    return 2;
  }
  TracceScritte tracce(scritti);
  if (!tracce.apri(machine.clock(), p)) return 1;
  const bool terminale = isatty(STDOUT_FILENO) != 0;
  ConsoleInterfaccia righe(stdout, ConsoleInterfaccia::Mostra::kEsecuzione);
  TerminalInterfaccia riga(stdout);
  Interfaccia& schermo = terminale ? static_cast<Interfaccia&>(riga) : righe;
  TerminalPresenter sopraLaRiga(presenter, riga);
  PresenterInUso inUsoSopra(terminale ? static_cast<MessagePresenter&>(sopraLaRiga) : presenter);
  PlayPump pump(machine.pump(), *p.clock, schermo);
  p.pump = machine.usePump(pump);

  // The song.
  int8_t errore = 0;
  Riproduzione riproduzione(p, p.tone);
  applicaOpzioni(riproduzione, o);
  const bool caricata =
      riproduzione.carica(o.posizionali[0].c_str(), device, &schermo, errore, Riproduzione::SeDanneggiata::kChiedi);
  // A signal during the load has cut it short: nothing is played.
  if (int s = arrestoRichiesto()) return 128 + s;
  if (!caricata) return 1;
  riproduzione.vaiA(o.inizioMs);
  const bool erroreLista = riproduzione.listaFallita();
  MidiSongWave* song = riproduzione.canzone();
  if (rifiutaScritti(scritti, o.posizionali[0], song, soundFonts)) return 2;
  if (registratore && !registratore->apri(scritti.midi)) {
    std::fprintf(stderr, "fonivar-cli: cannot write the MIDI log to %s\n", scritti.midi.c_str());
    return 1;
  }
  if (tracce.traccia()) tracce.traccia()->song = song;
  if (ConsolePump::terminatingSignal()) return esito(errore, erroreLista, 0);

  // The performance. A stop before it starts (during the wait for the
  // stream) is kept here: the performance clears the player's own request.
  righe.secondi = [song] { return static_cast<int>(song->LeggiSecondi()); };
  bool fermato = false;
  machine.pump().onInterrupt = [&riproduzione, &fermato] {
    fermato = true;
    riproduzione.ferma();
  };
  const std::string uscita = device == 0 ? "PC Speaker" : p.midi->name(static_cast<unsigned>(device - 1));
  std::printf("Playing %s on %s (%s)\n", perTerminale(o.posizionali[0]).c_str(), perTerminale(uscita).c_str(),
              terminale ? "q stops; keys: fonivar-cli play --help" : "Ctrl-C stops");
  std::fflush(stdout);  // a pipe would hold it until the first text
  // The stream runs before the trace takes its zero on the stream's clock;
  // the reset comes after both, so the trace counts it in. (The window runs
  // them after its reset instead: there its redraw would come in the
  // performance's first wait.)
  Riproduzione::Avvio avvio;
  avvio.devicio = device;
  avvio.fermato = [&fermato] { return fermato; };
  if (TracciaEsecuzione* traccia = tracce.traccia()) avvio.pronti = [traccia] { traccia->inizia(); };
  avvio.preparativiPrimaDelReset = true;
  avvio.resetFallitoFerma = true;
  const VociRubate rubate;
  uint8_t r = esegui(riproduzione, avvio, pump, terminale ? &riga : nullptr, uscita);

  // What follows it.
  r = tracce.scrivi(r);
  // What was sent is heard, and the release rings out; a signal does not wait.
  if (!ConsolePump::terminatingSignal()) machine.audio().drain();
  rubate.riferisci();
  righe.secondi = nullptr;
  if (!terminale) std::printf("\n");
  machine.pump().onInterrupt = nullptr;
  riproduzione.scarica();
  if (registratore && !registratore->chiudi()) {
    std::fprintf(stderr, "fonivar-cli: cannot write the MIDI log to %s\n", scritti.midi.c_str());
    if (r == 0) r = 1;
  }
  return esitoUscita(esito(errore, erroreLista, r));
}
