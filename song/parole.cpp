#include "song/parole.h"

#include <algorithm>

#include "song/midisong.h"
#include "song/song_text.h"

namespace {
constexpr uint8_t kTesto = 0x01, kNomeTraccia = 0x03, kLirica = 0x05;

bool nomeParole(const std::string& nome) {
  std::string n;
  for (char c : nome)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') n += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return n == "words";
}

enum Stacco { kNessuno, kRiga, kParagrafo };

class Impaginatore {
 public:
  explicit Impaginatore(Parole& p) : p_(p) {}
  void stacco(Stacco s) { pendente_ = std::max(pendente_, s); }
  // A line end of the text: a second one before the next syllable (a blank
  // line), or a lone LF, ends the paragraph.
  void fineRiga(bool lf) { stacco(lf || ++fini_ > 1 ? kParagrafo : kRiga); }
  // testo in UTF-8.
  void sillaba(int32_t tick, float secondi, std::string testo) {
    if (testo.empty()) return;
    std::replace(testo.begin(), testo.end(), '\t', ' ');
    if (p_.righe.empty() || pendente_ != kNessuno) {
      RigaParole r;
      r.paragrafo = !p_.righe.empty() && pendente_ == kParagrafo;
      r.prima = p_.sillabe.size();
      p_.righe.push_back(r);
      pendente_ = kNessuno;
    }
    fini_ = 0;
    p_.sillabe.push_back({tick, secondi, std::move(testo)});
    ++p_.righe.back().quante;
  }

 private:
  Parole& p_;
  Stacco pendente_ = kNessuno;
  int fini_ = 0;
};

// One event's text: leading "\" starts a paragraph and "/" a line, as .kar
// files mark them; inside it CR (or CR LF) ends the line and a lone LF or a
// blank line the paragraph, as lyric events mark them.
void impagina(Impaginatore& imp, const TestoLetto& t, float secondi) {
  // Decoded whole, as the dialog's text line decodes it; the markers are
  // ASCII either way.
  const std::string b = testoInUtf8(t.byte);
  size_t i = 0;
  for (; i < b.size() && (b[i] == '/' || b[i] == '\\'); ++i) imp.stacco(b[i] == '\\' ? kParagrafo : kRiga);
  std::string pezzo;
  while (i < b.size()) {
    if (b[i] != '\r' && b[i] != '\n') {
      pezzo += b[i++];
      continue;
    }
    imp.sillaba(t.tick, secondi, pezzo);
    pezzo.clear();
    const bool crlf = b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n';
    imp.fineRiga(b[i] == '\n');
    i += crlf ? 2 : 1;
  }
  imp.sillaba(t.tick, secondi, pezzo);
}

void intestazione(Parole& p, const std::string& byte) {
  const char chiave = byte.size() > 1 ? byte[1] : 0;
  const std::string testo = testoInUtf8(byte);
  std::string valore = testo.substr(std::min<size_t>(2, testo.size()));
  while (!valore.empty() && (valore.back() == '\r' || valore.back() == '\n' || valore.back() == ' ')) valore.pop_back();
  if (chiave == 'T' && p.titolo.empty())
    p.titolo = valore;
  else if (chiave == 'T' || chiave == 'I')
    p.informazioni.push_back(valore);
  else
    p.altre.push_back(testo);
}
}  // namespace

Parole Parole::Da(const std::vector<TestoLetto>& testi, const std::function<float(int32_t)>& secondi) {
  // The words tracks: those named "Words", or else those with "@" headers.
  std::vector<int16_t> nominate, conIntestazioni;
  for (const TestoLetto& t : testi) {
    if (t.tipo == kNomeTraccia && nomeParole(t.byte)) nominate.push_back(t.traccia);
    if (t.tipo == kTesto && !t.byte.empty() && t.byte[0] == '@') conIntestazioni.push_back(t.traccia);
  }
  const std::vector<int16_t>& tracce = nominate.empty() ? conIntestazioni : nominate;
  auto diParole = [&](const TestoLetto& t) {
    return t.tipo == kTesto && std::find(tracce.begin(), tracce.end(), t.traccia) != tracce.end();
  };
  bool karaoke = false;
  for (const TestoLetto& t : testi) karaoke = karaoke || (diParole(t) && !t.byte.empty() && t.byte[0] != '@');

  Parole p;
  std::vector<const TestoLetto*> scelti;
  for (const TestoLetto& t : testi) {
    const bool intestazioneKar = t.tipo == kTesto && !t.byte.empty() && t.byte[0] == '@';
    if (intestazioneKar)
      intestazione(p, t.byte);
    else if (karaoke ? diParole(t) : t.tipo == kLirica)
      scelti.push_back(&t);
  }
  // Several tracks' words merge in tick order; a track keeps its own order.
  std::stable_sort(scelti.begin(), scelti.end(),
                   [](const TestoLetto* a, const TestoLetto* b) { return a->tick < b->tick; });
  Impaginatore imp(p);
  for (const TestoLetto* t : scelti) impagina(imp, *t, secondi(t->tick));
  return p;
}

int Parole::SillabaAlTick(int32_t tick) const {
  auto it = std::upper_bound(sillabe.begin(), sillabe.end(), tick,
                             [](int32_t t, const Sillaba& s) { return t < s.tick; });
  return static_cast<int>(it - sillabe.begin()) - 1;
}

int Parole::SillabaAlSecondo(float s) const {
  auto it = std::upper_bound(sillabe.begin(), sillabe.end(), s,
                             [](float t, const Sillaba& x) { return t < x.secondi; });
  return static_cast<int>(it - sillabe.begin()) - 1;
}

int Parole::RigaDi(int s) const {
  if (s < 0 || righe.empty()) return -1;
  auto it = std::upper_bound(righe.begin(), righe.end(), size_t(s),
                             [](size_t x, const RigaParole& r) { return x < r.prima; });
  return static_cast<int>(it - righe.begin()) - 1;
}

Parole MidiSong::LeggiParole() const {
  return Parole::Da(Testi, [this](int32_t tick) {
    int indice = 0;
    while (indice < NumTempi && TickTempi[indice + 1] <= tick) ++indice;
    return TickToTempi(tick, indice);
  });
}
