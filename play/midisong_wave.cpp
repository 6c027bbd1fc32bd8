#include "play/midisong_wave.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/apri_file.h"
#include "platform/arresto.h"
#include "platform/errore.h"

namespace {
// Bytes of a sample read between two looks at the stop request.
constexpr size_t kPassoLettura = size_t(1) << 22;

// Reads the n bytes of f into to, a step at a time; false on a short read
// or a stop request.
bool leggiTutto(std::FILE* f, uint8_t* to, size_t n) {
  for (size_t letti = 0; letti < n;) {
    if (arrestoRichiesto()) return false;
    size_t passo = std::min(kPassoLettura, n - letti);
    if (std::fread(to + letti, 1, passo, f) != passo) return false;
    letti += passo;
  }
  return true;
}

bool esiste(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name but for case (the first in byte
// order when several do); empty when none.
std::string trovaSenzaMaiuscole(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (found.empty() || found.compare(e->d_name) > 0))
      found = e->d_name;
  }
  closedir(d);
  return found;
}
}  // namespace

std::string percorsoLista(const std::string& song) {
  return song.substr(0, song.size() >= 3 ? song.size() - 3 : 0) + "suo";
}

std::string trovaLista(const std::string& song) {
  std::string path = percorsoLista(song);
  if (esiste(path)) return path;
  // Songs and lists from DOS or Windows differ in case as often as not.
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string match = trovaSenzaMaiuscole(dir, path.substr(dir.size()));
  return match.empty() ? path : dir + match;
}

std::string percorsoCampione(const std::string& song, const std::string& nome) {
  size_t slash = song.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : song.substr(0, slash + 1);
  std::string name = nome;
  for (char& c : name)
    if (c == '\\') c = '/';
  std::string full = dir + name;
  if (name.empty() || esiste(full)) return full;
  // Lists made on DOS or Windows name files without regard to case.
  std::string resolved = dir;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string match = part.empty() ? part : trovaSenzaMaiuscole(resolved.empty() ? "." : resolved, part);
    if (match.empty() && !part.empty()) return full;
    resolved += match;
    if (end == std::string::npos) break;
    resolved += '/';
    start = end + 1;
  }
  return resolved;
}

MidiSongWave::MidiSongWave(const char* path, int8_t& errore, Interfaccia* schermo, const Platform& macchina,
                           uint8_t richiesti)
    : MidiSong(path, errore, schermo), Macchina(macchina), richiesti_(richiesti) {}

bool MidiSongWave::MacchinaPronta() const {
  if (Macchina.fornisce(richiesti_)) return true;
  ErroreMsg("Errore, piattaforma incompleta");
  return false;
}

MidiSongWave::~MidiSongWave() {
  if (NumeroWav != 0) StopSound();
}

int MidiSongWave::leggiLista(std::FILE* lista) {
  int k = 1;
  uint32_t inizio = 0;
  bool leggendoInizio = true;
  std::string nome;
  bool dopoACapo = false;
  // False when the cue could not be placed (the store showed why): the list
  // then fails, as a cue that would never sound must not pass for loaded.
  auto chiudiVoce = [&]() {
    NomeWav[k] = nome;
    return !Eventi || Eventi->AllocaSuono(static_cast<int32_t>(inizio), static_cast<uint8_t>(k)) == kFatto;
  };
  for (int c = std::getc(lista); c != EOF; c = std::getc(lista)) {
    if (c == '\r') {
      int next = std::getc(lista);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, lista);
      }
    }
    dopoACapo = c == '\n';
    if (c == '\n') {
      if (!chiudiVoce()) return -1;
      if (k == MaxWav) {
        // Nothing but an empty end may follow the last entry the song can hold.
        int next = std::getc(lista);
        if (next == EOF) return k;
        ErroreMsg("Errore nel file .suo, al massimo 19 file wav", "Errore");
        return -1;
      }
      ++k;
      inizio = 0;
      leggendoInizio = true;
      nome.clear();
      continue;
    }
    if (!leggendoInizio) {
      nome += static_cast<char>(c);
    } else if (c == ' ') {
      leggendoInizio = false;
    } else if (c >= '0' && c <= '9') {
      inizio = inizio * 10 + static_cast<uint32_t>(c - '0');
    } else {
      ErroreMsg("Errore nel file .suo, ci si aspettava una cifra", "Errore");
      return -1;
    }
  }
  // The empty text after a final line feed is not an entry.
  if (dopoACapo) return k - 1;
  return chiudiVoce() ? k : -1;
}

uint8_t MidiSongWave::CaricaWave() {
  // A list that is not a file to read (a FIFO, a directory) is no list.
  std::FILE* lista = apriFileLettura(trovaLista(NomeFile).c_str());
  if (!lista) return 0;
  if (Schermo) Schermo->SendInfo("Opening Wav list file associated");
  int voci = leggiLista(lista);
  std::fclose(lista);
  if (voci < 0) return 1;

  for (int k = 1; k <= voci; ++k) {
    NomeWav[k] = percorsoCampione(NomeFile, NomeWav[k]);
    char info[64];
    std::snprintf(info, sizeof info, "%d Wav files, loading %d (", voci, k);
    if (Schermo) Schermo->SendInfo((info + NomeWav[k] + ")").c_str());
    std::FILE* f = NomeWav[k].empty() ? nullptr : apriFileLettura(NomeWav[k].c_str());
    bool letto = false;
    if (f) {
      struct stat st;
      // A sample that would not fit in memory is refused before it is read.
      if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= limiteMemoria()) {
        try {
          DatiWav[k].resize(static_cast<size_t>(st.st_size));
          letto = leggiTutto(f, DatiWav[k].data(), DatiWav[k].size());
          // And so is one whose decoding would not fit.
          SamplePlayer* p = Macchina.samples;
          if (letto && p && p->decodedSize(DatiWav[k].data(), uint32_t(DatiWav[k].size())) > limiteMemoria())
            letto = false;
        } catch (const std::bad_alloc&) {
          letto = false;
        }
      }
      std::fclose(f);
    }
    if (!letto) {
      // A load stopped by a signal is no fault of the file.
      if (!arrestoRichiesto()) ErroreMsg("Errore nella lettura di un file wav", "Errore");
      rilascia();
      return 1;
    }
  }
  // Prepared once, now, so that a cue only hands the player a reference.
  if (SamplePlayer* p = Macchina.samples) {
    try {
      for (int k = 1; k <= voci; ++k) {
        CampioniWav[k] = p->prepare(DatiWav[k].data(), static_cast<uint32_t>(DatiWav[k].size()));
        if (arrestoRichiesto()) {
          rilascia();
          return 1;
        }
      }
    } catch (const std::bad_alloc&) {
      ErroreMsg("Errore nella lettura di un file wav", "Errore");
      rilascia();
      return 1;
    }
  }
  NumeroWav = static_cast<int8_t>(voci);
  return 0;
}

void MidiSongWave::rilascia() {
  for (std::vector<uint8_t>& d : DatiWav) std::vector<uint8_t>().swap(d);
  for (std::shared_ptr<const PreparedSample>& c : CampioniWav) c.reset();
}

uint8_t MidiSongWave::SuonaWave(int n, int attendi) {
  if (n > NumeroWav || n < 1) return 1;
  if (SamplePlayer* p = Macchina.samples) p->play(CampioniWav[n], attendi != 0);
  return 0;
}

void MidiSongWave::SuonaCue(int n, uint32_t origine, double dopoUs) {
  if (Macchina.scadenze && Macchina.samples && n >= 1 && n <= NumeroWav) Macchina.scadenze->invio(origine, dopoUs);
  SuonaWave(n, 0);
}

void MidiSongWave::StopSound() {
  if (SamplePlayer* p = Macchina.samples) p->stop();
}

const char* MidiSongWave::LeggiNomeWav(int n) {
  NomeLetto = (n > NumeroWav || n < 1) ? std::string("Errore") : NomeWav[n];
  return NomeLetto.c_str();
}
