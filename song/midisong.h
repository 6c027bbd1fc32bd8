#pragma once
// The loaded song and the abstract player. Construction reads a whole
// Standard MIDI File (formats 0 and 1, any format but 2) into the event store
// and the tempo table.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/esito.h"
#include "platform/interfaccia.h"
#include "song/esclusivi.h"
#include "song/file_generico.h"
#include "song/messaggio.h"
#include "song/parole.h"
#include "store/memoria.h"

class MidiSong : public FileGenerico {
 public:
  // Loads path. Afterwards errore is 0 when the whole file was read and
  // nonzero when it was not; the song exists in either case. schermo is not
  // owned.
  MidiSong(const char* path, int8_t& errore, Interfaccia* schermo);
  virtual ~MidiSong();

  // The player's operations, in this order.
  virtual void ToggleChan(uint8_t canale, uint8_t valore);
  // Performs the song from its start; 0 when it ran, 1 when it did not start.
  [[nodiscard]] virtual uint8_t Suona() = 0;
  // Asks a running performance to end; harmless when nothing plays.
  virtual void Smetti() = 0;
  // Whole seconds of song time elapsed.
  virtual int16_t LeggiSecondi() = 0;
  // Brings the output to a known state; 1 on failure.
  [[nodiscard]] virtual uint8_t Reset() = 0;
  // Tick of the event in hand.
  virtual int32_t LeggiTick() = 0;
  virtual void Forward(int secondi) = 0;
  virtual void Backward(int secondi) = 0;
  // Holds a running performance still while fermo runs (the program stops
  // there, after Ctrl-Z): what sounds is silenced first, and afterwards the
  // performance goes on from the point it had reached, as if no time had
  // passed. Without a performance fermo just runs.
  virtual void Sospendi(const std::function<void()>& fermo);

  // How the song is performed, before a performance or during one. The
  // tempo as a percentage of the song's own, clamped to 25..400: song time
  // runs percento/100 as fast as the clock, and the elapsed time and the
  // seeks stay in song time.
  virtual void CambiaTempo(int percento);
  // Moves every note but those of channel 10 by semitoni, clamped to
  // -24..24; a note moved off the keyboard is dropped with its note-off.
  // During a performance the notes sounding at the old pitch are ended
  // first.
  virtual void Trasponi(int semitoni);

  // Loading; 0, -1 (LeggiTraccia: the file ended where a track was due) or -2.
  Esito CaricaDalFile();
  Esito LeggiHeader();
  Esito LeggiTraccia();
  void BadByte(uint8_t byte);
  Esito MetaEvent(int tipo, const Messaggio& messaggio);
  Esito ChanMessage(int status, int primo, int secondo);
  Esito NoteOff(int canale, int primo, int secondo);
  Esito NoteOn(int canale, int primo, int secondo);
  Esito Pressure(int canale, int primo, int secondo);
  Esito Parameter(int canale, int primo, int secondo);
  Esito Pitchbend(int canale, int primo, int secondo);
  Esito Program(int canale, int primo);
  Esito ChanPressure(int canale, int primo);
  Esito TextEvent(int tipo, int lunghezza, const char* testo);
  // Appends a tempo change at TickCorrente; -2 when the table cannot grow.
  Esito SetTempo(int32_t tempo);

  // Seconds of tick through tempo entry indice (the entry in force at tick).
  float TickToTempi(int32_t tick, int indice) const;
  // The song's words for a lyrics view, each syllable at its tick's time.
  Parole LeggiParole() const;
  // The song's duration as "MM:SS".
  const char* LeggiDurata();
  // Memory zones used by the event store.
  int LeggiAllocate() const;

  // A performance's walk over the song, the same for every player.
  // The starting point: entry 0 of the tempo table counts from tick 0, so
  // the events at tick 0 fall due at the start; then as Riavvolgi.
  void Partenza(int32_t& indice);
  // Back to the start of the song: the store rewound, entry 0 in force.
  void Riavvolgi(int32_t& indice);
  // Reads the next event of the store as Memoria::LeggiNext does; false
  // when none came (tick is then unchanged).
  bool Prossimo(int32_t& tick, uint8_t& tipo, uint8_t& status, uint8_t& primo, uint8_t& secondo, char* testo,
                size_t capacita);
  // The tempo step: moves indice on over every entry that starts at or
  // before tick, showing each tempo it passes.
  void PassoTempo(int32_t& indice, int32_t tick);
  // The due time of the event at tick, in seconds from the start: the tempo
  // step, then the tick's time through the entry in force.
  float Dovuto(int32_t& indice, int32_t tick);
  // Seconds as whole milliseconds of a performance clock: truncated, 0 for
  // no time or less, at most 2^32 - 1.
  static uint32_t InMs(float secondi);
  // Where a jump of secondi back from trascorsi whole seconds lands, never
  // before the start.
  static int16_t ObiettivoIndietro(int16_t trascorsi, int secondi);
  // Song milliseconds that reali milliseconds of the clock cover at percento
  // of the song's tempo, truncated.
  static uint32_t MsCanzone(uint32_t reali, int percento);
  // Milliseconds of the clock that canzone milliseconds of song take at
  // percento, rounded up: the first whole millisecond at which MsCanzone
  // has reached canzone.
  static uint32_t MsReali(uint32_t canzone, int percento);
  // Microseconds of the clock after song time 0 at which song time reaches
  // secondi at percento, without rounding: the time that the waits' whole
  // milliseconds (InMs, then MsReali) stand for. 0 for no time or less.
  static double UsReali(float secondi, int percento);
  // The same, but never before the whole millisecond of the clock at which
  // the waits' test for secondi passes: when a wait for secondi can end.
  static double UsAttesa(float secondi, int percento);
  // Milliseconds of the clock that a jump of secondi song seconds moves the
  // clock's origin by, modulo 2^32 (a negative jump wraps as the clock does).
  static uint32_t MsSalto(int secondi, int percento);
  // The key that note tasto of canale sounds at, moved by semitoni except
  // on channel 10 (canale 9); -1 when that lies off the keyboard. With no
  // shift the byte is kept as it is.
  static int16_t TastoTrasposto(uint8_t canale, uint8_t tasto, int semitoni);

  static constexpr int TempoMinimo = 25, TempoMassimo = 400, TrasposizioneMassima = 24;
  static constexpr uint8_t CanaleBatteria = 9;

  char Durata[24] = {};
  int32_t TickMassimo = 0;
  int32_t TickCorrente = 0;
  int16_t Formato = 0;
  int16_t NumeroTracce = 0;
  int16_t Divisione = 0;
  Interfaccia* Schermo = nullptr;
  std::unique_ptr<Memoria> Eventi;  // empty when the file was not opened
  std::vector<Esclusivo> Esclusivi;  // the system-exclusive messages, by tick
  std::vector<TestoLetto> Testi;     // the text meta events, in file order
  int16_t TracciaCorrente = -1;      // the track being read, from 0
  uint8_t Canali[16];
  // The tempo table, entries 0 to NumTempi; it grows with the song's changes.
  std::vector<int32_t> Tempi;
  std::vector<int32_t> TickTempi;
  std::vector<float> SecondiTempi;
  int32_t NumTempi = 0;
  uint8_t Suonando = 0;
  int16_t PercentoTempo = 100;  // CambiaTempo
  int8_t Semitoni = 0;          // Trasponi
  // At the song's end the performance starts again from the beginning,
  // until a stop request.
  uint8_t Ripeti = 0;

 private:
  // Seconds from entry n-1 to entry n, in double precision.
  double segmento(int32_t n) const;
  // The seconds of the last entry before rounding: each entry's seconds are
  // summed in double precision and rounded once, so long tables do not drift.
  double secondiUltimo_ = 0;
  // Orders tempo entries read out of tick order (from later tracks) and
  // recomputes their seconds; a table already in order is left as it is.
  void ordinaTempi();
  // Reads one payload of length bytes into messaggio; payloads of 32768
  // bytes or more (or of a length above 2^31) are read and dropped whole. -2 after erroreByte on failure.
  Esito leggiPayload(int32_t length, Messaggio& messaggio, bool* tenuto, const char* erroreByte);
};
