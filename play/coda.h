#pragma once
// The play queue: the songs to play, which one is current, and the order
// they come in (as added, or shuffled: each song once a round). Loading and
// playing stay with the playback (Riproduzione); both front ends move
// through the queue with these operations.
//
//   Coda coda;
//   coda.aggiungi("a.mid");
//   coda.aggiungi("folder");  // its songs, in name order
//   coda.carica([&](const std::string& p) { return r.carica(p.c_str(), ...); });
//   ... at a song's end: if (coda.allaFine()) coda.carica(...);
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

class Coda {
 public:
  enum class Ripetizione {
    kNo,     // the list once, then stop
    kUna,    // the current song over and over (the song repeats itself)
    kTutte,  // the list over and over
  };

  // seme: the shuffle's random source, fixed for a repeatable order.
  explicit Coda(uint32_t seme = std::random_device{}()) : caso_(seme) {}

  // Adds path at the end: a folder adds the songs it holds (regular files
  // named .mid, .midi, .kar or .rmi in any case) in name order; anything
  // else, a folder without songs and, with cartelle false, any folder is
  // added as it is, for its loading to report. How many were added. The
  // first song added to an empty queue becomes the current one.
  size_t aggiungi(const std::string& path, bool cartelle = true);
  void svuota();

  // The songs, in the order they were added.
  const std::vector<std::string>& brani() const { return brani_; }
  size_t size() const { return brani_.size(); }
  bool vuota() const { return brani_.empty(); }
  // The current song: its index in brani(), -1 when the queue is empty.
  int corrente() const { return vuota() ? -1 : int(ordine_[pos_]); }
  // Its path, empty when the queue is empty.
  std::string percorso() const { return vuota() ? std::string() : brani_[ordine_[pos_]]; }
  // Its place in the playing order, from 1: the "2" of "2/7".
  size_t posto() const { return vuota() ? 0 : pos_ + 1; }
  // Makes brani()[i] the current song (nothing when out of range); shuffled,
  // the round goes on from it.
  void scegli(size_t i);

  // Whether successiva() and precedente() have a song to go to.
  bool haSuccessiva() const;
  bool haPrecedente() const;
  // To the next (previous) song of the playing order; false, and nothing
  // moves, past the last (before the first) unless repeat all goes round.
  // Shuffled, each round past the last is shuffled afresh.
  bool successiva();
  bool precedente();
  // What follows the end of the current song: true with the song to play
  // next current (repeat one keeps it), false at the end of the list.
  bool allaFine();

  // Loads the current song with carica, which reports a song it cannot load
  // as it does for one song; that song is skipped, onwards for passo 1 and
  // back for -1, each song tried once at most. False when none loaded.
  bool carica(const std::function<bool(const std::string&)>& carica, int passo = 1);

  void impostaRipetizione(Ripetizione r) { ripetizione_ = r; }
  Ripetizione ripetizione() const { return ripetizione_; }
  // Shuffled: the current song opens a new round of the others in random
  // order; in order again: the songs as added, from the current one.
  void impostaCasuale(bool si);
  bool casuale() const { return casuale_; }
  // Shuffled from the start: a new round of every song in random order,
  // its first one current. For a list that has not started playing.
  void mescolaDaCapo();

 private:
  // Shuffles ordine_ from position da on.
  void mescola(size_t da);

  std::vector<std::string> brani_;
  std::vector<size_t> ordine_;  // the playing order: indices into brani_
  size_t pos_ = 0;              // the current song's place in ordine_
  Ripetizione ripetizione_ = Ripetizione::kNo;
  bool casuale_ = false;
  std::mt19937 caso_;
};
