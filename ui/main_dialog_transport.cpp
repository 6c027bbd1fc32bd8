// The transport and channel commands of the main dialog. Play runs the whole
// performance; the others run nested inside it, from the performance's pump.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "platform/errore.h"
#include "ui/interfaccia_qt.h"
#include "ui/main_dialog.h"
#include "ui/qt_presenter.h"

// Runs a performance and handles the commands that arrive during it. PremutoBottonePlay stays
// inside riproduzione_.suona until the song ends, so a stop or pause comes nested from its pump:
// it sets fermata_, tells the playback and returns, and Play then unwinds and clears esecuzione_.
// A skip or a chosen song waits meanwhile in salto_ or sceltoBrano_. dopoEsecuzione turns these
// into a load and a new Play, posted to the event loop so that performances follow one another
// instead of nesting.
void TMainDialog::PremutoBottonePlayStop() {
  if (!Caricato) return;
  if (fermataInCorso()) {
    // Stopped, but the performance has not returned yet: only ask again.
    Canzone()->Smetti();
    return;
  }
  if (Canzone()->Suonando || esecuzione_)
    PremutoBottoneStop();
  else
    PremutoBottonePlay();
}

// Sets the controls for playing, performs the song, then puts them back. esecuzione_ stays true
// over the whole stretch, which keeps a second Play out even while Suonando is not set.
void TMainDialog::PremutoBottonePlay() {
  if (!Caricato) {
    ErroreMsg(tr("Non posso suonare: nessun file caricato"));
    return;
  }
  if (Canzone()->Suonando || esecuzione_) {
    ErroreMsg(tr("Sto già suonando"));
    return;
  }
  // The notice runs an event loop in which the window can close and release the song, so it comes
  // before any state or control is changed.
  if (!avvisaSenzaAudio()) return;
  esecuzione_ = true;
  fermata_ = false;
  BottonePlay->setText(tr("Stop"));
  BottoneOpen->setEnabled(false);
  BottoneQuit->setEnabled(false);
  BottoneTestWav->setEnabled(false);
  BottoneShowTick->setEnabled(true);
  setAcceptDrops(false);
  Etichetta[7]->setText(tr("Drag and Drop disabilitato"));
  ListaDevice->setEnabled(false);
  // A resumed song starts from its kept position: 83500 ms shows as 83 seconds.
  Etichetta[6]->setText(testoSecondi(static_cast<int16_t>(riproduzione_.posizione() / 1000)));
  abilitaRicerca(true);
  emit statoCambiato();
  // The machine's preparativi follow the reset, whose set-up takes long
  // enough for the window to have more to draw: their waits pump it, not the
  // first wait of the performance, where a redraw makes the first notes
  // late. A stop or the session's end meanwhile leaves nothing to play.
  Riproduzione::Avvio avvio;
  avvio.devicio = Devicio;
  avvio.fermato = [this] { return fermata_ || chiudiDopo_; };
  // Started by the playback's callback, since suona itself does not return until the performance
  // is over.
  avvio.pronti = [this] { timer1_->start(1000); };
  // A failure has been shown; a song that ended by itself lets the queue go on.
  const bool finita = riproduzione_.suona(avvio) == 0 && !fermata_ && !chiudiDopo_ && !riproduzione_.inPausa();
  // Both branches set fermata_, so finita had to be worked out before them. A pause skips Smetti,
  // whose ferma() would discard the kept position.
  if (riproduzione_.inPausa())
    controlliFermi();
  else
    Smetti();
  esecuzione_ = false;
  // A close asked for during the performance is carried out now that suona has returned. Pending
  // skips are dropped, or another song could start.
  if (chiudiDopo_) {
    chiudiDopo_ = false;
    salto_ = 0;
    sceltoBrano_ = -1;
    chiudi();
    return;
  }
  dopoEsecuzione(finita);
}

// Picks one follow-up, in this order: a chosen song, a skip, then the natural end of the song.
// passo stays 0 when there is nothing to go on to; otherwise it is also the direction in which
// caricaCoda tries songs.
void TMainDialog::dopoEsecuzione(bool finita) {
  Coda& coda = riproduzione_.coda();
  int passo = 0;
  if (sceltoBrano_ >= 0) {
    coda.scegli(size_t(sceltoBrano_));
    passo = 1;
  } else if (salto_ > 0) {
    if (coda.successiva()) passo = 1;
  } else if (salto_ < 0) {
    coda.precedente();  // on the first song: that song again
    passo = -1;
  } else if (finita && coda.allaFine()) {
    passo = 1;
  }
  // Each request serves once; left set, it would act again after the next performance.
  salto_ = 0;
  sceltoBrano_ = -1;
  if (passo == 0) return;
  // From the event loop: the performance that ended has returned first.
  QTimer::singleShot(0, this, [this, passo] {
    // Other events may have run since this was posted, so the state is checked afresh.
    if (esecuzione_ || suonando() || comandiBloccati()) return;
    if (caricaCoda(passo)) PremutoBottonePlay();
  });
}

bool TMainDialog::puoSuccessiva() const { return coda().haSuccessiva() && !fermataInCorso(); }

bool TMainDialog::puoPrecedente() const { return coda().haPrecedente() && !fermataInCorso(); }

// During a performance it only notes the skip and stops; the queue moves later, in dopoEsecuzione,
// and the next song plays. When idle it moves and loads without playing.
void TMainDialog::Successiva() {
  if (fermataInCorso() || !coda().haSuccessiva()) return;
  if (esecuzione_) {
    salto_ = 1;
    // Sets fermata_, so a second press before Play has returned is ignored: two quick presses skip
    // one song.
    Smetti();
  } else if (riproduzione_.coda().successiva()) {
    caricaCoda(1);
  }
}

// Tests for an empty queue, not for a previous song, so that during a performance it can start the
// first song again.
void TMainDialog::Precedente() {
  if (fermataInCorso() || coda().vuota()) return;
  if (esecuzione_) {
    salto_ = -1;
    Smetti();
  } else if (riproduzione_.coda().precedente()) {
    caricaCoda(-1);
  }
}

// i counts from 0: with three songs, 0 to 2 are accepted and the rest ignored. Unlike the skips it
// also plays when idle, from the event loop, so the caller gets control back first.
void TMainDialog::SuonaBrano(int i) {
  if (fermataInCorso() || i < 0 || size_t(i) >= coda().size()) return;
  if (esecuzione_) {
    sceltoBrano_ = i;
    Smetti();
    return;
  }
  riproduzione_.coda().scegli(size_t(i));
  QTimer::singleShot(0, this, [this] {
    if (esecuzione_ || suonando() || comandiBloccati()) return;
    if (caricaCoda(1)) PremutoBottonePlay();
  });
}

// Usually runs twice for one stop: nested, from the command, and again from Play once suona has
// returned. It must therefore bear being repeated.
void TMainDialog::Smetti() {
  fermata_ = true;
  if (Caricato) riproduzione_.ferma();
  controlliFermi();
}

// Shared by stop and pause. It does not clear esecuzione_: when called nested, the performance is
// still below on the stack, and fermataInCorso() holds until Play returns.
void TMainDialog::controlliFermi() {
  fermata_ = true;
  BottonePlay->setText(tr("Play"));
  ListaDevice->setEnabled(true);
  if (Caricato && Canzone()->NumeroWav != 0) BottoneTestWav->setEnabled(true);
  timer1_->stop();
  Etichetta[6]->setText(inPausa() ? testoSecondi(static_cast<int16_t>(riproduzione_.posizione() / 1000))
                                  : QStringLiteral("0:00"));
  EtichettaTesto1->clear();
  EtichettaTesto2->clear();
  EtichettaTempo->clear();
  BottoneOpen->setEnabled(true);
  BottoneQuit->setEnabled(true);
  BottoneShowTick->setEnabled(false);
  setAcceptDrops(true);
  Etichetta[7]->setText(tr("Drag and Drop disponibile"));
  abilitaRicerca(false);
  // The bridge counts channels from 0, while the dialog's controls count from 1.
  for (uint8_t c = 0; c < 16; ++c) Interf->SendNoteOff(c, 0, 0);
  emit statoCambiato();
}

void TMainDialog::PremutoBottoneStop() {
  if (!Caricato)
    ErroreMsg(tr("Non posso fermare: nessun file caricato"));
  else if (!Canzone()->Suonando && !esecuzione_)
    ErroreMsg(tr("Non sto suonando"));
  else
    Smetti();
}

// Needs a song that is really sounding. It calls pausa() where Smetti calls ferma(), and so the
// position survives for the next Play.
void TMainDialog::Pausa() {
  if (!suonando() || fermataInCorso()) return;
  fermata_ = true;
  riproduzione_.pausa();
  controlliFermi();
}

// Works only while Caricato is set, so code that unloads a song must call it before clearing that
// flag.
void TMainDialog::DimenticaPausa() {
  if (!inPausa()) return;
  riproduzione_.ferma();
  Etichetta[6]->setText(QStringLiteral("0:00"));
  emit statoCambiato();
}

uint32_t TMainDialog::posizioneMs() const {
  if (!Caricato) return 0;
  if (suonando() || inPausa()) return riproduzione_.posizione();
  return 0;
}

void TMainDialog::VaiA(uint32_t ms) {
  if (!suonando() && !inPausa()) return;
  riproduzione_.vaiA(ms);
  // In a pause the one-second timer is stopped, so the label is written here: 65500 ms gives 65
  // seconds.
  if (inPausa()) Etichetta[6]->setText(testoSecondi(static_cast<int16_t>(ms / 1000)));
}

void TMainDialog::PremutoFw(int16_t secondi) {
  if (Caricato) riproduzione_.avanti(secondi);
}

void TMainDialog::PremutoBw(int16_t secondi) {
  if (Caricato) riproduzione_.indietro(secondi);
}

// Takes the new state from the box, so the box must be set before the call. Channels 1 to 16
// become 0 to 15 for the playback.
void TMainDialog::PremutoCheck(int canale) {
  if (!Caricato) return;
  riproduzione_.canale(static_cast<uint8_t>(canale - 1), Check[canale]->isChecked());
}

// Leaves one channel on whatever the boxes showed before; pressing it again does not bring the
// others back.
void TMainDialog::PremutoSolo(int canale) {
  if (!Caricato) return;
  for (int i = 0; i < 16; ++i) {
    if (i == canale - 1) continue;
    Check[i + 1]->setChecked(false);
    riproduzione_.canale(static_cast<uint8_t>(i), false);
  }
  Check[canale]->setChecked(true);
  riproduzione_.canale(static_cast<uint8_t>(canale - 1), true);
}

void TMainDialog::PremutoBottoneAllOn() {
  for (int c = 1; c <= 16; ++c) {
    Check[c]->setChecked(true);
    // Without a song this does nothing, and only the boxes change.
    PremutoCheck(c);
  }
}

void TMainDialog::PremutoBottoneAllOff() {
  for (int c = 1; c <= 16; ++c) {
    Check[c]->setChecked(false);
    PremutoCheck(c);
  }
}

void TMainDialog::PremutoTestWav() {
  if (!Caricato || esecuzione_) return;
  for (int n = 1; n <= Canzone()->NumeroWav; ++n) {
    ScriviInfo(tr("Playing wav %1 (%2)").arg(n).arg(QFile::decodeName(Canzone()->LeggiNomeWav(n))));
    Canzone()->SuonaWave(n, 1);
  }
  // Puts back the file line that the wav names had replaced.
  ScriviInfo(tr("File: %1").arg(QFile::decodeName(Canzone()->NomeFile)));
}

void TMainDialog::PremutoShowTick() {
  if (!suonando()) return;
  EtichettaTick->setText(QString::number(static_cast<uint32_t>(Canzone()->LeggiTick())));
}
