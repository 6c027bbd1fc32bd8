/*
 * Joins the pieces of system-exclusive messages into whole ones, and classifies and sorts the
 * results. Inizio opens a message, Seguito extends it, and either one passes it to the song's list
 * once it ends in f7.
 */
#include "song/esclusivi.h"

#include <algorithm>

#include "platform/midi_outputs.h"
#include "platform/sysex_kind.h"

void TracciaEsclusivi::Inizio(int32_t tick, const uint8_t* dati, size_t n) {
  corrente_.tick = tick;
  corrente_.byte.assign(dati, dati + n);
  inCorso_ = true;
  chiudiSeFinito();
}

void TracciaEsclusivi::Seguito(const uint8_t* dati, size_t n) {
  if (!inCorso_) return;
  if (corrente_.byte.size() + n > MidiOutputs::kMaxLongMsg) {
    corrente_ = Esclusivo{0, {}};
    // Further pieces of the dropped message are now ignored until the next Inizio.
    inCorso_ = false;
    return;
  }
  corrente_.byte.insert(corrente_.byte.end(), dati, dati + n);
  chiudiSeFinito();
}

void TracciaEsclusivi::chiudiSeFinito() {
  if (corrente_.byte.size() < 2 || corrente_.byte.back() != 0xF7) return;
  song_.push_back(std::move(corrente_));
  corrente_ = Esclusivo{0, {}};
  inCorso_ = false;
}

bool EReset(const Esclusivo& e) { return isSysexReset(classifySysex(e.byte.data(), e.byte.size()).kind); }

bool EVolumeGenerale(const Esclusivo& e) {
  return classifySysex(e.byte.data(), e.byte.size()).kind == SysexKind::kMasterVolume;
}

void OrdinaEsclusivi(std::vector<Esclusivo>& esclusivi) {
  // A stable sort keeps equal ticks in the order read: ticks 5 (a), 3, 5 (b) become 3, 5 (a), 5
  // (b).
  std::stable_sort(esclusivi.begin(), esclusivi.end(),
                   [](const Esclusivo& a, const Esclusivo& b) { return a.tick < b.tick; });
}
