#pragma once
// The event store: every event of one song in time order, carved from large
// zones, taken as the song needs them. Records refer to each other by compact
// references (24-bit zone number and 16-bit offset), so a zone holds as many
// records as its bytes allow and the zones reach past any machine's memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/esito.h"

#pragma pack(push, 1)
// A reference to a record: zone 1..MaxZone-1 and the offset in it; zone 0 is
// empty.
struct Rif {
  uint32_t zona : 24;
  uint16_t offset;
  bool vuoto() const { return zona == 0; }
  bool operator==(const Rif& o) const { return zona == o.zona && offset == o.offset; }
};

// One entry of the time list.
struct TimeEvent {
  int32_t Tick;
  uint8_t Tipo;  // 0 channel data, 1 text, 2 sound cue
  Rif Successivo;
  union {
    Rif Dati;       // Tipo 0: first DataEvent
    Rif Testo;      // Tipo 1: the stored text
    uint8_t Suono;  // Tipo 2: sound number
  };
};

// One channel message of a time entry.
struct DataEvent {
  Rif Successivo;
  uint8_t Status;
  uint8_t Primo;
  uint8_t Secondo;
};
#pragma pack(pop)

constexpr Rif kVuoto{0, 0};

class Memoria {
 public:
  static constexpr int32_t DimensioneZona = 65200;
  static constexpr int32_t SogliaZona = 65000;
  // Slots of the zone table, slot 0 unused: as many as a reference can name
  // (about 1 TB of zones). The table itself grows with the zones taken.
  static constexpr int32_t MaxZone = int32_t(1) << 24;

  // Takes the first zone and carves the head entry. errore is 0 on success, 1
  // when the first zone was not obtained.
  explicit Memoria(int8_t& errore);
  Memoria(const Memoria&) = delete;
  Memoria& operator=(const Memoria&) = delete;

  // kZonaPresa, or kZonaNegata (after its message) when no zone can be had.
  EsitoZona AllocaZonaMemoria();

  // Carving; each returns an empty reference when no zone can be had.
  Rif AllocaTimeEventDati(int32_t tick, Rif successivo, Rif dati);
  Rif AllocaTimeEventTesto(int32_t tick, Rif successivo, Rif testo);
  Rif AllocaTimeEventSuono(int32_t tick, Rif successivo, uint8_t suono);
  Rif AllocaDataEvent(Rif successivo, uint8_t status, uint8_t primo, uint8_t secondo);
  Rif AllocaBufferTesto(const char* testo);

  // Insertions at an absolute tick; kFatto, or kFallito after their messages.
  Esito AllocaDato(int32_t tick, uint8_t status, uint8_t primo, uint8_t secondo);
  Esito AllocaTesto(int32_t tick, const char* testo);
  Esito AllocaSuono(int32_t tick, uint8_t suono);

  // Order of a channel message within its tick: 0 controllers, programs and
  // pressures; 1 note-offs and note-ons of velocity 0; 2 note-ons; 3 bends.
  // Messages of equal priority keep the order in which they were inserted.
  static uint8_t Priorita(uint8_t status, uint8_t secondo);

  // Reading: puts the position at the head entry; returns 1.
  uint8_t Rewind();
  // Delivers the next event; 1 when one was delivered, 0 at the end of the
  // song or on an error. A text is copied into testo, cut to capacita - 1
  // bytes and always terminated.
  uint8_t LeggiNext(int32_t& tick, uint8_t& tipo, uint8_t& status, uint8_t& primo, uint8_t& secondo,
                    char* testo, size_t capacita = 80);
  // Walks the store and shows its findings.
  void Verifica();

  // Record access; r must refer to a record of that kind.
  TimeEvent* tempo(Rif r) { return reinterpret_cast<TimeEvent*>(indirizzo(r)); }
  DataEvent* dato(Rif r) { return reinterpret_cast<DataEvent*>(indirizzo(r)); }
  const char* testo(Rif r) { return reinterpret_cast<const char*>(indirizzo(r)); }
  // The head entry; empty when the first zone was not obtained.
  Rif Testa() const { return testaPresente_ ? Rif{1, 0} : kVuoto; }

  std::vector<std::unique_ptr<uint8_t[]>> ZonaMemoria;  // slots 0..Allocate
  int32_t Usati = 0;
  int32_t Allocate = 0;
  uint8_t Inizializzata = 0;
  Rif Attuale = kVuoto;
  Rif DatoAttuale = kVuoto;

 private:
  uint8_t* indirizzo(Rif r) { return ZonaMemoria[r.zona].get() + r.offset; }
  // Room for size bytes in the newest zone, taking a new zone past the
  // threshold or when the rest of the zone is too small. Empty on failure.
  Rif carve(int32_t size);
  // The shared search for tick t: q is the first entry not below t (or the
  // last entry); Attuale becomes its predecessor. -2 on a broken list.
  Esito cerca(int32_t t, const char* incoerente, Rif& q, Rif& predecessore, bool datoCanale);
  Rif nuovoTempo(int32_t tick, uint8_t tipo, Rif successivo);
  // Messages of one kind of single-entry insertion (text or sound cue).
  struct Messaggi {
    const char* incoerente;
    const char* senzaPrecedente;
    const char* prima;       // new entry before q
    const char* stessoTick;  // after q at the same tick
    const char* fine;        // after q as the new last entry
  };
  Esito inserisciVoce(int32_t t, uint8_t tipo, Rif testo, uint8_t suono, const Messaggi& m);

  // Links message n into data entry e, after the last message whose
  // priority is not above its own.
  void accoda(Rif e, Rif n);
  // The last message of each priority in a data entry, recorded once its
  // list has grown past kLungo messages.
  using Coda = std::array<Rif, 4>;
  static constexpr int kLungo = 8;
  // Longer walks of the time list jump ahead through the marks.
  static constexpr int kPassiBrevi = 64;

  bool testaPresente_ = false;
  // Insertion helpers, kept outside the zones so that the zones hold
  // exactly the records. Records never move, so they stay valid.
  std::vector<std::vector<uint32_t>> numeroCoda_;  // by zone and offset / sizeof(TimeEvent); empty until needed
  std::vector<Coda> code_;
  std::map<int32_t, Rif> segni_;
  // The latest message linked into a short list, and its entry.
  Rif ultimaVoce_ = kVuoto;
  Rif ultimoDato_ = kVuoto;
  int ultimaPriorita_ = 0;  // ticks marked on long walks, with an entry there
};
