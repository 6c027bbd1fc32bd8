#include "store/memoria.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/errore.h"

Memoria::Memoria(int8_t& errore) {
  Allocate = 0;
  Inizializzata = 0;
  if (AllocaZonaMemoria() == kZonaNegata) {
    errore = 1;
    return;
  }
  Rif testa = AllocaTimeEventDati(0, kVuoto, kVuoto);
  testaPresente_ = true;
  Attuale = testa;
  errore = 0;
}

EsitoZona Memoria::AllocaZonaMemoria() {
  if (Allocate == MaxZone - 1) {
    ErroreMsg("Superate MaxZone", "Errore");
    return kZonaNegata;
  }
  const char* esaurita = N_("Non c'è memoria per l'allocazione di una nuova ZonaMemoria");
  // The tables take their slot first (slot 0 with the first zone), growing
  // geometrically; once they have room, taking the zone cannot throw.
  size_t slot = size_t(Allocate) + 1;
  try {
    if (ZonaMemoria.capacity() <= slot) ZonaMemoria.reserve(std::max<size_t>(2 * ZonaMemoria.capacity(), 64));
    if (numeroCoda_.capacity() <= slot) numeroCoda_.reserve(std::max<size_t>(2 * numeroCoda_.capacity(), 64));
  } catch (const std::bad_alloc&) {
    ErroreMsg(esaurita, "Errore");
    return kZonaNegata;
  }
  uint8_t* zona = new (std::nothrow) uint8_t[DimensioneZona];
  if (!zona) {
    ErroreMsg(esaurita, "Errore");
    return kZonaNegata;
  }
  ZonaMemoria.resize(slot);
  numeroCoda_.resize(slot);
  ZonaMemoria.emplace_back(zona);
  numeroCoda_.emplace_back();
  ++Allocate;
  Usati = 0;
  return kZonaPresa;
}

Rif Memoria::carve(int32_t size) {
  if (Allocate == 0) return kVuoto;
  if ((Usati > SogliaZona || Usati + size > DimensioneZona) && AllocaZonaMemoria() == kZonaNegata) return kVuoto;
  Rif r{static_cast<uint32_t>(Allocate), static_cast<uint16_t>(Usati)};
  Usati += size;
  return r;
}

Rif Memoria::nuovoTempo(int32_t tick, uint8_t tipo, Rif successivo) {
  Rif r = carve(sizeof(TimeEvent));
  if (r.vuoto()) return r;
  TimeEvent* e = tempo(r);
  e->Tick = tick;
  e->Tipo = tipo;
  e->Successivo = successivo;
  e->Dati = kVuoto;
  return r;
}

Rif Memoria::AllocaTimeEventDati(int32_t tick, Rif successivo, Rif dati) {
  Rif r = nuovoTempo(tick, 0, successivo);
  if (!r.vuoto()) tempo(r)->Dati = dati;
  return r;
}

Rif Memoria::AllocaTimeEventTesto(int32_t tick, Rif successivo, Rif testoRif) {
  Rif r = nuovoTempo(tick, 1, successivo);
  if (!r.vuoto()) tempo(r)->Testo = testoRif;
  return r;
}

Rif Memoria::AllocaTimeEventSuono(int32_t tick, Rif successivo, uint8_t suono) {
  Rif r = nuovoTempo(tick, 2, successivo);
  if (!r.vuoto()) tempo(r)->Suono = suono;
  return r;
}

Rif Memoria::AllocaDataEvent(Rif successivo, uint8_t status, uint8_t primo, uint8_t secondo) {
  Rif r = carve(sizeof(DataEvent));
  if (r.vuoto()) return r;
  DataEvent* d = dato(r);
  d->Successivo = successivo;
  d->Status = status;
  d->Primo = primo;
  d->Secondo = secondo;
  return r;
}

Rif Memoria::AllocaBufferTesto(const char* t) {
  size_t length = std::strlen(t);
  // A text never spans two zones; longer texts are cut to what one zone holds.
  if (length > size_t(DimensioneZona - 1)) length = size_t(DimensioneZona - 1);
  Rif r = carve(static_cast<int32_t>(length + 1));
  if (r.vuoto()) return r;
  char* copia = reinterpret_cast<char*>(indirizzo(r));
  std::memcpy(copia, t, length);
  copia[length] = '\0';
  return r;
}

uint8_t Memoria::Priorita(uint8_t status, uint8_t secondo) {
  switch (status & 0xF0) {
    case 0x80:
      return 1;
    case 0x90:
      return secondo != 0 ? 2 : 1;
    case 0xE0:
      return 3;
    default:
      return 0;
  }
}

Esito Memoria::cerca(int32_t t, const char* incoerente, Rif& q, Rif& predecessore, bool datoCanale) {
  Rif inizio = Testa();
  if (!Attuale.vuoto() && tempo(Attuale)->Tick <= t) {
    inizio = Attuale;
    // A channel message whose search would start at a text or sound entry of
    // its own tick would find no predecessor: start from the head instead.
    if (datoCanale && tempo(inizio)->Tick == t && tempo(inizio)->Tipo != 0) inizio = Testa();
  }
  // Most insertions land a few entries past the cursor. A longer walk jumps
  // once to the marked entry of the latest tick below t, and marks the
  // entries it passes (the furthest one seen of each tick), so no stretch of
  // the list is walked at length twice. Any entry below t has q ahead of it,
  // so the walk ends where a walk from the start would.
  Rif corrente = inizio, prec = kVuoto;
  bool saltato = false;
  for (int passi = 1; tempo(corrente)->Tick < t; ++passi) {
    Rif successivo = tempo(corrente)->Successivo;
    if (successivo.vuoto()) break;
    if (tempo(corrente)->Tick > tempo(successivo)->Tick) {
      ErroreMsg(incoerente, "Errore");
      return kFallito;
    }
    if (passi >= kPassiBrevi) {
      passi = 0;
      auto it = segni_.lower_bound(t);
      Rif segno = it == segni_.begin() ? kVuoto : std::prev(it)->second;
      if (!saltato && !segno.vuoto() && tempo(segno)->Tick >= tempo(corrente)->Tick && !(segno == corrente) &&
          !tempo(segno)->Successivo.vuoto()) {
        // One jump a search: a mark of this tick may lie behind the walk.
        saltato = true;
        corrente = segno;
        successivo = tempo(corrente)->Successivo;
      } else {
        int32_t tick = tempo(corrente)->Tick;  // a packed field: copied, not referred to
        segni_[tick] = corrente;
      }
    }
    prec = corrente;
    corrente = successivo;
  }
  q = corrente;
  predecessore = prec;
  Attuale = predecessore;
  return kFatto;
}

void Memoria::accoda(Rif e, Rif n) {
  TimeEvent* entry = tempo(e);
  int p = Priorita(dato(n)->Status, dato(n)->Secondo);
  std::vector<uint32_t>& numeri = numeroCoda_[e.zona];
  size_t indice = e.offset / sizeof(TimeEvent);
  if (numeri.empty() || numeri[indice] == 0) {
    // A short list is walked: n goes after the last message whose priority
    // is not above its own. A long one has the tails of its runs recorded.
    Rif prima = kVuoto, dopo = entry->Dati;
    // Messages of one track at one tick come in a row: one of a priority not
    // below the previous one's goes after it.
    if (e == ultimaVoce_ && p >= ultimaPriorita_) {
      prima = ultimoDato_;
      dopo = dato(prima)->Successivo;
    }
    ultimaVoce_ = e;
    ultimoDato_ = n;
    ultimaPriorita_ = p;
    int passi = 0;
    while (!dopo.vuoto() && Priorita(dato(dopo)->Status, dato(dopo)->Secondo) <= p && passi < kLungo) {
      prima = dopo;
      dopo = dato(dopo)->Successivo;
      ++passi;
    }
    if (passi < kLungo) {
      dato(n)->Successivo = dopo;
      if (prima.vuoto())
        entry->Dati = n;
      else
        dato(prima)->Successivo = n;
      return;
    }
    if (numeri.empty()) numeri.assign(size_t(DimensioneZona) / sizeof(TimeEvent) + 1, 0);
    if (code_.empty()) code_.emplace_back();  // number 0 stands for none
    numeri[indice] = uint32_t(code_.size());
    Coda c{};
    for (Rif d = entry->Dati; !d.vuoto(); d = dato(d)->Successivo) c[Priorita(dato(d)->Status, dato(d)->Secondo)] = d;
    code_.push_back(c);
  }
  Coda& c = code_[numeri[indice]];
  int k = p;
  while (k >= 0 && c[k].vuoto()) --k;
  if (k < 0) {
    dato(n)->Successivo = entry->Dati;
    entry->Dati = n;
  } else {
    DataEvent* prima = dato(c[k]);
    dato(n)->Successivo = prima->Successivo;
    prima->Successivo = n;
  }
  c[p] = n;
}

Esito Memoria::AllocaDato(int32_t t, uint8_t status, uint8_t primo, uint8_t secondo) {
  if (!testaPresente_) {
    ErroreMsg("Memoria vuota", "Errore");
    return kFallito;
  }
  Rif q, pred;
  if (cerca(t, N_("Struttura memoria incoerente (Alloca)"), q, pred, true) == -2) return kFallito;
  TimeEvent* entry = tempo(q);
  if (entry->Tick == t && entry->Tipo == 0) {
    Rif nuovo = AllocaDataEvent(kVuoto, status, primo, secondo);
    if (nuovo.vuoto()) {
      ErroreMsg("Errore AllocaDataEventDato (caso 1)", "Errore");
      return kFallito;
    }
    accoda(q, nuovo);
    return kFatto;
  }
  if (entry->Tick >= t) {
    Rif nuovo = AllocaDataEvent(kVuoto, status, primo, secondo);
    if (nuovo.vuoto()) {
      ErroreMsg("AllocaDataEventDato (caso 2)", "Errore");
      return kFallito;
    }
    if (pred.vuoto()) {
      ErroreMsg("Precedente==Null (Alloca)", "Errore");
      return kFallito;
    }
    Rif e = AllocaTimeEventDati(t, q, nuovo);
    if (e.vuoto()) {
      ErroreMsg("AllocaTimeEventDato (caso 2)", "Errore");
      return kFallito;
    }
    tempo(pred)->Successivo = e;
    return kFatto;
  }
  Rif nuovo = AllocaDataEvent(kVuoto, status, primo, secondo);
  if (nuovo.vuoto()) {
    ErroreMsg("AllocaDataEventDato (caso 3)", "Errore");
    return kFallito;
  }
  Rif e = AllocaTimeEventDati(t, kVuoto, nuovo);
  if (e.vuoto()) {
    ErroreMsg("AllocaTimeEventDato (caso 3)", "Errore");
    return kFallito;
  }
  tempo(q)->Successivo = e;
  return kFatto;
}

Esito Memoria::AllocaTesto(int32_t t, const char* testoNuovo) {
  static const Messaggi m{N_("Struttura memoria incoerente (AllocaTesto)"), N_("Precedente==Null (AllocaTesto)"),
                          N_("AllocaTimeEventTesto (caso 1)"), N_("AllocaTimeEventTesto"), N_("AllocaTimeEventTesto")};
  if (!testaPresente_) {
    ErroreMsg("Memoria vuota", "Errore");
    return kFallito;
  }
  Rif copia = AllocaBufferTesto(testoNuovo);
  if (copia.vuoto()) {
    ErroreMsg("AllocaTestoTemporaneo", "Errore");
    return kFallito;
  }
  return inserisciVoce(t, 1, copia, 0, m);
}

Esito Memoria::AllocaSuono(int32_t t, uint8_t suono) {
  static const Messaggi m{N_("Struttura memoria incoerente (AllocaSuono)"), N_("Precedente==Null (AllocaSuono)"),
                          N_("AllocaTimeEventSuono (caso 1)"), N_("AllocaTimeEventSuono (caso 2)"),
                          N_("AllocaTimeEventSuono (caso 3)")};
  if (!testaPresente_) {
    ErroreMsg("Memoria vuota", "Errore");
    return kFallito;
  }
  return inserisciVoce(t, 2, kVuoto, suono, m);
}

Esito Memoria::inserisciVoce(int32_t t, uint8_t tipo, Rif testoRif, uint8_t suono, const Messaggi& m) {
  Rif q, pred;
  if (cerca(t, m.incoerente, q, pred, false) == -2) return kFallito;
  int32_t tickQ = tempo(q)->Tick;
  bool prima = tickQ > t;
  if (prima && pred.vuoto()) {
    ErroreMsg(m.senzaPrecedente, "Errore");
    return kFallito;
  }
  // Before q when q is past t; otherwise directly after q.
  Rif successivo = prima ? q : tempo(q)->Successivo;
  Rif e = tipo == 1 ? AllocaTimeEventTesto(t, successivo, testoRif) : AllocaTimeEventSuono(t, successivo, suono);
  if (e.vuoto()) {
    ErroreMsg(prima ? m.prima : (tickQ == t ? m.stessoTick : m.fine), "Errore");
    return kFallito;
  }
  tempo(prima ? pred : q)->Successivo = e;
  return kFatto;
}
