// fonivar-cli play FILE... [--device K] [--trace OUT]: real-time performance on
// entry K of the output list (0 the PC speaker, the default; then the MIDI
// outputs) of the songs named, one after the other (a folder adds its songs
// in name order; --shuffle plays them in random order, --loop repeats the
// list, or with one song the song); with --trace, OUT receives its trace afterwards, and with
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
#include "tools/uso.h"
#include "tools/voci_rubate.h"

namespace {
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

// Takes the options of FileScritti, and --shuffle, out of the arguments;
// false after a message when a file is missing or empty.
bool leggiFileScritti(int& argc, char** argv, FileScritti& file, bool& casuale) {
  const std::pair<const char*, std::string*> nomi[] = {
      {"--trace", &file.traccia}, {"--trace-start", &file.inizio}, {"--midi-log", &file.midi}};
  int tenuti = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--shuffle") == 0) {
      casuale = true;
      continue;
    }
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

// The arguments: 0 to go on, else the exit status after the usage.
int leggiArgomenti(int argc, char** argv, Opzioni& o, FileScritti& scritti, bool& casuale) {
  if (!leggiFileScritti(argc, argv, scritti, casuale) || !leggiOpzioni(argc, argv, false, o) ||
      o.posizionali.empty())
    return erroreUso(kUsoPlay);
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

// How a performance on a terminal ended, besides its result: n or p (salto
// 1 or -1), or q.
struct FineTasti {
  int salto = 0;
  bool fermata = false;
};

// The performance, with the keys and the status line on a terminal; its
// result. Space pauses it: the performance ends, its position kept, and the
// keys are read on until Space resumes it from there, or a stop or n or p
// forgets it.
uint8_t esegui(Riproduzione& riproduzione, const Riproduzione::Avvio& avvio, PlayPump& pump,
               TerminalInterfaccia* riga, const std::string& uscita, FineTasti& fine) {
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
    while (riproduzione.inPausa() && !tasti.ripresaChiesta() && tasti.salto() == 0 && !fermato()) {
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
  fine.salto = tasti.salto();
  fine.fermata = tasti.fermataChiesta();
  return r;
}

// The songs named, a folder's in name order.
Coda codaDi(const std::vector<std::string>& nomi, bool casuale) {
  Coda coda;
  for (const std::string& n : nomi) coda.aggiungi(n);
  if (casuale) coda.mescolaDaCapo();
  return coda;
}

std::string nomeDi(const std::string& path) {
  const size_t barra = path.rfind('/');
  return barra == std::string::npos ? path : path.substr(barra + 1);
}
}  // namespace

int cmdPlay(int argc, char** argv) {
  Opzioni o;
  FileScritti scritti;
  bool casuale = false;
  if (int s = leggiArgomenti(argc, argv, o, scritti, casuale)) return s;
  const Coda brani = codaDi(o.posizionali, casuale);
  if (brani.size() > 1 && (!scritti.traccia.empty() || !scritti.inizio.empty())) {
    std::fprintf(stderr, "fonivar-cli: --trace and --trace-start take one song\n");
    return 2;
  }
  const FluidSynthSource::Options sintetizzatore = opzioniSynth(o);
  std::vector<std::string> soundFonts = sintetizzatore.stack;
  soundFonts.insert(soundFonts.end(), sintetizzatore.search.begin(), sintetizzatore.search.end());
  for (const std::string& b : brani.brani())
    if (rifiutaScritti(scritti, b, nullptr, soundFonts)) return 2;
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

  int8_t errore = 0;
  bool erroreLista = false;
  // The songs, one after the other. The queue's repetition: --loop repeats
  // the list, or the one song as the song's own repetition.
  Riproduzione riproduzione(p, p.tone);
  Coda& coda = riproduzione.coda();
  coda = brani;
  applicaOpzioni(riproduzione, o);
  if (o.loop && coda.size() > 1) riproduzione.impostaRipetizione(Coda::Ripetizione::kTutte);
  const auto carica = [&](const std::string& path) {
    int8_t e = 0;
    const bool caricata = riproduzione.carica(path.c_str(), device, &schermo, e, Riproduzione::SeDanneggiata::kChiedi);
    if (e != 0) errore = e;
    // A signal has cut the load short: no other song is tried.
    return caricata || arrestoRichiesto() != 0;
  };

  // A stop before a performance starts (during the wait for the stream) is
  // kept here: the performance clears the player's own request.
  righe.secondi = [&riproduzione] {
    return riproduzione.canzone() ? static_cast<int>(riproduzione.canzone()->LeggiSecondi()) : 0;
  };
  bool fermato = false;
  machine.pump().onInterrupt = [&riproduzione, &fermato] {
    fermato = true;
    riproduzione.ferma();
  };
  const std::string uscita = device == 0 ? "PC Speaker" : p.midi->name(static_cast<unsigned>(device - 1));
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
  uint8_t r = 0;
  int passo = 1;
  for (bool primo = true;; primo = false) {
    const bool caricata = coda.carica(carica, passo);
    // A signal during the load has cut it short: nothing is played.
    if (int s = arrestoRichiesto()) return 128 + s;
    if (!caricata) {
      if (primo) return 1;
      break;
    }
    if (primo) riproduzione.vaiA(o.inizioMs);
    if (riproduzione.listaFallita()) erroreLista = true;
    MidiSongWave* song = riproduzione.canzone();
    if (rifiutaScritti(scritti, coda.percorso(), song, soundFonts)) return 2;
    if (primo && registratore && !registratore->apri(scritti.midi)) {
      std::fprintf(stderr, "fonivar-cli: cannot write the MIDI log to %s\n", scritti.midi.c_str());
      return 1;
    }
    if (tracce.traccia()) tracce.traccia()->song = song;
    if (ConsolePump::terminatingSignal()) {
      if (primo) return esito(errore, erroreLista, 0);
      break;
    }

    // The performance.
    std::printf("Playing %s on %s (%s)\n", perTerminale(coda.percorso()).c_str(), perTerminale(uscita).c_str(),
                terminale ? "q stops; keys: fonivar-cli play --help" : "Ctrl-C stops");
    std::fflush(stdout);  // a pipe would hold it until the first text
    riga.brano = nomeDi(coda.percorso());
    riga.posto = static_cast<int>(coda.posto());
    riga.brani = static_cast<int>(coda.size());
    FineTasti fine;
    r = esegui(riproduzione, avvio, pump, terminale ? &riga : nullptr, uscita, fine);

    // What comes next: the song after it, or the one n or p asks for (p
    // from the first song plays it again); a stop, a failure or the list's
    // end ends the program.
    if (r != 0 || fermato || fine.fermata || ConsolePump::terminatingSignal()) break;
    if (fine.salto < 0) {
      coda.precedente();
      passo = -1;
    } else if (fine.salto > 0 ? !coda.successiva() : !coda.allaFine()) {
      break;
    } else {
      passo = 1;
    }
    if (!terminale) std::printf("\n");
  }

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
