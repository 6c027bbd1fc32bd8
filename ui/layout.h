#pragma once
// The items of the main dialog with their template rectangles in dialog units.
#include <vector>

enum class TipoElemento {
  EtichettaGrigia,   // static of the grey dialog set, left-aligned
  Etichetta,         // plain static, left-aligned
  EtichettaCentrata, // plain static, centred
  Pulsante,
  Casella,           // automatic check box
  Lista,             // drop-down list
  Soundz,            // the hidden tone-generator control
};

struct Elemento {
  int id;  // item number; 0 for headings that have none
  TipoElemento tipo;
  const char* testo;  // the source text; shown through the "Layout" translations
  int x, y, larghezza, altezza;
};

// Dialog size in dialog units.
constexpr int kLarghezzaDialogo = 323;
constexpr int kAltezzaDialogo = 260;

// Every item: the single controls in template order, then the sixteen
// channel rows (volume, pan, solo, check box for channels 1 to 16).
const std::vector<Elemento>& elementiDialogo();

// A drop-down list's template height includes its open list. Closed, the
// list may take the room down to the nearest visible item below it that
// shares its columns: that height in dialog units (the template height when
// nothing lies below).
int altezzaChiusa(const Elemento& lista);
