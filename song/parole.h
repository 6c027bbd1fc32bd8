#pragma once
// The words of a song for a lyrics view: the karaoke text of a .kar file (the
// text events of its words track) or else its lyric events, laid out in
// syllables, lines and paragraphs, with the file's "@" headers apart.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A text meta event as the loader read it.
struct TestoLetto {
  int32_t tick;
  uint8_t tipo;     // the meta type, 0x01 to 0x0F
  int16_t traccia;  // 0 for the file's first track
  std::string byte;  // as in the file, of no declared encoding
};

struct Sillaba {
  int32_t tick;
  float secondi;
  std::string testo;  // UTF-8, without its line markers
};

struct RigaParole {
  bool paragrafo = false;  // the line starts a paragraph (never the first line)
  size_t prima = 0;        // its first syllable
  size_t quante = 0;       // at least 1
};

class Parole {
 public:
  // testi in file order; secondi gives the time of a tick.
  static Parole Da(const std::vector<TestoLetto>& testi, const std::function<float(int32_t)>& secondi);

  bool vuote() const { return sillabe.empty(); }
  // The syllable sung at tick, the last one at or before it; -1 before the
  // first.
  int SillabaAlTick(int32_t tick) const;
  // The same at a time in seconds.
  int SillabaAlSecondo(float secondi) const;
  // The line that holds syllable s.
  int RigaDi(int s) const;

  // The first "@T" header is the title; the later ones (the artist, usually)
  // and the "@I" lines are the information, in file order.
  std::string titolo;
  std::vector<std::string> informazioni;
  // The other headers ("@K", "@L", "@V"...) as they stand, "@" included.
  std::vector<std::string> altre;
  std::vector<Sillaba> sillabe;  // in tick order
  std::vector<RigaParole> righe;
};
