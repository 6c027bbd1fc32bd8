/*
 * Looks texts up in one table shared by the whole program and filled from a gettext .mo file.
 * avviaTraduzioni() takes the languages from the environment, caricaCatalogoPer() tries their name
 * forms in each folder, and caricaCatalogo() parses a file into the table. traduci() returns
 * pointers into that table, so the next load or nessunCatalogo() makes them invalid.
 */
#include "platform/catalogo.h"

#include "platform/cartella_programma.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <unordered_map>

namespace {
std::unordered_map<std::string, std::string> catalogo;

// An empty variable counts as unset, so an empty LC_ALL falls through to LC_MESSAGES.
const char* ambiente(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v ? v : nullptr;
}

// The whole of a regular file of at most kMassimo bytes.
constexpr off_t kMassimo = off_t(16) << 20;
bool leggiFile(const std::string& file, std::string& dati) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  // Checked on the open file, so the type and size are those of the very file read, and before the
  // buffer is sized from it.
  bool letto = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMassimo;
  if (letto) {
    dati.resize(size_t(st.st_size));
    letto = std::fread(dati.data(), 1, dati.size(), f) == dati.size();
  }
  std::fclose(f);
  return letto;
}

// A 32-bit word of the file at offset, in its byte order; false past its end.
bool parola(const std::string& dati, uint64_t offset, bool scambiato, uint32_t& valore) {
  if (offset + 4 > dati.size()) return false;
  uint32_t v;
  std::memcpy(&v, dati.data() + offset, 4);
  valore = scambiato ? __builtin_bswap32(v) : v;
  return true;
}

// Entry i of the table of (length, offset) pairs at tabella.
bool stringa(const std::string& dati, uint32_t tabella, uint32_t i, bool scambiato, std::string& testo) {
  uint32_t lunghezza, offset;
  // Entries take 8 bytes, length first: with the table at 28, entry 2 has its length at 44 and its
  // offset at 48. The sum is 64-bit so that large values from the file cannot wrap past the bounds
  // check.
  uint64_t voce = uint64_t(tabella) + uint64_t(i) * 8;
  if (!parola(dati, voce, scambiato, lunghezza) || !parola(dati, voce + 4, scambiato, offset)) return false;
  if (uint64_t(offset) + lunghezza > dati.size()) return false;
  testo.assign(dati, offset, lunghezza);
  return true;
}
}  // namespace

const char* traduci(const char* testo) {
  if (!testo || catalogo.empty()) return testo;
  auto it = catalogo.find(testo);
  return it == catalogo.end() ? testo : it->second.c_str();
}

std::string traduciCon(const char* modello, const std::string& valore) {
  std::string testo = traduci(modello);
  // Only the first placeholder is replaced, and valore is not searched again, so a "%s" inside it
  // stays as it is.
  size_t segnaposto = testo.find("%s");
  if (segnaposto != std::string::npos) testo.replace(segnaposto, 2, valore);
  return testo;
}

std::vector<std::string> lingueRichieste() {
  const char* locale = ambiente("LC_ALL");
  if (!locale) locale = ambiente("LC_MESSAGES");
  if (!locale) locale = ambiente("LANG");
  // Decided before LANGUAGE is read: in the C or POSIX locale its list has no effect.
  if (!locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0 ||
      std::strncmp(locale, "C.", 2) == 0)
    return {};
  std::vector<std::string> lingue;
  if (const char* elenco = ambiente("LANGUAGE")) {
    std::string resto = elenco;
    size_t inizio = 0;
    // "it:en" gives "it", then "en" from position 3, and ends at 6, past the size of 5. Empty
    // parts, as in "it::en", are skipped.
    while (inizio <= resto.size()) {
      size_t fine = resto.find(':', inizio);
      if (fine == std::string::npos) fine = resto.size();
      if (fine > inizio) lingue.push_back(resto.substr(inizio, fine - inizio));
      inizio = fine + 1;
    }
  }
  if (lingue.empty()) lingue.push_back(locale);
  return lingue;
}

std::vector<std::string> formeLingua(const std::string& lingua) {
  // language[_territory][.codeset][@modifier]
  size_t chiocciola = lingua.find('@');
  std::string modificatore = chiocciola == std::string::npos ? "" : lingua.substr(chiocciola);
  // substr takes npos as "to the end", so a name without '@', '.' or '_' passes whole through
  // these cuts.
  std::string base = lingua.substr(0, chiocciola);
  size_t punto = base.find('.');
  std::string senzaCodifica = base.substr(0, punto);
  std::string soloLingua = senzaCodifica.substr(0, senzaCodifica.find('_'));
  std::vector<std::string> forme;
  auto aggiungi = [&forme](const std::string& f) {
    // The form becomes a folder name in a path, so one that could lead elsewhere is dropped.
    // Repeats are dropped too: "en" yields one form, not three.
    if (!f.empty() && f.find('/') == std::string::npos && f != "." && f != ".." &&
        std::find(forme.begin(), forme.end(), f) == forme.end())
      forme.push_back(f);
  };
  if (!modificatore.empty()) aggiungi(base + modificatore);
  aggiungi(base);
  if (!modificatore.empty()) aggiungi(senzaCodifica + modificatore);
  aggiungi(senzaCodifica);
  aggiungi(soloLingua);
  return forme;
}

bool caricaCatalogo(const std::string& file) {
  // Cleared first, so every failure below leaves no catalogue in use.
  catalogo.clear();
  std::string dati;
  if (!leggiFile(file, dati)) return false;
  uint32_t magico;
  if (!parola(dati, 0, false, magico)) return false;
  // The first word, read in the host's order, shows the file's order: 0xde120495 is 0x950412de
  // with its bytes reversed, and then all later words are swapped.
  bool scambiato = magico == 0xde120495u;
  if (!scambiato && magico != 0x950412deu) return false;
  uint32_t revisione, numero, originali, traduzioni;
  // The major revision is in the upper 16 bits; 0 and 1 are accepted, with any minor one.
  if (!parola(dati, 4, scambiato, revisione) || (revisione >> 16) > 1 || !parola(dati, 8, scambiato, numero) ||
      !parola(dati, 12, scambiato, originali) || !parola(dati, 16, scambiato, traduzioni))
    return false;
  // Filled aside and swapped in at the end, so a bad entry halfway does not leave a partial
  // catalogue.
  std::unordered_map<std::string, std::string> letto;
  for (uint32_t i = 0; i < numero; ++i) {
    std::string originale, tradotto;
    if (!stringa(dati, originali, i, scambiato, originale) || !stringa(dati, traduzioni, i, scambiato, tradotto))
      return false;
    // The header (empty key), texts with a context and plural forms are none
    // of ours; an empty translation is an untranslated text.
    if (originale.empty() || originale.find('\004') != std::string::npos ||
        originale.find('\0') != std::string::npos || tradotto.empty())
      continue;
    letto[originale] = tradotto.substr(0, tradotto.find('\0'));
  }
  catalogo.swap(letto);
  return true;
}

void nessunCatalogo() { catalogo.clear(); }

std::string cartellaEseguibile() { return cartellaProgramma(); }

std::string caricaCatalogoPer(const std::vector<std::string>& lingue, const std::vector<std::string>& cartelle) {
  nessunCatalogo();
  for (const std::string& lingua : lingue) {
    for (const std::string& forma : formeLingua(lingua)) {
      for (const std::string& cartella : cartelle) {
        std::string file = cartella + "/" + forma + "/LC_MESSAGES/fonivar.mo";
        // A file that is readable but malformed does not end the search: the next folder or form
        // is tried. Folders vary fastest, so a more precise name in a later folder wins over a
        // shorter one in the first.
        if (access(file.c_str(), R_OK) == 0 && caricaCatalogo(file)) return forma;
      }
    }
  }
  return std::string();
}

std::string avviaTraduzioni(const std::string& cartellaProgramma) {
  // Without this check an empty folder would turn into "/locale" at the root of the file system.
  if (cartellaProgramma.empty()) {
    nessunCatalogo();
    return std::string();
  }
  return caricaCatalogoPer(lingueRichieste(), {cartellaProgramma + "/locale", cartellaProgramma + "/../share/locale"});
}
