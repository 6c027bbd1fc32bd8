/*
 * Walks the song's events in order and plays them through a polyphony that lives as long as one
 * pass of the song. Suona reads an event, checks whether a jump is still being caught up, and
 * hands it to dispatch, where notes, texts and cues wait for their time. The seek methods act on
 * that same polyphony during those waits, and the answers of the waits tell the loop to go on,
 * skip or stop. Saltando and TickAttuale are shared between the walk and the seeks.
 */
#include "play/midisong_speaker.h"

MidiSongSpeaker::MidiSongSpeaker(const char* path, int8_t& errore, Interfaccia* schermo, const Platform& macchina)
    : MidiSongWave(path, errore, schermo, macchina, kServizi) {
  NumeroWav = 0;
  Suonando = 0;
  VociAttive = 0;
  TickAttuale = 0;
  Saltando = 0;
}

uint8_t MidiSongSpeaker::Suona() {
  if (!MacchinaPronta()) return 1;
  nuoveVoci();

  uint8_t tipo = 0, status = 0, primo = 0, secondo = 0;
  bool fermato = false;
  // Taken and cleared at once, so that neither a repetition nor the next Suona starts from this
  // position again.
  uint32_t partenza = PartenzaMs;
  PartenzaMs = 0;
  do {
    bool inMano = parti(tipo, status, primo, secondo);
    if (partenza != 0) {
      Voci->Sposta(MsReali(partenza, Voci->Percento));
      // Raised after parti, which clears it.
      Saltando = 1;
      partenza = 0;
    }
    for (;;) {
      while (inMano) {
        float secondi = Dovuto(IndiceTempo, TickAttuale);
        // Asked before each dispatch, so the first event for which CheckForward answers 0 is
        // already played in full.
        if (Saltando) Saltando = Voci->CheckForward(secondi);
        if (dispatch(secondi, tipo, status, primo, secondo)) {
          fermato = true;
          break;
        }
        inMano = Prossimo(TickAttuale, tipo, status, primo, secondo, testo_, sizeof testo_);
      }
      if (fermato || !Ripeti) break;
      // A song that repeats ends at its last tick, the rest before it
      // included; a jump back during that wait rewinds the store and the
      // walk goes on.
      uint8_t r = Voci->Aspetta(Dovuto(IndiceTempo, TickMassimo));
      if (r == 1) fermato = true;
      if (r != 2) break;
      inMano = Prossimo(TickAttuale, tipo, status, primo, secondo, testo_, sizeof testo_);
    }
  } while (!fermato && daCapo());
  if (!fermato) Voci->Stop();
  // Voci and VociAttive must change together, as the other methods test the flag before they use
  // the pointer.
  Voci.reset();
  VociAttive = 0;
  Suonando = 0;
  return 0;
}

void MidiSongSpeaker::nuoveVoci() {
  // Chosen anew for each repetition too, so a generator handed over during a performance is taken
  // up when the song starts again.
  ToneGenerator* controllo = ControlloSoundz ? ControlloSoundz : Macchina.tone;
  Voci = std::make_unique<Polifonia>(*Macchina.clock, *Macchina.pump, controllo, this);
  VociAttive = 1;
  if (PercentoTempo != 100) Voci->CambiaTempo(PercentoTempo);
}

bool MidiSongSpeaker::parti(uint8_t& tipo, uint8_t& status, uint8_t& primo, uint8_t& secondo) {
  // A performance that ended while catching up must not skip the next one's start.
  Saltando = 0;
  Partenza(IndiceTempo);
  bool inMano = Prossimo(TickAttuale, tipo, status, primo, secondo, testo_, sizeof testo_);
  if (Schermo) Schermo->SendTempoChange(Tempi[0], 0);
  Suonando = 1;
  return inMano;
}

bool MidiSongSpeaker::daCapo() {
  if (!Ripeti || Voci->Fermati) return false;
  // Each repetition pumps at least once, so that a stop reaches even a song
  // with nothing to wait for.
  Macchina.pump->pumpOne();
  if (Voci->Fermati) return false;
  StopSound();
  nuoveVoci();
  return true;
}

uint8_t MidiSongSpeaker::dispatch(float secondi, uint8_t tipo, uint8_t status, uint8_t primo, uint8_t secondo) {
  if (tipo != 0) {
    // A text or a cue waits for its time as a note does, the held notes
    // sounding meanwhile.
    if (Saltando) return 0;
    uint8_t r = Voci->AspettaEvento(secondi);
    if (r == 1) return 1;
    if (r == 2) return 0;  // the store was rewound, or the jump skipped it
    if (tipo == 1) {
      if (Schermo) Schermo->SendTesto(testo_);
    } else {
      SuonaCue(static_cast<int8_t>(status), Voci->Inizio, UsReali(secondi, Voci->Percento));
    }
    return 0;
  }
  uint8_t ch = status & 0x0F;
  switch (status & 0xF0) {
    case 0x90:
      // By the MIDI standard a note-on with velocity 0 is a note-off, hence the fall through to
      // 0x80.
      if (secondo != 0) {
        if (Saltando) return 0;
        uint8_t r = Voci->Add(secondi, primo, ch);
        if (r == 1) return 1;
        if (r == 2) return 0;  // jumped past while waiting: skipped as in catch-up
        // Worked out after the wait in Add, so that a transposition changed meanwhile counts; a
        // negative result is not shown.
        int16_t tasto = TastoTrasposto(ch, primo, Semitoni);
        if (tasto >= 0 && Schermo) Schermo->SendNoteOn(ch, uint8_t(tasto), secondo, Canali[ch] != 0 ? 1 : 0);
        return 0;
      }
      [[fallthrough]];
    case 0x80:
      if (Saltando) return 0;
      if (Voci->Remove(secondi, primo, ch)) return 1;
      if (Schermo && TastoTrasposto(ch, primo, Semitoni) >= 0) Schermo->SendNoteOff(ch, 0, 0);
      return 0;
    case 0xB0:
      // Saltando is not looked at here nor for program changes, so after a jump the screen has the
      // latest settings it passed over.
      if (Schermo && primo == 10) Schermo->SendPanChange(ch, secondo);
      if (Schermo && primo == 7) Schermo->SendVolChange(ch, secondo);
      return 0;
    case 0xC0:
      if (Schermo) Schermo->SendProgramChange(ch, primo);
      return 0;
    default:
      // Pitch bends and pressures change nothing on the speaker.
      return 0;
  }
}

void MidiSongSpeaker::Smetti() {
  // Only a request: Suona leaves its loop and frees Voci itself. Suonando falls at once, so
  // Backward and VaiA do nothing from here on.
  if (VociAttive) Voci->Fermati = 1;
  Suonando = 0;
}

int16_t MidiSongSpeaker::LeggiSecondi() { return VociAttive ? Voci->LeggiSecondi() : 0; }

uint8_t MidiSongSpeaker::Reset() { return 0; }

int32_t MidiSongSpeaker::LeggiTick() { return TickAttuale; }

void MidiSongSpeaker::ToggleChan(uint8_t canale, uint8_t valore) {
  canale &= 0x0F;
  Canali[canale] = valore;
  if (Schermo) Schermo->SendNoteOff(canale, 0, 0);
  if (valore == 0 && VociAttive) Voci->TogliTutte(canale);
}

void MidiSongSpeaker::Forward(int secondi) {
  if (!VociAttive) return;
  if (Schermo)
    for (uint8_t c = 0; c < 16; ++c) Schermo->SendNoteOff(c, 0, 0);
  StopSound();
  if (Schermo) {
    Schermo->SendTesto("");
    Schermo->SendTesto("");
  }
  Voci->Forward(secondi);
  if (secondi != 0) Saltando = 1;
  if (Schermo) Schermo->AggiornaSecondi();
}

void MidiSongSpeaker::Backward(int secondi) {
  if (!Suonando || !VociAttive) return;
  // Read before ResetSeconds, since the target of the jump is reckoned from the old position.
  int16_t trascorsi = Voci->LeggiSecondi();
  Riavvolgi(IndiceTempo);
  Voci->ResetSeconds();
  Forward(ObiettivoIndietro(trascorsi, secondi));
  Voci->Riposiziona = 1;
}

void MidiSongSpeaker::VaiA(uint32_t ms) {
  if (!Suonando || !VociAttive) return;
  Riavvolgi(IndiceTempo);
  Voci->ResetSeconds();
  // Called for its clearing of notes, samples and texts; with 0 it does not raise Saltando.
  Forward(0);
  if (ms != 0) {
    Voci->Sposta(MsReali(ms, Voci->Percento));
    Saltando = 1;
  }
  if (Schermo) Schermo->AggiornaSecondi();
  Voci->Riposiziona = 1;
}

uint32_t MidiSongSpeaker::LeggiMs() { return VociAttive ? Voci->LeggiMs() : 0; }

void MidiSongSpeaker::CambiaTempo(int percento) {
  // The base class goes first, and the polyphony is given the resulting PercentoTempo rather than
  // the argument.
  MidiSong::CambiaTempo(percento);
  if (VociAttive) Voci->CambiaTempo(PercentoTempo);
}

void MidiSongSpeaker::ConsegnaOutput(int, ToneGenerator* tono) { ControlloSoundz = tono; }

void MidiSongSpeaker::Sospendi(const std::function<void()>& fermo) {
  // With no polyphony there are no held notes to suspend, so fermo is run directly.
  if (!VociAttive) {
    fermo();
    return;
  }
  StopSound();
  Voci->Sospendi(fermo);
}

void MidiSongSpeaker::Trasponi(int semitoni) {
  int8_t prima = Semitoni;
  MidiSong::Trasponi(semitoni);
  // An unchanged transposition leaves the held notes sounding.
  if (Semitoni == prima || !VociAttive) return;
  // A held note's note-off would look for it at the new pitch.
  for (uint8_t c = 0; c < 16; ++c) {
    if (c == CanaleBatteria) continue;
    // The count shows whether this channel held anything: if it falls from 3 to 2 the screen gets
    // a note-off, if it stays at 3 it gets none.
    int8_t prime = Voci->NumeroNote;
    Voci->TogliTutte(c);
    if (Voci->NumeroNote != prime && Schermo) Schermo->SendNoteOff(c, 0, 0);
  }
}
