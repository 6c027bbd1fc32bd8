#include "song/esclusivi.h"

#include <algorithm>

#include "platform/midi_outputs.h"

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

bool EReset(const Esclusivo& e) {
  const std::vector<uint8_t>& m = e.byte;
  size_t n = m.size();
  bool gm = n == 6 && m[1] == 0x7E && m[3] == 0x09 && (m[4] == 0x01 || m[4] == 0x02 || m[4] == 0x03);
  bool gs = n == 11 && m[1] == 0x41 && m[3] == 0x42 && m[4] == 0x12 && m[5] == 0x40 && m[6] == 0x00 && m[7] == 0x7F;
  bool xg = n == 9 && m[1] == 0x43 && (m[2] & 0xF0) == 0x10 && m[3] == 0x4C && m[4] == 0 && m[5] == 0 && m[6] == 0x7E;
  return gm || gs || xg;
}

bool EVolumeGenerale(const Esclusivo& e) {
  const std::vector<uint8_t>& m = e.byte;
  return m.size() == 8 && m[1] == 0x7F && m[3] == 0x04 && m[4] == 0x01;
}

void OrdinaEsclusivi(std::vector<Esclusivo>& esclusivi) {
  std::stable_sort(esclusivi.begin(), esclusivi.end(),
                   [](const Esclusivo& a, const Esclusivo& b) { return a.tick < b.tick; });
}
