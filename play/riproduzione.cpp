/*
 * Holds one song and drives it through loading, performance, pause and stop. Tempo, transposition
 * and repeat are stored here and copied into a newly loaded song, so they outlast the one they
 * were set on. suona() returns only when the performance ends; ferma(), pausa() and vaiA() are
 * meant to be called while it runs, and reach it through fermata_, posizione_ and the song itself.
 */
#include "play/riproduzione.h"

#include "platform/arresto.h"
#include "platform/errore.h"
#include "play/player_factory.h"

bool Riproduzione::carica(const char* path, int devicio, Interfaccia* schermo, int8_t& errore,
                          SeDanneggiata seDanneggiata) {
  canzone_.reset();
  errore = 0;
  listaFallita_ = false;
  inPausa_ = false;
  posizione_ = 0;
  canzone_ = creaPlayer(devicio, path, errore, schermo, macchina_, tono_);
  // A stop request has cut the load short: the song stays as read, for the
  // front end to end on.
  if (arrestoRichiesto()) return true;
  bool campioni = errore == 0;
  if (errore != 0 && seDanneggiata == SeDanneggiata::kChiedi) {
    // A file that did not open has nothing to play; a damaged one is offered.
    if (canzone_->Aperto == 0 || !ChiediSiNo("Vuoi provare a suonare lo stesso?", "Incontrato errore")) {
      canzone_.reset();
      return false;
    }
    campioni = true;
  }
  canzone_->CambiaTempo(tempo_);
  canzone_->Trasponi(trasposizione_);
  canzone_->Ripeti = ripeti_ ? 1 : 0;
  if (campioni && canzone_->CaricaWave() != 0) listaFallita_ = true;
  return true;
}

void Riproduzione::impostaTempo(int percento) {
  tempo_ = percento;
  if (canzone_) canzone_->CambiaTempo(percento);
}

void Riproduzione::impostaTrasposizione(int semitoni) {
  trasposizione_ = semitoni;
  if (canzone_) canzone_->Trasponi(semitoni);
}

void Riproduzione::impostaRipeti(bool ripeti) {
  ripeti_ = ripeti;
  if (canzone_) canzone_->Ripeti = ripeti ? 1 : 0;
}

uint8_t Riproduzione::suona(const Avvio& avvio) {
  if (!canzone_) return 1;
  MidiSongWave& song = *canzone_;
  fermata_ = false;
  inPausa_ = false;
  // The position moves into the song and is cleared here, so a performance that runs to its end
  // leaves the next one starting at 0; pausa() sets it again while Suona runs.
  song.PartenzaMs = posizione_;
  posizione_ = 0;
  const auto fermato = [this, &avvio] { return fermata_ || (avvio.fermato && avvio.fermato()); };
  song.ConsegnaOutput(avvio.devicio, tono_);
  uint8_t r = 0;
  {
    bool resetFallito = false;
    if (!avvio.preparativiPrimaDelReset) resetFallito = song.Reset() != 0;
    // Lives to the end of this block, so it spans the performance and is gone before an error
    // message is shown.
    PreparativiInUso preparativi(macchina_, fermato);
    if (!fermato()) {
      if (avvio.pronti) avvio.pronti();
      if (avvio.preparativiPrimaDelReset) resetFallito = song.Reset() != 0;
      if (resetFallito && avvio.resetFallitoFerma)
        r = 1;
      else
        r = song.Suona() != 0 ? 1 : 0;
    }
  }
  // Suona clears this itself, but a stop during the preparations or a failed reset can skip Suona.
  song.PartenzaMs = 0;
  if (r == 1) {
    inPausa_ = false;
    posizione_ = 0;
    ErroreMsg("Errore mentre stavo suonando");
  }
  // Not ferma(), which would erase the position and pause that pausa() may just have stored.
  arresta();
  return r;
}

void Riproduzione::ferma() {
  inPausa_ = false;
  posizione_ = 0;
  arresta();
}

void Riproduzione::arresta() {
  fermata_ = true;
  if (!canzone_) return;
  canzone_->Smetti();
  canzone_->StopSound();
}

void Riproduzione::pausa() {
  if (!canzone_ || !canzone_->Suonando) return;
  // Read before arresta(), since LeggiMs gives 0 once no performance is running.
  posizione_ = canzone_->LeggiMs();
  inPausa_ = true;
  arresta();
}

uint32_t Riproduzione::posizione() const {
  if (canzone_ && canzone_->Suonando) return canzone_->LeggiMs();
  return posizione_;
}

void Riproduzione::vaiA(uint32_t ms) {
  if (canzone_ && canzone_->Suonando)
    canzone_->VaiA(ms);
  else
    posizione_ = ms;
}

void Riproduzione::avanti(int16_t secondi) {
  if (canzone_) canzone_->Forward(secondi);
}

void Riproduzione::indietro(int16_t secondi) {
  if (canzone_) canzone_->Backward(secondi);
}

void Riproduzione::canale(uint8_t canale, bool acceso) {
  if (canzone_) canzone_->ToggleChan(canale, acceso ? 1 : 0);
}
