#pragma once
// The display bridge of the window: writes what the song and the players
// report into the main dialog's controls.
#include <QColor>
#include <QString>
#include <functional>

#include "platform/interfaccia.h"
#include "ui/dialog_units.h"

class QCheckBox;
class QLabel;
class QWidget;
class Spia;

// What of the dialog the bridge writes: the channel rows, the tempo and the
// two text lines, the information line and the elapsed time.
struct VistaDialogo {
  QWidget* dialogo = nullptr;  // the indicators' parent
  UnitaDialogo unita{};
  QCheckBox* canale[17] = {};  // 1..16, the indicators go beside them
  QLabel* pan[17] = {};
  QLabel* volume[17] = {};
  QLabel* tempo = nullptr;
  QLabel* testo1 = nullptr;
  QLabel* testo2 = nullptr;
  std::function<void(const QString&)> scriviInfo;
  std::function<void()> aggiornaSecondi;
  std::function<void(const char*)> testoMostrato;  // after the lines are written; may be empty
};

class InterfacciaQt : public Interfaccia {
 public:
  // Light blue: a sounding note; light grey: silent; light green: a pitch
  // bend; light red: a note on a muted channel. The squares paint these on
  // the grey dialog and shades of them on other palettes (coloriSpia).
  static const QColor PennelloNota, PennelloSpento, PennelloBend, PennelloMuto;

  // The controls must exist; the indicators are placed beside the check
  // boxes.
  explicit InterfacciaQt(VistaDialogo vista);
  ~InterfacciaQt() override;

  void SendProgramChange(uint8_t canale, uint8_t programma) override;
  void SendNoteOn(uint8_t canale, uint8_t nota, uint8_t velocita, uint8_t suonata) override;
  void SendNoteOff(uint8_t canale, uint8_t nota, uint8_t velocita) override;
  void SendPitchBend(uint8_t canale, uint8_t primo, uint8_t secondo) override;
  void SendTempoChange(int32_t tempo, int indice) override;
  void SendTesto(const char* testo) override;
  void SendInfo(const char* testo) override;
  void SendPanChange(uint8_t canale, uint8_t valore) override;
  void SendVolChange(uint8_t canale, uint8_t valore) override;
  void AggiornaSecondi() override;

  // Channel c's indicator (1 to 16).
  Spia* spia(int c) const { return Spie[c]; }

  int SpiaX[17] = {};
  int SpiaY[17] = {};

 private:
  VistaDialogo vista_;
  Spia* Spie[17] = {};
};

// The instrument label "%i %s" of a program; programs above 127 show only
// their number.
QString etichettaStrumento(int programma);
// The accessible name of channel canale's check box (1 to 16) with caption
// didascalia: "Channel 1, 73 Flute", or "Channel 5" without a caption.
QString nomeCasella(int canale, const QString& didascalia);
// Writes the caption of channel canale's check box and names the box after
// the channel and the caption, so that a screen reader tells the sixteen
// boxes apart.
void scriviCasella(QCheckBox* casella, int canale, const QString& didascalia);
// The tempo label "%i) %lu": entry index and beats per minute.
QString etichettaTempo(int32_t tempo, int indice);
// Elapsed seconds as minutes, ":" and two digits; negatives read as 0.
QString testoSecondi(int secondi);
