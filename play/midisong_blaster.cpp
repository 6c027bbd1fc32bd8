/*
 * Suona plays the whole song in one call: it opens the output, waits for each event in Attendi and
 * hands it to dispatch. The waits pump, and that is when stops, jumps and tempo changes come in;
 * they leave flags or move Inizio, which the walk heeds when the pump returns. Event times are
 * compared in song time, counted from Inizio, so whatever changes the tempo or halts the song must
 * move Inizio to keep the position. Once the output is open, each way out of the walk passes
 * through Stop.
 */
#include "play/midisong_blaster.h"

#include <cstdio>

#include "platform/errore.h"

namespace {
constexpr uint8_t kAllNotesOff = 123;
constexpr uint8_t kSustain = 64;
constexpr uint8_t kAllSoundOff = 120;
}  // namespace

std::string testoErroreApertura(MidiOutputs::OpenResult codice, int devicio) {
  char text[96];
  // A translation must keep both %i in this order, since snprintf reads the code and then the
  // device.
  std::snprintf(text, sizeof text, traduci("Errore Apertura Midi (%i) Devicio (%i) "), static_cast<int>(codice), devicio);
  std::string s = text;
  switch (codice) {
    case MidiOutputs::kBadDeviceId:
      return s + "Bad Device ID";
    case MidiOutputs::kAllocated:
      return s + "Already Allocated";
    case MidiOutputs::kNoMemory:
      return s + "No Memory for Device";
    case MidiOutputs::kNoDriver:
      return s + "No Map";
    case MidiOutputs::kNoDevice:
      return s + "No Device";
    default:
      return s;
  }
}

MidiSongBlaster::MidiSongBlaster(const char* path, int8_t& errore, Interfaccia* schermo, const Platform& macchina)
    : MidiSongWave(path, errore, schermo, macchina, kServizi), testo_(Memoria::DimensioneZona) {
  NumeroWav = 0;
  Suonando = 0;
  Fermati = 0;
  MidiAperto = 0;
  TickAttuale = 0;
  Saltando = 0;
  Riposiziona = 0;
  DevicioScelto = kNessunDevice;
  // -1 means no bend held back, as each value from 0 to 16383 is a real bend.
  for (int16_t& b : bendInSospeso_) b = -1;
}

void MidiSongBlaster::invia(MidiOutputs::Handle handle, uint8_t status, uint8_t primo, uint8_t secondo) {
  // The status goes in the lowest byte: 90 3C 40 becomes 0x403C90.
  Macchina.midi->shortMsg(handle, uint32_t(status) | (uint32_t(primo) << 8) | (uint32_t(secondo) << 16));
}

// For the song's own events, which have a due time; silencing and transposing call invia directly.
void MidiSongBlaster::inviaEvento(uint8_t status, uint8_t primo, uint8_t secondo) {
  if (Macchina.scadenze) Macchina.scadenze->invio(Inizio, UsReali(dovutoInMano_, PercentoTempo));
  invia(MidiOut, status, primo, secondo);
}

void MidiSongBlaster::pompa(float dovuto) {
  if (Macchina.scadenze) Macchina.scadenze->attesa(Inizio, UsAttesa(dovuto, PercentoTempo));
  Macchina.pump->pumpOne();
}

void MidiSongBlaster::silenzia(uint8_t c) {
  // All Notes Off leaves notes the pedal holds sounding: lift it first.
  invia(MidiOut, uint8_t(0xB0 + c), kSustain, 0);
  invia(MidiOut, uint8_t(0xB0 + c), kAllNotesOff, 0);
}

bool MidiSongBlaster::apri(MidiOutputs::Handle& handle) {
  // The choice counts from 1 and the outputs from 0, so device 1 opens id 0.
  IdDevicio = static_cast<uint16_t>(DevicioScelto - 1);
  MidiOutputs::OpenResult codice = Macchina.midi->open(handle, IdDevicio);
  if (codice == MidiOutputs::kOk) return true;
  // kRiferito fails without a message here; the other codes are shown.
  if (codice != MidiOutputs::kRiferito) ErroreMsg(testoErroreApertura(codice, DevicioScelto).c_str());
  handle = -1;
  Suonando = 0;
  return false;
}

// Returns 1 when playing could not start and 0 once it has ended, stopped or not. The outer loop
// plays the song once a pass, the middle one goes on after a jump back from the end, and the inner
// one delivers the events.
uint8_t MidiSongBlaster::Suona() {
  if (DevicioScelto == kNessunDevice) {
    ErroreMsg("Errore, device non selezionata");
    return 1;
  }
  if (!MacchinaPronta() || !apri(MidiOut)) return 1;
  MidiAperto = 1;
  Fermati = 0;

  uint8_t tipo = 0, status = 0, primo = 0, secondo = 0;
  bool fermato = false;
  uint32_t partenza = PartenzaMs;
  // Used up by the first pass: a repeat starts from the beginning.
  PartenzaMs = 0;
  do {
    bool inMano = parti(tipo, status, primo, secondo);
    saltaA(partenza);
    partenza = 0;
    for (;;) {
      // System-exclusive messages can outlast the other events, so the walk goes on while either
      // is left.
      while (inMano || ProssimoEsclusivo < Esclusivi.size()) {
        // A tick's system-exclusive messages go before its other events: a
        // reset must not wipe the set-up and the notes that follow it.
        if (ProssimoEsclusivo < Esclusivi.size() && !riavvolto_ &&
            (!inMano || Esclusivi[ProssimoEsclusivo].tick <= TickAttuale)) {
          if (esclusivo()) {
            fermato = true;
            break;
          }
          if (riavvolto_ && !inMano) {  // none was in hand: the walk starts again
            riavvolto_ = false;
            inMano = Prossimo(TickAttuale, tipo, status, primo, secondo, testo_.data(), testo_.size());
          }
          // Goes round again because the next system-exclusive message may also belong before the
          // event in hand.
          continue;
        }
        if (riavvolto_) {
          // A jump back came during the wait for a system-exclusive message:
          // the event in hand goes at once, as after a jump back in its own
          // wait (its due time, on the old walk, is not reckoned).
          riavvolto_ = false;
        } else {
          float dovuto = Dovuto(IndiceTempo, TickAttuale);
          dovutoInMano_ = dovuto;
          // Catching up ends at the first event whose time has not passed, and before dispatch,
          // which drops notes while Saltando is set.
          if (Saltando && trascorsi() <= InMs(dovuto)) fineSalto();
          if (Attendi(dovuto)) {
            fermato = true;
            break;
          }
        }
        dispatch(tipo, status, primo, secondo);
        // Read only after dispatch, since the new event's text goes into the same testo_ buffer.
        inMano = Prossimo(TickAttuale, tipo, status, primo, secondo, testo_.data(), testo_.size());
      }
      if (fermato || !Ripeti) break;
      // A song that repeats ends at its last tick, the rest before it
      // included. The wait pumps, so that a stop reaches even a song without
      // events; a jump back during it rewinds the store and the walk goes on.
      float fine = Dovuto(IndiceTempo, TickMassimo);
      if (Attendi(fine)) {
        fermato = true;
        break;
      }
      // Attendi also returns 0 when a jump cuts the wait short, so the clock decides: at the end
      // the pass is over, before it the walk reads on from the new place.
      if (trascorsi() >= InMs(fine)) break;
      inMano = Prossimo(TickAttuale, tipo, status, primo, secondo, testo_.data(), testo_.size());
    }
  } while (!fermato && daCapo());
  Stop();
  return 0;
}

bool MidiSongBlaster::parti(uint8_t& tipo, uint8_t& status, uint8_t& primo, uint8_t& secondo) {
  Saltando = 0;
  Riposiziona = 0;
  ProssimoEsclusivo = 0;
  volumeInSospeso_ = nullptr;
  for (int16_t& b : bendInSospeso_) b = -1;
  bendDaRendere_ = false;
  riavvolto_ = false;
  Partenza(IndiceTempo);
  tasti_.DimenticaTutti();
  bool inMano = Prossimo(TickAttuale, tipo, status, primo, secondo, testo_.data(), testo_.size());
  if (Schermo) Schermo->SendTempoChange(Tempi[0], 0);
  // Taken after the first event is read and the screen told, so that this work does not count as
  // song time.
  Inizio = adesso();
  // Set after Inizio, because CambiaTempo and Sospendi reckon from Inizio once this is on.
  Suonando = 1;
  return inMano;
}

// The output stays open between rounds, so the notes are silenced here and not by Stop.
bool MidiSongBlaster::daCapo() {
  // A stop asked for during the last events must not start another round.
  if (!Ripeti || Fermati) return false;
  StopSound();
  for (uint8_t c = 0; c < 16; ++c) silenzia(c);
  passiReset(MidiOut);
  return true;
}

// tipo 1 is a text, 0 a channel message and anything else a sample cue. While catching up, notes,
// pressures, texts and cues are dropped, but controllers and programs still go out, so the
// channels are set up when the sound resumes. Muted channels get these too; only their notes are
// held back.
void MidiSongBlaster::dispatch(uint8_t tipo, uint8_t status, uint8_t primo, uint8_t secondo) {
  if (tipo == 1) {
    if (!Saltando && Schermo) Schermo->SendTesto(testo_.data());
    return;
  }
  if (tipo != 0) {
    if (!Saltando) SuonaCue(status, Inizio, UsReali(dovutoInMano_, PercentoTempo));
    return;
  }
  uint8_t ch = status & 0x0F;
  bool abilitato = Canali[ch] != 0;
  switch (status & 0xF0) {
    case 0x90:
      if (secondo != 0) {
        if (Saltando) return;
        // A muted channel sounds nothing, so its key is only worked out for the screen and not
        // noted in tasti_.
        int16_t tasto = abilitato ? tasti_.Accendi(ch, primo, Semitoni) : TastoTrasposto(ch, primo, Semitoni);
        if (tasto < 0) return;  // moved off the keyboard
        if (abilitato) inviaEvento(status, uint8_t(tasto), secondo);
        if (Schermo) Schermo->SendNoteOn(ch, uint8_t(tasto), secondo, abilitato ? 1 : 0);
        return;
      }
      // A note on with velocity 0 is a note off.
      [[fallthrough]];
    case 0x80: {
      if (Saltando) return;
      int16_t tasto = tasti_.Spegni(ch, primo, Semitoni);
      if (tasto < 0) return;
      if (abilitato) inviaEvento(status, uint8_t(tasto), secondo);
      if (Schermo) Schermo->SendNoteOff(ch, 0, 0);
      return;
    }
    case 0xB0:
      inviaEvento(status, primo, secondo);
      if (Schermo && primo == 10) Schermo->SendPanChange(ch, secondo);
      if (Schermo && primo == 7) Schermo->SendVolChange(ch, secondo);
      return;
    case 0xC0:
      inviaEvento(status, primo, 0);
      if (Schermo) Schermo->SendProgramChange(ch, primo);
      return;
    case 0xE0:
      if (Saltando) {
        // Only the channel's latest bend is kept, as 14 bits: 00 and 40 give 8192, the centre.
        if (bendDaRendere_) bendInSospeso_[ch] = int16_t(primo | (secondo << 7));
        return;
      }
      inviaEvento(status, primo, secondo);
      if (Schermo) Schermo->SendPitchBend(ch, 0, 0);
      return;
    case 0xA0: {
      // Pressures go as bends do: also muted, not while catching up. Key
      // pressure goes to the key its note sounds at.
      if (Saltando) return;
      int16_t tasto = TastoTrasposto(ch, primo, Semitoni);
      if (tasto >= 0) inviaEvento(status, uint8_t(tasto), secondo);
      return;
    }
    case 0xD0:
      if (Saltando) return;
      inviaEvento(status, primo, 0);
      return;
    default:
      return;
  }
}

// Returns 1 to end the performance and 0 to go on. It pumps once before looking at anything, so
// even a run of events already due lets commands in.
uint8_t MidiSongBlaster::Attendi(float dovuto) {
  // This limit is in song time, so a tempo change during the wait leaves it valid.
  uint32_t limite = InMs(dovuto);
  pompa(dovuto);
  for (;;) {
    // A jump is looked at before a stop; Fermati stays set, so the stop takes effect at a later
    // check.
    if (Riposiziona) {
      Riposiziona = 0;
      return 0;
    }
    // A stop request ends the performance at once, not when the event falls due.
    if (Fermati) return 1;
    if (trascorsi() >= limite) return 0;
    pompa(dovuto);
  }
}

void MidiSongBlaster::Stop() {
  // Notes are silenced while the handle still works; a second call finds the output closed and
  // only clears the flags.
  if (MidiAperto) {
    for (uint8_t c = 0; c < 16; ++c) silenzia(c);
    tasti_.DimenticaTutti();
    Macchina.midi->close(MidiOut);
    MidiOut = -1;
    MidiAperto = 0;
  }
  Suonando = 0;
  Fermati = 0;
}

// Only raises the flag: Attendi sees it after its pump, and Suona then leaves the walk and closes
// the output itself.
void MidiSongBlaster::Smetti() { Fermati = 1; }

int16_t MidiSongBlaster::LeggiSecondi() { return static_cast<int16_t>(trascorsi() / 1000u); }

int32_t MidiSongBlaster::LeggiTick() { return TickAttuale; }

void MidiSongBlaster::CambiaTempo(int percento) {
  if (!Suonando) {
    MidiSong::CambiaTempo(percento);
    return;
  }
  // Read at the old tempo, then Inizio is moved so that the new tempo gives the same position;
  // otherwise the song would jump.
  uint32_t canzone = trascorsi();
  MidiSong::CambiaTempo(percento);
  Inizio = adesso() - MsReali(canzone, PercentoTempo);
}

void MidiSongBlaster::Trasponi(int semitoni) {
  int8_t prima = Semitoni;
  MidiSong::Trasponi(semitoni);
  // Notes are cut only when the shift really changed, and only with an output open to take the
  // note offs.
  if (Semitoni == prima || !MidiAperto) return;
  tasti_.SpegniTutti([this](uint8_t c, uint8_t tasto) {
    invia(MidiOut, uint8_t(0x80 + c), tasto, 0);
    if (Schermo) Schermo->SendNoteOff(c, 0, 0);
  });
}

// Only remembered here: it takes effect when Suona next opens an output. The tone generator is not
// used.
void MidiSongBlaster::ConsegnaOutput(int devicio, ToneGenerator*) { DevicioScelto = static_cast<int8_t>(devicio); }

// Runs fermo in silence and then sets the clock back to the position before it, so the time it
// takes does not make later events late. Notes cut here are not struck again. With nothing
// playing, fermo simply runs.
void MidiSongBlaster::Sospendi(const std::function<void()>& fermo) {
  if (!Suonando || !MidiAperto) {
    fermo();
    return;
  }
  const uint32_t canzone = trascorsi();
  tasti_.SpegniTutti([this](uint8_t c, uint8_t tasto) {
    invia(MidiOut, uint8_t(0x80 + c), tasto, 0);
    if (Schermo) Schermo->SendNoteOff(c, 0, 0);
  });
  // Also cuts what note offs leave sounding, such as notes held by the pedal or dying away.
  for (uint8_t c = 0; c < 16; ++c) invia(MidiOut, uint8_t(0xB0 + c), kAllSoundOff, 0);
  StopSound();
  fermo();
  Inizio = adesso() - MsReali(canzone, PercentoTempo);
}
