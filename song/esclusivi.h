#pragma once
// The song's system-exclusive messages, kept beside the event store: each
// whole message (from f0 to f7) with its tick, in tick order and, within a
// tick, in the order read (track after track, file order within a track).
#include <cstddef>
#include <cstdint>
#include <vector>

struct Esclusivo {
  int32_t tick;
  std::vector<uint8_t> byte;  // f0 ... f7
};

// Assembles one track's messages: a message may come whole in one f0 event,
// or begin in an f0 event and go on in f7 continuation events until one
// ends with f7. A message not ended before the next f0 event or the end of
// its track is dropped, and so is an f7 event that continues nothing (an
// escape of other bytes), and a message that grows longer than the outputs
// take (MidiOutputs::kMaxLongMsg): nothing partial is kept.
class TracciaEsclusivi {
 public:
  explicit TracciaEsclusivi(std::vector<Esclusivo>& song) : song_(song) {}
  // An f0 event at tick; dati holds f0 and the payload.
  void Inizio(int32_t tick, const uint8_t* dati, size_t n);
  // An f7 event's payload.
  void Seguito(const uint8_t* dati, size_t n);
  // A payload too long to keep: what it belonged to is dropped.
  void Scartato() { inCorso_ = false; }

 private:
  void chiudiSeFinito();

  std::vector<Esclusivo>& song_;
  Esclusivo corrente_{0, {}};
  bool inCorso_ = false;
};

// The resets: GM System On and Off, GM2 System On, GS reset, XG System On.
bool EReset(const Esclusivo& e);
// The universal master volume.
bool EVolumeGenerale(const Esclusivo& e);

// Puts messages of several tracks in tick order, keeping the order read
// within a tick.
void OrdinaEsclusivi(std::vector<Esclusivo>& esclusivi);
