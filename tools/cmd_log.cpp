// fonivar-cli log FILE [--device 0|1] [--script S] [--tempo PERCENT]
// [--transpose N] [--loop] [--start TIME]: the performance on the simulated clock, one line
// per message, tone or sample cue, written as it is sent. The clock goes from
// one of the player's deadlines to the next. The synthesizer's options are
// accepted and change nothing: the log records what is sent, not what is
// heard.
#include <cstdio>

#include "platform/errore.h"
#include "platform/platform.h"
#include "platform/sim/recorder_midi.h"
#include "platform/sim/sim_time.h"
#include "platform/sim/sim_tone.h"
#include "tools/commands.h"
#include "tools/console_interfaccia.h"
#include "tools/options.h"
#include "play/riproduzione.h"
#include "tools/uscita.h"

namespace {
// The song being logged: stopped at the first failed write, as nothing after
// it would be read.
MidiSongWave* inCorso = nullptr;
void scritta() {
  if (inCorso && uscitaFallita()) inCorso->Smetti();
}

// Each message is written as it is sent and not kept: the log's memory does
// not grow with the song.
class LogMidi : public RecorderMidiOutputs {
 public:
  using RecorderMidiOutputs::RecorderMidiOutputs;
  void shortMsg(Handle handle, uint32_t m) override {
    RecorderMidiOutputs::shortMsg(handle, m);
    if (log.empty()) return;
    std::printf("%u %02x %02x %02x\n", log.back().ms, m & 0xFF, (m >> 8) & 0xFF, (m >> 16) & 0xFF);
    log.clear();
    scritta();
  }
  void longMsg(Handle handle, const uint8_t* message, size_t size) override {
    RecorderMidiOutputs::longMsg(handle, message, size);
    if (log.empty()) return;
    std::printf("%u sysex", log.back().ms);
    for (size_t i = 0; i < size; ++i) std::printf(" %02x", message[i]);
    std::printf("\n");
    log.clear();
    scritta();
  }
};

class LogTone : public SimToneGenerator {
 public:
  using SimToneGenerator::SimToneGenerator;
  void setAction(int action) override {
    SimToneGenerator::setAction(action);
    if (tones.empty()) return;
    std::printf("%u tone %d %d\n", tones.back().startMs, tones.back().frequency, tones.back().length);
    tones.clear();
    scritta();
  }
};

// Names each sample by its number in the song.
class LogSamples : public SamplePlayer {
 public:
  explicit LogSamples(Clock& clock) : clock_(clock) {}
  std::shared_ptr<const PreparedSample> prepare(const uint8_t*, uint32_t) override {
    return std::make_shared<PreparedSample>();
  }
  bool play(const std::shared_ptr<const PreparedSample>& sample, bool) override {
    int n = 0;
    for (int k = 1; song && sample && k <= song->NumeroWav; ++k)
      if (song->CampioniWav[k] == sample) n = k;
    std::printf("%u wav %d\n", clock_.nowMs(), n);
    scritta();
    return true;
  }
  void stop() override {
    std::printf("%u wav stop\n", clock_.nowMs());
    scritta();
  }
  MidiSongWave* song = nullptr;

 private:
  Clock& clock_;
};
}  // namespace

int cmdLog(int argc, char** argv) {
  Opzioni o;
  if (!leggiOpzioni(argc, argv, true, o) || o.posizionali.size() != 1 || o.device > 1) {
    std::fprintf(stderr,
                 "usage: fonivar-cli log FILE [--device 0|1] [--script S]\n"
                 "       [--tempo PERCENT] [--transpose N] [--loop] [--start TIME]\n"
                 "       [--soundfont FILE]... [--no-effects] [--gain G] [--polyphony N]\n");
    return 2;
  }
  if (ripeteSenzaFine(o)) {
    std::fprintf(stderr, "fonivar-cli: --loop needs a stop in the script, as in --script '60000 stop'\n");
    return 2;
  }
  int device = o.device < 0 ? 1 : o.device;
  ConsolePresenter presenter(true);
  PresenterInUso inUso(presenter);
  SimTime time;
  LogMidi midi(time);
  LogTone tone(time);
  LogSamples samples(time);
  // The clock goes from one deadline of the player to the next.
  const Platform macchina{&time, &time, &midi, &tone, &samples, &time};

  ConsoleInterfaccia schermo(stderr, ConsoleInterfaccia::Mostra::kInfo);
  int8_t errore = 0;
  Riproduzione riproduzione(macchina, &tone);
  applicaOpzioni(riproduzione, o);
  if (!riproduzione.carica(o.posizionali[0].c_str(), device, &schermo, errore, Riproduzione::SeDanneggiata::kChiedi))
    return 1;
  riproduzione.vaiA(o.inizioMs);
  samples.song = riproduzione.canzone();
  inCorso = riproduzione.canzone();
  programma(o.script, time, *riproduzione.canzone());
  Riproduzione::Avvio avvio;
  avvio.devicio = device;
  avvio.preparativiPrimaDelReset = true;
  avvio.resetFallitoFerma = true;
  uint8_t r = riproduzione.suona(avvio);
  inCorso = nullptr;
  return esitoUscita((errore != 0 || riproduzione.listaFallita() || r != 0) ? 1 : 0);
}
