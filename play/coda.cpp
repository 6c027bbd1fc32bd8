/*
 * Songs stay in brani_ as they were added, while ordine_ holds each of their indices once, in
 * playing order. The current place pos_ counts in ordine_, not in brani_. Adding, choosing and
 * shuffling keep both in step, and carica skips songs with the same moves as the front ends, so
 * repeat and reshuffling apply there too.
 */
#include "play/coda.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace {
bool unaCanzone(const std::string& nome) {
  const size_t punto = nome.rfind('.');
  // A name whose only dot comes first, such as .mid, is a hidden file and has no extension.
  if (punto == std::string::npos || punto == 0) return false;
  const char* estensione = nome.c_str() + punto + 1;
  for (const char* e : {"mid", "midi", "kar", "rmi"})
    if (strcasecmp(estensione, e) == 0) return true;
  return false;
}

bool cartella(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool fileNormale(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The songs of folder, in name order (byte order, as the names are).
std::vector<std::string> canzoniDi(const std::string& folder) {
  std::vector<std::string> nomi;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string nome = e->d_name;
      if (unaCanzone(nome) && fileNormale(folder + "/" + nome)) nomi.push_back(nome);
    }
    closedir(d);
  }
  std::sort(nomi.begin(), nomi.end());
  const std::string prima = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  for (std::string& n : nomi) n = prima + n;
  return nomi;
}
}  // namespace

size_t Coda::aggiungi(const std::string& path, bool cartelle) {
  std::vector<std::string> nuovi;
  if (cartelle && cartella(path)) nuovi = canzoniDi(path);
  if (nuovi.empty()) nuovi.push_back(path);
  for (const std::string& p : nuovi) {
    brani_.push_back(p);
    const size_t i = brani_.size() - 1;
    if (casuale_ && ordine_.size() > pos_ + 1) {
      // Somewhere in what is left of the round.
      std::uniform_int_distribution<size_t> dove(pos_ + 1, ordine_.size());
      // The end is a possible place too: at pos_ 1 in a round of five, the new song goes in at 2
      // to 5.
      ordine_.insert(ordine_.begin() + long(dove(caso_)), i);
    } else {
      ordine_.push_back(i);
    }
  }
  return nuovi.size();
}

void Coda::svuota() {
  brani_.clear();
  ordine_.clear();
  pos_ = 0;
}

void Coda::scegli(size_t i) {
  if (i >= brani_.size()) return;
  if (!casuale_) {
    pos_ = i;
    return;
  }
  // The chosen song is played now: the round holds it here and the songs not
  // yet played after it.
  const auto dove = std::find(ordine_.begin(), ordine_.end(), i);
  const size_t k = size_t(dove - ordine_.begin());
  // With order 3 0 2 1 at place 0, choosing song 1 gives 3 1 2 0 at place 1, so 2 and 0 are still
  // to come. A song already played is gone back to instead, and those after it come again.
  if (k > pos_) {
    std::swap(ordine_[k], ordine_[pos_ + 1]);
    pos_ = pos_ + 1;
  } else {
    pos_ = k;
  }
}

bool Coda::haSuccessiva() const {
  if (vuota()) return false;
  // Repeat one does not count here: it acts in allaFine, not when a move is asked for.
  return pos_ + 1 < ordine_.size() || ripetizione_ == Ripetizione::kTutte;
}

bool Coda::haPrecedente() const {
  if (vuota()) return false;
  return pos_ > 0 || ripetizione_ == Ripetizione::kTutte;
}

bool Coda::successiva() {
  if (!haSuccessiva()) return false;
  if (++pos_ < ordine_.size()) return true;
  pos_ = 0;
  if (casuale_ && ordine_.size() > 1) {
    // A new round, which does not start with the song just played.
    const size_t ultimo = ordine_.back();
    mescola(0);
    // With songs 0 1 just played, a shuffle to 1 0 is turned back to 0 1.
    if (ordine_.front() == ultimo) std::swap(ordine_.front(), ordine_.back());
  }
  return true;
}

bool Coda::precedente() {
  if (!haPrecedente()) return false;
  pos_ = pos_ > 0 ? pos_ - 1 : ordine_.size() - 1;
  return true;
}

bool Coda::allaFine() {
  if (vuota()) return false;
  if (ripetizione_ == Ripetizione::kUna) return true;
  return successiva();
}

bool Coda::carica(const std::function<bool(const std::string&)>& carica, int passo) {
  // The tries are counted because under repeat all the moves never run out, and a list with no
  // loadable song would loop forever.
  for (size_t tentativi = 0; tentativi < brani_.size(); ++tentativi) {
    if (carica(percorso())) return true;
    if (!(passo < 0 ? precedente() : successiva())) return false;
  }
  return false;
}

void Coda::impostaCasuale(bool si) {
  if (si == casuale_) return;
  casuale_ = si;
  if (vuota()) return;
  // Read before ordine_ is rewritten, which would lose the current song.
  const size_t attuale = ordine_[pos_];
  ordine_.resize(brani_.size());
  for (size_t i = 0; i < ordine_.size(); ++i) ordine_[i] = i;
  if (si) {
    // In the order just rebuilt a song's index is also its place, so this brings the current song
    // to the front, where mescola(1) leaves it.
    std::swap(ordine_[0], ordine_[attuale]);
    pos_ = 0;
    mescola(1);
  } else {
    pos_ = attuale;
  }
}

void Coda::mescolaDaCapo() {
  casuale_ = true;
  ordine_.resize(brani_.size());
  for (size_t i = 0; i < ordine_.size(); ++i) ordine_[i] = i;
  pos_ = 0;
  mescola(0);
}

void Coda::mescola(size_t da) {
  if (da < ordine_.size()) std::shuffle(ordine_.begin() + long(da), ordine_.end(), caso_);
}
