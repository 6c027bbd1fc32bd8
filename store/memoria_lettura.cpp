// Reading the store back in time order, and verifying it.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/errore.h"
#include "store/memoria.h"

// Reading walks the time list with two cursors: Attuale is the entry being read and DatoAttuale
// the message last delivered from it. Rewind must come before the first LeggiNext. The insertions
// move Attuale too, so one made during a reading shifts the reading position.
uint8_t Memoria::Rewind() {
  Attuale = Testa();
  DatoAttuale = kVuoto;
  Inizializzata = 1;
  return 1;
}

// DatoAttuale is advanced before delivery: an entry with messages A and B gives A, then B, and the
// third call finds the chain ended and goes on to the next entry.
uint8_t Memoria::LeggiNext(int32_t& tick, uint8_t& tipo, uint8_t& status, uint8_t& primo, uint8_t& secondo,
                           char* testoOut, size_t capacita) {
  if (Inizializzata == 0) {
    ErroreMsg("Memoria non inizializzata", "Errore");
    return 0;
  }
  for (;;) {
    if (Attuale.vuoto()) return 0;
    TimeEvent* e = tempo(Attuale);
    if (e->Tipo != 0) {
      tick = e->Tick;
      if (e->Tipo == 1) {
        if (capacita > 0) {
          const char* t = testo(e->Testo);
          size_t n = std::strlen(t);
          // With the default capacity of 80, at most 79 bytes are copied, leaving room for the
          // terminator.
          if (n > capacita - 1) n = capacita - 1;
          std::memcpy(testoOut, t, n);
          testoOut[n] = '\0';
        }
        tipo = 1;
      } else {
        // A sound cue's number travels in status; primo and secondo keep the caller's values.
        status = e->Suono;
        tipo = 2;
      }
      Attuale = e->Successivo;
      DatoAttuale = kVuoto;
      return 1;
    }
    if (DatoAttuale.vuoto()) {
      DatoAttuale = e->Dati;
      // The head entry is carved at tick 0 without messages, so an empty chain is accepted there
      // and skipped below.
      if (DatoAttuale.vuoto() && e->Tick != 0) {
        ErroreMsg("Primo DataEvent NULL, errore nella memoria", "Errore");
        return 0;
      }
    } else {
      DatoAttuale = dato(DatoAttuale)->Successivo;
    }
    if (DatoAttuale.vuoto()) {
      Attuale = e->Successivo;
      continue;
    }
    DataEvent* d = dato(DatoAttuale);
    tick = e->Tick;
    status = d->Status;
    primo = d->Primo;
    secondo = d->Secondo;
    tipo = 0;
    return 1;
  }
}

void Memoria::Verifica() {
  if (Testa().vuoto()) {
    ErroreMsg("Memoria vuota", "Errore");
    return;
  }
  char text[128];
  int32_t conta = 0;
  Rif precedente = Testa();
  for (Rif r = tempo(precedente)->Successivo; !r.vuoto(); precedente = r, r = tempo(r)->Successivo) {
    ++conta;
    const TimeEvent* e = tempo(r);
    const TimeEvent* p = tempo(precedente);
    if (e->Tick < p->Tick) {
      ErroreMsg("Ticks precedente > Ticks corrente", "Errore");
      return;
    }
    // Channel messages of one tick share a single entry, which comes ahead of that tick's texts
    // and cues.
    if (e->Tick == p->Tick && e->Tipo == 0) {
      std::snprintf(text, sizeof text, traduci("Ticks precedente == Ticks corrente e non testo conta %li ticks %li"),
                    long(conta), long(e->Tick));
      ErroreMsg(text, "Errore");
    }
    if (e->Tipo == 0 && e->Dati.vuoto()) {
      std::snprintf(text, sizeof text, traduci("Attuale->DatoAttuale Null conta %li ticks %li"), long(conta),
                    long(e->Tick));
      ErroreMsg(text, "Errore");
    }
    if (e->Tipo != 0 && !e->Successivo.vuoto()) {
      const TimeEvent* s = tempo(e->Successivo);
      if (s->Tick == e->Tick && s->Tipo == 0) {
        std::snprintf(text, sizeof text, traduci("Ticks corrente==Ticks successivo e non testo conta %li ticks %li"),
                      long(conta), long(e->Tick));
        ErroreMsg(text, "Errore");
      }
    }
  }
  // The count began after the head, hence the 1 added.
  std::snprintf(text, sizeof text, traduci("Memoria ok, %li timeevents"), long(conta) + 1);
  ErroreMsg(text, "OK");
}
