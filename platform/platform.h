#pragma once
// The services of the machine that a song and its player use, handed to the
// song when it is built. Pointers are not owned: the services outlive every
// song built on them.
#include <cstdint>

#include "platform/clock.h"
#include "platform/midi_outputs.h"
#include "platform/preparativi.h"
#include "platform/pump.h"
#include "platform/sample_player.h"
#include "platform/scadenze.h"
#include "platform/tone_generator.h"

struct Platform {
  // The services as flags, to name those a player cannot do without.
  enum Servizio : uint8_t { kClock = 1, kPump = 2, kMidi = 4, kTone = 8, kSamples = 16 };

  Clock* clock = nullptr;
  Pump* pump = nullptr;
  MidiOutputs* midi = nullptr;
  ToneGenerator* tone = nullptr;
  SamplePlayer* samples = nullptr;
  // Optional, not a service: where the players tell when what they do next
  // falls due.
  Scadenze* scadenze = nullptr;
  // Optional, not a service: the notice that the machine's audio output
  // could not be opened, so what it would sound plays into silence; nullptr
  // while there is one.
  const char* senzaAudio = nullptr;
  // Optional: what a front end runs around each performance in real time.
  Preparativi* preparativi = nullptr;

  // True when every service named in servizi is there.
  bool fornisce(uint8_t servizi) const;
};

// For the length of a performance: the platform's preparativi before it, on
// its pump, and after it when this goes; nothing without them.
//   { PreparativiInUso preparativi(p, [&] { return fermato; }); song.Reset(); song.Suona(); }
class PreparativiInUso {
 public:
  explicit PreparativiInUso(const Platform& p, const std::function<bool()>& fermato = nullptr)
      : preparativi_(p.pump ? p.preparativi : nullptr) {
    if (preparativi_) preparativi_->prima(*p.pump, fermato);
  }
  ~PreparativiInUso() {
    if (preparativi_) preparativi_->dopo();
  }
  PreparativiInUso(const PreparativiInUso&) = delete;
  PreparativiInUso& operator=(const PreparativiInUso&) = delete;

 private:
  Preparativi* preparativi_;
};
