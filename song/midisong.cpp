/*
 * Loads a whole song while the object is constructed: the header, then track after track.
 * LeggiTraccia reads each event's delta and status and passes channel messages to ChanMessage,
 * meta events to MetaEvent and exclusive payloads to its TracciaEsclusivi. The handlers stamp what
 * they store with TickCorrente, so it must be brought up to date before they run. AncoraDaLeggere,
 * lowered by each byte read, decides where the header and a track end. Every track starts again
 * from tick 0, so tempo changes and exclusives are put in order only after the last one.
 */
#include "song/midisong.h"

#include <cstdio>
#include <new>
#include <string>

#include "platform/arresto.h"
#include "platform/errore.h"

namespace {
// Data bytes after a status byte, by its high four bits.
constexpr int NumArgomenti[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 2, 0};
constexpr int32_t kMaxPayload = 32767;
// Events, or payload bytes, read between two looks at the stop request.
constexpr uint32_t kPassoArresto = 1u << 16;
}  // namespace

MidiSong::MidiSong(const char* path, int8_t& errore, Interfaccia* schermo) : FileGenerico(path, errore) {
  Schermo = schermo;
  TickCorrente = 0;
  TickMassimo = 0;
  NumTempi = 0;
  // Entry 0 is the standard's default tempo, 500000 microseconds a quarter note or 120 beats a
  // minute, in force until the first change. The three tables keep NumTempi + 1 entries each.
  Tempi.assign(1, 500000);
  TickTempi.assign(1, 0);
  SecondiTempi.assign(1, 0.0f);
  secondiUltimo_ = 0;
  for (uint8_t& c : Canali) c = 1;
  // The tempo table is already valid here, but Eventi stays empty: code that uses the store must
  // allow for that.
  if (errore == -2) return;
  int8_t erroreMemoria = 0;
  Eventi.reset(new (std::nothrow) Memoria(erroreMemoria));
  if (!Eventi) {
    ErroreMsg("Memoria Esaurita allocando la prima zona", "Errore");
    errore = -2;
    return;
  }
  if (erroreMemoria != 0) {
    errore = erroreMemoria;
    return;
  }
  try {
    if (CaricaDalFile() == -2) errore = -2;
  } catch (const std::bad_alloc&) {
    // What the file holds does not fit in memory: the song stays as far as it was read.
    ErroreMsg("Memoria Esaurita leggendo il file", "Errore");
    errore = -2;
  }
  try {
    // Runs after a failed load too, so that the part that was read gets its times in tick order.
    ordinaTempi();
  } catch (const std::bad_alloc&) {
    // The table stays in the order read: times are then wrong, never unsafe.
    ErroreMsg("Memoria Esaurita leggendo il file", "Errore");
    errore = -2;
  }
  OrdinaEsclusivi(Esclusivi);
}

MidiSong::~MidiSong() = default;

// The mask keeps the index inside the 16 entries: 16 lands on channel 0.
void MidiSong::ToggleChan(uint8_t canale, uint8_t valore) { Canali[canale & 0x0F] = valore; }

Esito MidiSong::CaricaDalFile() {
  if (LeggiHeader() == -2) {
    ErroreMsg("Errore nella lettura dell'Header", "Errore");
    return kFallito;
  }
  // The header's track count is only an upper limit: with 5 announced and 3 present, the fourth
  // call returns -1 at the end of the file and the load still succeeds.
  for (int i = 0; i < NumeroTracce; ++i) {
    int8_t r = LeggiTraccia();
    if (r == -1) break;
    if (r == -2) {
      // A load stopped by a signal is no damage of the file.
      if (!arrestoRichiesto()) ErroreMsg("Errore nella lettura di una traccia", "Errore");
      return kFallito;
    }
  }
  return kFatto;
}

Esito MidiSong::LeggiHeader() {
  // Takes -1 as well as -2: a file that ends here is a failure, while at a track tag it is a
  // normal end.
  if (LeggiCaratteri("MThd") < 0) return kFallito;
  AncoraDaLeggere = Leggi32bit();
  if (AncoraDaLeggere == -2) return kFallito;
  Formato = Leggi16bit();
  if (Formato == -2) return kFallito;
  if (Formato == 2) {
    ErroreMsg("Il formato 2 del Midi File non è supportato", "Errore");
    return kFallito;
  }
  NumeroTracce = Leggi16bit();
  if (NumeroTracce == -2) return kFallito;
  Divisione = Leggi16bit();
  if (Divisione == -2) return kFallito;
  // The three fields above took 6 bytes off the count. A header that declares 8 leaves 2, skipped
  // here so that the next read starts at the track tag.
  while (AncoraDaLeggere > 0) {
    if (LeggiC() == -2) return kFallito;
  }
  return kFatto;
}

Esito MidiSong::leggiPayload(int32_t length, Messaggio& messaggio, bool* tenuto, const char* erroreByte) {
  // A length with its top bit set reads as negative: skipped whole, like any
  // other length the buffer does not take.
  bool keep = length >= 0 && length <= kMaxPayload;
  // Set before reading, so the caller can tell a payload dropped for its length, which still
  // returns 0, from one it may use.
  if (tenuto) *tenuto = keep;
  for (uint32_t i = 0; i < static_cast<uint32_t>(length); ++i) {
    // First looks after 65535 bytes, so only payloads too long to be kept ever get this far.
    if (i % kPassoArresto == kPassoArresto - 1 && arrestoRichiesto()) return kFallito;
    int c = LeggiC();
    if (c == -2) {
      ErroreMsg(erroreByte, "Errore");
      return kFallito;
    }
    if (keep && messaggio.add(c) == -2) return kFallito;
  }
  return kFatto;
}

Esito MidiSong::LeggiTraccia() {
  int8_t tag = LeggiCaratteri("MTrk");
  if (tag == -1) return kFineFile;
  if (tag == -2) return kFallito;
  AncoraDaLeggere = Leggi32bit();
  if (AncoraDaLeggere == -2) {
    ErroreMsg("Errore nella lettura della variabile AncoraDaLeggere", "Errore");
    return kFallito;
  }
  // Delta times add up from the start of each track. TracciaCorrente begins at -1, so the first
  // track is 0.
  TickCorrente = 0;
  ++TracciaCorrente;
  TracciaEsclusivi esclusivi(Esclusivi);
  // 0 means no status yet: a track cannot carry on with the running status of the one before.
  int runningStatus = 0;
  Messaggio messaggio;
  // The declared length ends the track, not an end-of-track event, which MetaEvent ignores. An
  // event that crosses the end is still read whole, and the count, now negative, stops the loop.
  for (uint32_t eventi = 1; AncoraDaLeggere > 0; ++eventi) {
    if (eventi % kPassoArresto == 0 && arrestoRichiesto()) return kFallito;
    int32_t delta = LeggiVari();
    if (delta == -2) {
      ErroreMsg("Errore nella lettura del DeltaTime", "Errore");
      return kFallito;
    }
    // Added as unsigned, so a sum past 2^31 wraps instead of overflowing a signed integer.
    TickCorrente = static_cast<int32_t>(static_cast<uint32_t>(TickCorrente) + static_cast<uint32_t>(delta));
    // Taken before the event is known, so a delay ahead of an ignored event, such as the end of
    // the track, still lengthens the song.
    if (TickCorrente > TickMassimo) TickMassimo = TickCorrente;

    int b = LeggiC();
    if (b == -2) {
      ErroreMsg("Errore nella lettura dello Status Byte", "Errore");
      return kFallito;
    }
    bool runningUsed = false;
    // With a running status, b is already the first data byte: after 90 3C 40, the event 3C 00 is
    // another note-on for key 3C, with velocity 0.
    if (b < 0x80) {
      if (runningStatus == 0) {
        ErroreMsg("Running Status inaspettato", "Errore");
        return kFallito;
      }
      runningUsed = true;
    } else {
      // Exclusive and meta events replace the running status too. A data byte right after one
      // finds a count of 0 below and ends in BadByte.
      runningStatus = b;
    }

    int count = NumArgomenti[runningStatus >> 4];
    if (count != 0) {
      int primo = b;
      if (!runningUsed) {
        primo = LeggiC();
        if (primo == -2) {
          ErroreMsg("Errore nella lettura del primo argomento", "Errore");
          return kFallito;
        }
      }
      int secondo = 0;
      if (count == 2) {
        secondo = LeggiC();
        if (secondo == -2) {
          ErroreMsg("Errore nella lettura del secondo argomento", "Errore");
          return kFallito;
        }
      }
      if (ChanMessage(runningStatus, primo, secondo) == -2) {
        ErroreMsg("Errore nel Channel Message", "Errore");
        return kFallito;
      }
      continue;
    }

    int8_t r = 0;
    if (b == 0xF0) {
      int32_t length = LeggiVari();
      if (length == -2) {
        ErroreMsg("Errore nella lettura della lunghezza del system exclusive", "Errore");
        return kFallito;
      }
      messaggio.Lunghezza = 0;
      // The file's length does not count the F0, so it is put back in front: a length of 5 makes a
      // message of 6 bytes.
      if (messaggio.add(0xF0) == -2) return kFallito;
      bool tenuto = true;
      r = leggiPayload(length, messaggio, &tenuto, N_("Errore nella lettura di un carattere Sysex"));
      if (r == 0 && tenuto)
        esclusivi.Inizio(TickCorrente, messaggio.Buffer.get(), size_t(messaggio.Lunghezza));
      else if (r == 0)
        esclusivi.Scartato();
    } else if (b == 0xF7) {
      int32_t length = LeggiVari();
      if (length == -2) {
        ErroreMsg("Errore nella lunghezza di Sysex Continuation", "Errore");
        return kFallito;
      }
      // A continuation carries only its own bytes, so no status byte is added in front of them.
      messaggio.Lunghezza = 0;
      bool tenuto = true;
      r = leggiPayload(length, messaggio, &tenuto, N_("Errore nella lettura di un carattere Sysex Continuation"));
      if (r == 0 && tenuto)
        esclusivi.Seguito(messaggio.Buffer.get(), size_t(messaggio.Lunghezza));
      else if (r == 0)
        esclusivi.Scartato();
    } else if (b == 0xFF) {
      int tipo = LeggiC();
      if (tipo == -2) {
        ErroreMsg("Errore nella lettura del tipo Meta Event", "Errore");
        return kFallito;
      }
      int32_t length = LeggiVari();
      if (length == -2) {
        ErroreMsg("Errore nella lettura della lunghezza del Meta Event", "Errore");
        return kFallito;
      }
      messaggio.Lunghezza = 0;
      bool tenuto = true;
      r = leggiPayload(length, messaggio, &tenuto, N_("Errore nella lettura di un carattere di un messaggio"));
      // A meta event with a dropped payload is passed over and the track goes on.
      if (r == 0 && tenuto && MetaEvent(tipo, messaggio) == -2) {
        ErroreMsg("Errore nell'esecuzione del Meta Event", "Errore");
        return kFallito;
      }
    } else {
      // Reached by the status bytes F1 to F6 and F8 to FE, and by a data byte whose running status
      // is F0 or above.
      BadByte(static_cast<uint8_t>(b));
      return kFallito;
    }
    if (r != 0) return kFallito;
  }
  return kFatto;
}

void MidiSong::BadByte(uint8_t byte) {
  char text[32];
  std::snprintf(text, sizeof text, traduci("unexpected byte: 0x%02x"), byte);
  ErroreMsg(text, "Errore");
}

Esito MidiSong::MetaEvent(int tipo, const Messaggio& messaggio) {
  // The buffer is null until the track stores its first payload byte, so an empty event before
  // that has nothing to read.
  if (!messaggio.Buffer) return kFatto;
  if (tipo >= 0x01 && tipo <= 0x0F) {
    // The payload has no closing zero, and TextEvent needs a C string.
    std::string testo(reinterpret_cast<const char*>(messaggio.Buffer.get()),
                      static_cast<size_t>(messaggio.Lunghezza));
    return TextEvent(tipo, messaggio.Lunghezza, testo.c_str());
  }
  if (tipo == 0x51) {
    // A tempo needs three bytes; a shorter event is ignored.
    if (messaggio.Lunghezza < 3) return kFatto;
    const uint8_t* p = messaggio.Buffer.get();
    // The three bytes are big-endian: 07 A1 20 is 500000. With 0 on top the tempo cannot be
    // negative.
    return SetTempo(to32bit(0, p[0], p[1], p[2]));
  }
  return kFatto;
}

// Splits the status into kind and channel, 93 into 90 and 3; store adds them together again.
// Program change and channel pressure have one data byte, so secondo is left out.
Esito MidiSong::ChanMessage(int status, int primo, int secondo) {
  int canale = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80:
      return NoteOff(canale, primo, secondo);
    case 0x90:
      return NoteOn(canale, primo, secondo);
    case 0xA0:
      return Pressure(canale, primo, secondo);
    case 0xB0:
      return Parameter(canale, primo, secondo);
    case 0xC0:
      return Program(canale, primo);
    case 0xD0:
      return ChanPressure(canale, primo);
    case 0xE0:
      return Pitchbend(canale, primo, secondo);
    default:
      return kFatto;
  }
}

namespace {
Esito store(Memoria& m, int32_t tick, int kind, int canale, int primo, int secondo) {
  return m.AllocaDato(tick, static_cast<uint8_t>(kind + canale), static_cast<uint8_t>(primo),
                      static_cast<uint8_t>(secondo));
}
}  // namespace

Esito MidiSong::NoteOff(int c, int p, int s) { return store(*Eventi, TickCorrente, 0x80, c, p, s); }
// A note-on with velocity 0 is stored as it came, not turned into a note-off.
Esito MidiSong::NoteOn(int c, int p, int s) { return store(*Eventi, TickCorrente, 0x90, c, p, s); }
Esito MidiSong::Pressure(int c, int p, int s) { return store(*Eventi, TickCorrente, 0xA0, c, p, s); }
Esito MidiSong::Parameter(int c, int p, int s) { return store(*Eventi, TickCorrente, 0xB0, c, p, s); }
Esito MidiSong::Pitchbend(int c, int p, int s) { return store(*Eventi, TickCorrente, 0xE0, c, p, s); }
Esito MidiSong::ChanPressure(int c, int p) { return store(*Eventi, TickCorrente, 0xD0, c, p, 0); }

Esito MidiSong::Program(int c, int p) {
  // The display hears of the program while the song loads, before any performance.
  if (Schermo) Schermo->SendProgramChange(static_cast<uint8_t>(c), static_cast<uint8_t>(p));
  return store(*Eventi, TickCorrente, 0xC0, c, p, 0);
}

// The text is kept twice: in Testi with its type and track, and in the event store among the other
// events of its tick.
Esito MidiSong::TextEvent(int tipo, int, const char* testo) {
  Testi.push_back({TickCorrente, static_cast<uint8_t>(tipo), TracciaCorrente, testo});
  return Eventi->AllocaTesto(TickCorrente, testo);
}

Esito MidiSong::SetTempo(int32_t tempo) {
  try {
    Tempi.push_back(tempo);
    TickTempi.push_back(TickCorrente);
    SecondiTempi.push_back(0.0f);
  } catch (const std::bad_alloc&) {
    // No memory for one more entry: the table stays as it was.
    Tempi.resize(size_t(NumTempi) + 1);
    TickTempi.resize(size_t(NumTempi) + 1);
    ErroreMsg("Superati MaxTempi", "Errore");
    return kFallito;
  }
  int32_t n = ++NumTempi;
  // segmento works from entries n-1 and n, so both must be in the tables first. For a change from
  // a later track, out of tick order, the seconds are provisional until ordinaTempi recomputes
  // them.
  secondiUltimo_ += segmento(n);
  SecondiTempi[n] = static_cast<float>(secondiUltimo_);
  return kFatto;
}
