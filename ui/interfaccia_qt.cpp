/*
 * Shows a playing song in the dialog's controls and builds the caption and time texts that the
 * dialog also uses. Channel events pick a row from the low four bits of their channel byte, so 0
 * to 15 become rows 1 to 16, while information and elapsed time leave through callbacks that the
 * dialog fills in. The controls and the indicators belong to the dialog, so the bridge must not be
 * used after they are gone.
 */
#include "ui/interfaccia_qt.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>

#include "ui/dialog_units.h"
#include "ui/spia.h"
#include "ui/strumenti.h"
#include "ui/testo_file.h"

const QColor InterfacciaQt::PennelloNota(0, 0, 255);
const QColor InterfacciaQt::PennelloSpento(192, 192, 192);
const QColor InterfacciaQt::PennelloBend(0, 255, 0);
const QColor InterfacciaQt::PennelloMuto(255, 0, 0);

namespace {
// The original layout's pixel offsets, scaled from its font to ours.
int scala(int pixel, int base, int baseOriginale) { return (pixel * base * 2 + baseOriginale) / (2 * baseOriginale); }
}  // namespace

QString etichettaStrumento(int programma) {
  // Bytes from 128 up have no name: 200 gives "200 ", so the caption is never empty.
  const char* nome = programma >= 0 && programma < 128 ? stru[programma] : "";
  return QStringLiteral("%1 %2").arg(programma).arg(QString::fromLatin1(nome));
}

QString nomeCasella(int canale, const QString& didascalia) {
  return didascalia.isEmpty() ? QCoreApplication::translate("InterfacciaQt", "Channel %1").arg(canale)
                              : QCoreApplication::translate("InterfacciaQt", "Channel %1, %2").arg(canale).arg(didascalia);
}

void scriviCasella(QCheckBox* casella, int canale, const QString& didascalia) {
  casella->setText(didascalia);
  casella->setAccessibleName(nomeCasella(canale, didascalia));
}

QString etichettaTempo(int32_t tempo, int indice) {
  // Microseconds per quarter note: 500000 gives 120, 700000 is cut down to 85, and zero is kept
  // from being a divisor.
  const int32_t bpm = tempo == 0 ? 0 : 60000000 / tempo;
  return QStringLiteral("%1) %2").arg(indice).arg(static_cast<uint32_t>(bpm));
}

QString testoSecondi(int secondi) {
  if (secondi < 0) secondi = 0;
  // Minutes are not carried into hours: 3725 gives 62 and 5, shown as "62:05".
  const int m = secondi / 60, s = secondi - 60 * m;
  return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// Reads the check boxes' geometry once, so they must already be in their final places.
InterfacciaQt::InterfacciaQt(VistaDialogo vista) : vista_(std::move(vista)) {
  const UnitaDialogo u = vista_.unita;
  // Rounded to the nearest pixel: with a base of 9 against 6, 20 becomes (360 + 6) / 12 = 30.
  const int dx = scala(20, u.baseX, kUnitaOriginali.baseX), dy = scala(2, u.baseY, kUnitaOriginali.baseY);
  const int lato = scala(10, u.baseX, kUnitaOriginali.baseX), altezza = scala(10, u.baseY, kUnitaOriginali.baseY);
  for (int i = 1; i <= 16; ++i) {
    const QRect r = vista_.canale[i]->geometry();
    SpiaX[i] = r.left() - dx;
    SpiaY[i] = r.top() + dy;
    Spie[i] = new Spia(i, vista_.dialogo);
    Spie[i]->setGeometry(SpiaX[i], SpiaY[i], lato, altezza);
    Spie[i]->show();
    // Beside its row in the accessibility tree too: just before the check box.
    Spie[i]->stackUnder(vista_.canale[i]);
  }
}

InterfacciaQt::~InterfacciaQt() = default;  // the indicators are the dialog's children

void InterfacciaQt::SendProgramChange(uint8_t canale, uint8_t programma) {
  const int n = (canale & 0x0F) + 1;
  const QString testo = etichettaStrumento(programma);
  if (vista_.canale[n]->text() != testo) scriviCasella(vista_.canale[n], n, testo);
}

void InterfacciaQt::SendNoteOn(uint8_t canale, uint8_t, uint8_t, uint8_t suonata) {
  Spie[(canale & 0x0F) + 1]->imposta(suonata ? Luce::Nota : Luce::Muta);
}

void InterfacciaQt::SendNoteOff(uint8_t canale, uint8_t, uint8_t) {
  Spie[(canale & 0x0F) + 1]->imposta(Luce::Spenta);
}

// The bend's data bytes are ignored, so a return to the centre lights the indicator too.
void InterfacciaQt::SendPitchBend(uint8_t canale, uint8_t, uint8_t) {
  Spie[(canale & 0x0F) + 1]->imposta(Luce::Bend);
}

void InterfacciaQt::SendTempoChange(int32_t tempo, int indice) {
  vista_.tempo->setText(etichettaTempo(tempo, indice));
}

void InterfacciaQt::SendTesto(const char* testo) {
  // The lower line moves up first, before the new text overwrites it.
  vista_.testo1->setText(primiCaratteri(vista_.testo2->text(), 79));
  vista_.testo2->setText(rigaTesto(testo));
  if (vista_.testoMostrato) vista_.testoMostrato(testo ? testo : "");
}

void InterfacciaQt::SendInfo(const char* testo) {
  vista_.scriviInfo(decodificaTesto(QByteArray(testo ? testo : "")));
}

// Centred on 64: 0 shows -64, 64 shows 0 and 127 shows 63.
void InterfacciaQt::SendPanChange(uint8_t canale, uint8_t valore) {
  vista_.pan[(canale & 0x0F) + 1]->setText(QString::number(int(valore) - 64));
}

void InterfacciaQt::SendVolChange(uint8_t canale, uint8_t valore) {
  vista_.volume[(canale & 0x0F) + 1]->setText(QString::number(int(valore)));
}

// Called without a check, as scriviInfo is: the view must supply both, since an empty
// std::function throws.
void InterfacciaQt::AggiornaSecondi() { vista_.aggiornaSecondi(); }
