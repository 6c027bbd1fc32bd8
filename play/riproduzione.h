#pragma once
// The playback of one song at a time, for a front end: loads it for an output
// entry, keeps the settings every song it loads takes, performs it, stops it
// and forwards the commands a performance takes. The window's buttons and
// the terminal player's keys call these operations; what each front end
// shows stays with it.
//
//   Riproduzione r(macchina, tono);
//   int8_t errore = 0;
//   if (r.carica(path, 1, &schermo, errore, Riproduzione::SeDanneggiata::kChiedi)) r.suona({});
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "play/midisong_wave.h"

class ToneGenerator;

class Riproduzione {
 public:
  // macchina: the services every song is built on; tono: the tone generator
  // speaker performances sound on. Neither is owned.
  Riproduzione(const Platform& macchina, ToneGenerator* tono) : macchina_(macchina), tono_(tono) {}
  Riproduzione(const Riproduzione&) = delete;
  Riproduzione& operator=(const Riproduzione&) = delete;

  // What loading does with a song the loader reported damaged.
  enum class SeDanneggiata {
    kTieni,   // keep it as read, without its samples
    kChiedi,  // ask "Vuoi provare a suonare lo stesso?": kept with its samples on Yes
  };

  // Loads path for output entry devicio (0 the PC speaker, k >= 1 the k-th
  // MIDI output) in place of the song loaded before, with the settings below
  // and its .suo samples. errore: the loader's. False when no song is loaded
  // afterwards: the file did not open, or the answer was No. A stop request
  // (arrestoRichiesto) during the load leaves the song as far as it was read.
  bool carica(const char* path, int devicio, Interfaccia* schermo, int8_t& errore, SeDanneggiata seDanneggiata);
  void scarica() {
    canzone_.reset();
    inPausa_ = false;
    posizione_ = 0;
  }
  // The song loaded, or null.
  MidiSongWave* canzone() const { return canzone_.get(); }
  // The song's .suo list failed: it plays without its samples.
  bool listaFallita() const { return listaFallita_; }

  // Applied to the song loaded now and to every song loaded later.
  void impostaTempo(int percento);
  void impostaTrasposizione(int semitoni);
  void impostaRipeti(bool ripeti);
  int tempo() const { return tempo_; }
  int trasposizione() const { return trasposizione_; }
  bool ripeti() const { return ripeti_; }

  // How a front end wants its performance started.
  struct Avvio {
    // Output entry: the MIDI output played on (the song keeps its kind of
    // player; the entry may name another MIDI output than at loading).
    int devicio = 0;
    // A stop asked for outside ferma(), seen while the machine gets ready.
    std::function<bool()> fermato;
    // Run once the machine is ready, when no stop came meanwhile: before the
    // reset when the preparativi come first, else just before the performance.
    std::function<void()> pronti;
    // The machine's preparativi before the song's reset, or after it. The
    // terminal's trace takes its zero once the stream runs and counts the
    // reset in; the window draws what the reset left it in their pump.
    bool preparativiPrimaDelReset = false;
    // A failed reset ends the performance before it starts; otherwise it is
    // left for Suona to report.
    bool resetFallitoFerma = false;
  };
  // Hands the output to the song, resets it and performs it from the
  // position kept (posizione()), caught up to there as after a jump; then
  // stops it and any sample, after "Errore mentre stavo suonando" when it
  // failed. Nothing is played when a stop comes while the machine gets
  // ready. The result of the performance: 1 when it failed, else 0.
  uint8_t suona(const Avvio& avvio);
  // Asks the performance to stop and stops any sample; while the machine
  // gets ready, it keeps the performance from starting. A stop before
  // suona() is the front end's to pass in Avvio::fermato. The position kept
  // and the pause are forgotten.
  void ferma();
  bool fermata() const { return fermata_; }

  // Ends the running performance as a stop does (sustain up and All Notes
  // Off on every channel) and keeps the point it had reached; suona()
  // returns. Nothing without a performance.
  void pausa();
  bool inPausa() const { return inPausa_; }
  // After pausa(), performs on from the position kept, as suona() does; 0
  // and nothing else when not paused.
  uint8_t riprendi(const Avvio& avvio) { return inPausa_ ? suona(avvio) : 0; }
  // Song milliseconds: where the running performance is, else where the
  // next one starts.
  uint32_t posizione() const;
  // Goes to song time ms, ahead or back: a running performance jumps there
  // with a jump back's catch-up; otherwise the next performance starts
  // there (a pause stays a pause).
  void vaiA(uint32_t ms);

  // Commands for the performance running now, ignored without a song.
  void avanti(int16_t secondi);
  void indietro(int16_t secondi);
  void canale(uint8_t canale, bool acceso);

 private:
  Platform macchina_;
  ToneGenerator* tono_;
  std::unique_ptr<MidiSongWave> canzone_;
  int tempo_ = 100;
  int trasposizione_ = 0;
  bool ripeti_ = false;
  bool fermata_ = false;
  bool listaFallita_ = false;
  bool inPausa_ = false;
  uint32_t posizione_ = 0;  // where the next performance starts
  // Stops the performance and any sample, keeping the position.
  void arresta();
};
