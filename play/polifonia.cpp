#include "play/polifonia.h"

#include <algorithm>

#include "play/midisong_speaker.h"

namespace {
const float TabellaSemitoni[13] = {1.0f,    1.0594f, 1.1225f, 1.1890f, 1.2597f, 1.3346f, 1.4141f,
                                   1.4982f, 1.5872f, 1.6816f, 1.7818f, 1.8876f, 2.0f};
}  // namespace

Polifonia::Polifonia(Clock& orologio, Pump& pompa, ToneGenerator* controllo, MidiSongSpeaker* brano)
    : Inizio(orologio.nowMs()),
      Controllo(controllo),
      Brano(brano),
      orologio_(orologio),
      pompa_(pompa),
      scadenze_(brano ? brano->Macchina.scadenze : nullptr) {
  if (Controllo) Controllo->setLength(LunghezzaTono);
}

int32_t Polifonia::PitchToFreq(uint8_t nota) {
  int ottava = nota / 12;
  int semitono = nota - 12 * ottava;
  float f = 16.353125f;
  for (int i = 0; i < ottava; ++i) f = f * TabellaSemitoni[12];
  f = f * TabellaSemitoni[semitono];
  return static_cast<int32_t>(f);
}

uint32_t Polifonia::trascorsi() const { return MidiSong::MsCanzone(orologio_.nowMs() - Inizio, Percento); }

uint8_t Polifonia::attendi(float secondi) {
  uint32_t dovuto = MidiSong::InMs(secondi);
  attesa_ = dovuto;
  secondiAttesa_ = secondi;
  saltato_ = 0;
  while (trascorsi() < dovuto) {
    uint8_t r = Cicla();
    if (r == 1) return 1;
    if (r == 2) {
      Riposiziona = 0;
      return 2;
    }
  }
  return 0;
}

uint8_t Polifonia::Add(float secondi, uint8_t nota, uint8_t canale) {
  if (NumeroNote >= MaxNote) return 0;
  uint8_t r = attendi(secondi);
  if (r != 0) return r == 1 ? 1 : 0;
  // Added now, a note that a jump during the wait has left behind would
  // sound on: its note-off lies in the stretch the player skips.
  if (saltato_) return 2;
  if (Brano && Brano->Canali[canale & 0x0F] == 0) return 0;
  // Read after the wait too, so that a transposition during it is respected.
  int16_t tasto = MidiSong::TastoTrasposto(canale, nota, Brano ? Brano->Semitoni : 0);
  if (tasto < 0) return 0;
  nota = static_cast<uint8_t>(tasto);
  // A note struck again while held keeps its one entry, so that its note-off
  // releases it.
  for (int i = 1; i <= NumeroNote; ++i)
    if (NoteTenute[i] == nota && CanaliNote[i] == canale) return 0;
  if (NumeroNote == 0) inizioCatena_ = secondi;
  ++NumeroNote;
  NoteTenute[NumeroNote] = nota;
  CanaliNote[NumeroNote] = canale;
  FrequenzeNote[NumeroNote] = PitchToFreq(nota);
  return 0;
}

uint8_t Polifonia::AspettaEvento(float secondi) {
  uint8_t r = attendi(secondi);
  if (r != 0) return r;
  return saltato_ ? 2 : 0;
}

uint8_t Polifonia::Remove(float secondi, uint8_t nota, uint8_t canale) {
  if (NumeroNote == 0) return 0;
  uint8_t r = attendi(secondi);
  if (r != 0) return r == 1 ? 1 : 0;
  int16_t tasto = MidiSong::TastoTrasposto(canale, nota, Brano ? Brano->Semitoni : 0);
  if (tasto < 0) return 0;
  nota = static_cast<uint8_t>(tasto);
  for (int i = 1; i <= NumeroNote; ++i) {
    if (NoteTenute[i] == nota && CanaliNote[i] == canale) {
      togli(i);
      break;
    }
  }
  return 0;
}

void Polifonia::avvisa() {
  if (!scadenze_) return;
  if (NumeroNote > 0 && Controllo)
    scadenze_->attesa(Inizio, MidiSong::UsReali(inizioCatena_, Percento));
  else
    scadenze_->attesa(Inizio, MidiSong::UsAttesa(secondiAttesa_, Percento));
}

uint8_t Polifonia::Cicla() {
  avvisa();
  pompa_.pumpOne();
  if (Fermati) return 1;
  if (Riposiziona) return 2;
  // The handlers run by the pump may shrink the set: each slot is checked
  // against the count after the pump that comes before its tone.
  for (int i = 1; i <= NumeroNote; ++i) {
    avvisa();
    pompa_.pumpOne();
    if (Fermati) return 1;
    if (Riposiziona) return 2;
    if (i > NumeroNote) break;
    if (Controllo) {
      // Each tone is meant to follow the one before it without a gap, the
      // first at the time of the note that started the chain: told as that
      // time, which a generator of one tone at a time reaches for a later
      // tone only when the one before it has ended.
      if (scadenze_) scadenze_->invio(Inizio, MidiSong::UsReali(inizioCatena_, Percento));
      Controllo->setFrequency(FrequenzeNote[i]);
      Controllo->setAction(1);
    }
  }
  return 0;
}

uint8_t Polifonia::CheckForward(float secondi) { return trascorsi() > MidiSong::InMs(secondi) ? 1 : 0; }

void Polifonia::Forward(int secondi) { Sposta(MidiSong::MsSalto(secondi, Percento)); }

void Polifonia::Sposta(uint32_t reali) {
  NumeroNote = 0;
  Inizio = Inizio - reali;
  // Whether the jump passed the running wait's event is decided now: the
  // wait may still end late, on a loaded machine, without the jump's help.
  if (trascorsi() > attesa_) saltato_ = 1;
}

void Polifonia::CambiaTempo(int percento) {
  uint32_t canzone = trascorsi();
  Percento = static_cast<int16_t>(std::clamp(percento, int(MidiSong::TempoMinimo), int(MidiSong::TempoMassimo)));
  Inizio = orologio_.nowMs() - MidiSong::MsReali(canzone, Percento);
}

void Polifonia::Sospendi(const std::function<void()>& fermo) {
  const uint32_t canzone = trascorsi();
  fermo();
  Inizio = orologio_.nowMs() - MidiSong::MsReali(canzone, Percento);
}

void Polifonia::TogliTutte(uint8_t canale) {
  // The note moved into a freed position is looked at in its turn.
  for (int i = 1; i <= NumeroNote;) {
    if (CanaliNote[i] == canale)
      togli(i);
    else
      ++i;
  }
}

void Polifonia::togli(int i) {
  NoteTenute[i] = NoteTenute[NumeroNote];
  CanaliNote[i] = CanaliNote[NumeroNote];
  FrequenzeNote[i] = FrequenzeNote[NumeroNote];
  --NumeroNote;
}

void Polifonia::ResetSeconds() { Inizio = orologio_.nowMs(); }

int16_t Polifonia::LeggiSecondi() { return static_cast<int16_t>(trascorsi() / 1000u); }

void Polifonia::Stop() { Fermati = 0; }
