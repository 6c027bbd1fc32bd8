#include "tools/terminal_keys.h"

namespace {
// Length of the sequence that starts p (ESC or a UTF-8 lead byte), 0 while it
// is unfinished; sets tasto when it is a known key.
size_t sequenza(const std::string& p, bool& conosciuto, Tasto& tasto) {
  conosciuto = false;
  const unsigned char c = static_cast<unsigned char>(p[0]);
  if (c != 0x1B) {
    size_t n = c < 0xC2 || c > 0xF4 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    for (size_t i = 1; i < n && i < p.size(); ++i)
      if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;  // broken: dropped
    if (p.size() < n) return 0;
    conosciuto = c >= 0x80 ? n > 1 : (c >= 0x20 && c != 0x7F);
    tasto = {Tasto::kCarattere, p.substr(0, n)};
    return n;
  }
  if (p.size() < 2) return 0;
  if (p[1] == 'O') {  // SS3: ESC O final
    if (p.size() < 3) return 0;
    const char f = p[2];
    conosciuto = true;
    if (f == 'A') tasto = {Tasto::kSu, {}};
    else if (f == 'B') tasto = {Tasto::kGiu, {}};
    else if (f == 'C') tasto = {Tasto::kDestra, {}};
    else if (f == 'D') tasto = {Tasto::kSinistra, {}};
    else conosciuto = false;
    return 3;
  }
  if (p[1] != '[') {  // not a sequence: Escape, then what follows on its own
    conosciuto = true;
    tasto = {Tasto::kEsc, {}};
    return 1;
  }
  // CSI: parameters and intermediates (0x20-0x3F) up to a final byte.
  size_t i = 2;
  while (i < p.size() && static_cast<unsigned char>(p[i]) >= 0x20 && static_cast<unsigned char>(p[i]) <= 0x3F) ++i;
  if (i == p.size()) return 0;
  const std::string parametri = p.substr(2, i - 2);
  const char f = p[i];
  // Modifiers ("1;5C") leave the key what it is.
  const std::string primo = parametri.substr(0, parametri.find(';'));
  conosciuto = true;
  if (f == 'A') tasto = {Tasto::kSu, {}};
  else if (f == 'B') tasto = {Tasto::kGiu, {}};
  else if (f == 'C') tasto = {Tasto::kDestra, {}};
  else if (f == 'D') tasto = {Tasto::kSinistra, {}};
  else if (f == '~' && primo == "5") tasto = {Tasto::kPaginaSu, {}};
  else if (f == '~' && primo == "6") tasto = {Tasto::kPaginaGiu, {}};
  else conosciuto = false;
  return i + 1;
}
}  // namespace

std::vector<Tasto> LettoreTasti::leggi(const std::string& bytes, uint32_t nowMs) {
  std::vector<Tasto> tasti;
  if (attesa_.empty()) da_ = nowMs;
  attesa_ += bytes;
  while (!attesa_.empty()) {
    bool conosciuto;
    Tasto tasto{Tasto::kCarattere, {}};
    size_t n = sequenza(attesa_, conosciuto, tasto);
    if (n == 0) {
      if (static_cast<uint32_t>(nowMs - da_) < kAttesaEscMs) break;
      // Nothing more came: an Escape stands alone, anything else is dropped.
      if (attesa_[0] == 0x1B) tasti.push_back({Tasto::kEsc, {}});
      n = 1;
      conosciuto = false;
    }
    if (conosciuto) tasti.push_back(tasto);
    attesa_.erase(0, n);
    da_ = nowMs;
  }
  return tasti;
}
