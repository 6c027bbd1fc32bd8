/*
 * Holds the main dialog's template as one table that the dialog reads to create and place its
 * widgets. The single controls are listed by hand and the sixteen channel rows are computed after
 * them; the table is built on first request and then shared unchanged. The closed height of a
 * drop-down list is worked out from the same table, so moving an item can also change the list.
 */
#include "ui/layout.h"

#include <QtGlobal>
#include <algorithm>

namespace {
using T = TipoElemento;

std::vector<Elemento> costruisci() {
  // Table order is the order in which creaControlli creates the widgets, and so Qt's default tab
  // order. The texts are only marked here and translated there; "Output Decice:" is also compared
  // there letter by letter, so it must change in both places.
  std::vector<Elemento> e = {
      {405, T::EtichettaGrigia, QT_TRANSLATE_NOOP("Layout", "File:"), 3, 3, 316, 8},
      {401, T::EtichettaGrigia, QT_TRANSLATE_NOOP("Layout", "Memoria occupata:"), 3, 14, 106, 8},
      {402, T::EtichettaGrigia, QT_TRANSLATE_NOOP("Layout", "Numero Wav files:"), 3, 27, 75, 8},
      {234, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "Test Wav"), 3, 44, 53, 12},
      {403, T::EtichettaGrigia, QT_TRANSLATE_NOOP("Layout", "Formato:"), 3, 63, 46, 8},
      {0, T::Etichetta, QT_TRANSLATE_NOOP("Layout", "Output Decice:"), 3, 76, 51, 9},
      {600, T::Lista, "", 3, 88, 103, 56},
      {407, T::EtichettaGrigia, QT_TRANSLATE_NOOP("Layout", "Drag and Drop"), 3, 104, 104, 8},
      {301, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "Open"), 3, 119, 40, 18},
      {300, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "Quit"), 49, 119, 40, 18},
      {304, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "All ON"), 3, 142, 40, 18},
      {305, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "All OFF"), 49, 142, 40, 18},
      {0, T::Etichetta, QT_TRANSLATE_NOOP("Layout", "Tempo:"), 4, 167, 27, 11},
      {400, T::Etichetta, "", 32, 167, 41, 11},
      {404, T::EtichettaGrigia, QT_TRANSLATE_NOOP("Layout", "Durata:"), 4, 180, 49, 8},
      {406, T::EtichettaGrigia, "", 57, 180, 21, 8},
      {500, T::Soundz, "", 196, 195, 16, 17},
      {409, T::Etichetta, "", 4, 199, 100, 8},
      {410, T::Etichetta, "", 4, 210, 100, 8},
      {235, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "Show Tick"), 2, 220, 41, 15},
      {411, T::Etichetta, "", 48, 224, 48, 9},
      {0, T::EtichettaCentrata, QT_TRANSLATE_NOOP("Layout", "Vol"), 112, 225, 14, 11},
      {0, T::EtichettaCentrata, QT_TRANSLATE_NOOP("Layout", "Pan"), 131, 225, 14, 10},
      {0, T::Etichetta, QT_TRANSLATE_NOOP("Layout", "Solo"), 146, 225, 16, 10},
      {0, T::Etichetta, QT_TRANSLATE_NOOP("Layout", "Enabled"), 166, 225, 28, 11},
      {241, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "<< 60 sec."), 2, 238, 41, 16},
      {240, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "<< 30 sec."), 48, 238, 41, 16},
      {239, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "<< 10 sec."), 94, 238, 41, 16},
      {302, T::Pulsante, QT_TRANSLATE_NOOP("Layout", "Play"), 140, 238, 41, 16},
      {237, T::Pulsante, QT_TRANSLATE_NOOP("Layout", ">> 10 sec."), 186, 238, 41, 16},
      {238, T::Pulsante, QT_TRANSLATE_NOOP("Layout", ">> 30 sec."), 232, 238, 41, 16},
      {236, T::Pulsante, QT_TRANSLATE_NOOP("Layout", ">> 60 sec."), 278, 238, 41, 16},
  };
  for (int c = 1; c <= 16; ++c) {
    // Rows are 13 units apart, from y 15 for channel 1 to 210 for channel 16, which ends at 220,
    // above the headings at 225. Check boxes take ids 201 to 216 and solo buttons 217 to 232, so
    // the two ranges meet without overlapping.
    const int y = 15 + 13 * (c - 1);
    e.push_back({700 + c, T::EtichettaCentrata, "", 112, y + 1, 14, 9});
    e.push_back({900 + c, T::EtichettaCentrata, "", 131, y, 14, 9});
    e.push_back({216 + c, T::Pulsante, "", 149, y + 1, 9, 7});
    e.push_back({200 + c, T::Casella, "", 175, y, 143, 10});
  }
  return e;
}
}  // namespace

const std::vector<Elemento>& elementiDialogo() {
  // Never modified after it is built, so the dialog can keep pointers to its elements.
  static const std::vector<Elemento> elementi = costruisci();
  return elementi;
}

// For list 600 at y 88 with height 56, the nearest item below in its columns is 407 at y 104, so
// the result is 16.
int altezzaChiusa(const Elemento& lista) {
  int altezza = lista.altezza;
  for (const Elemento& e : elementiDialogo()) {
    // Without the column test, channel 7's pan label at y 93 would cut the list to 5 units.
    const bool colonne = e.x < lista.x + lista.larghezza && lista.x < e.x + e.larghezza;
    // The strict comparison of y also leaves out the list itself.
    if (e.tipo != TipoElemento::Soundz && colonne && e.y > lista.y) altezza = std::min(altezza, e.y - lista.y);
  }
  return altezza;
}
