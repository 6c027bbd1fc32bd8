#pragma once
// Performs a song on one of the system's MIDI output devices.
#include <cstdint>
#include <vector>

#include "platform/midi_outputs.h"
#include "play/midisong_wave.h"
#include "play/tasti_suonati.h"

class MidiSongBlaster : public MidiSongWave {
 public:
  static constexpr int8_t kNessunDevice = -5;
  // What a performance and a reset cannot do without.
  static constexpr uint8_t kServizi = Platform::kClock | Platform::kPump | Platform::kMidi;

  MidiSongBlaster(const char* path, int8_t& errore, Interfaccia* schermo, const Platform& macchina);

  void ToggleChan(uint8_t canale, uint8_t valore) override;
  uint8_t Suona() override;
  void Smetti() override;
  int16_t LeggiSecondi() override;
  uint8_t Reset() override;
  int32_t LeggiTick() override;
  void Forward(int secondi) override;
  void Backward(int secondi) override;
  // During a performance song time goes on from where it is, at the new
  // tempo; a change of transposition first sends the note-offs of the notes
  // sounding at the old pitch.
  void CambiaTempo(int percento) override;
  void Trasponi(int semitoni) override;
  // The keys sounding get their note-offs and every channel All Sound Off,
  // which ends what the pedal holds and keeps the controllers; the samples
  // stop.
  void Sospendi(const std::function<void()>& fermo) override;
  // The entry devicio; tono is not used.
  void ConsegnaOutput(int devicio, ToneGenerator* tono) override;
  void VaiA(uint32_t ms) override;
  uint32_t LeggiMs() override;

  // Waits until song time reaches due seconds, pumping meanwhile; 1 when the
  // performance must end.
  uint8_t Attendi(float dovuto);
  // Silences every channel and closes the device.
  void Stop();

  // The output list's number of the chosen device: 1 is the system's first
  // MIDI output. kNessunDevice until an output is handed over.
  int8_t DevicioScelto = kNessunDevice;
  uint16_t IdDevicio = 0;
  MidiOutputs::Handle MidiOut = -1;
  uint8_t MidiAperto = 0;
  int32_t TickAttuale = 0;
  uint8_t Saltando = 0;
  uint8_t Riposiziona = 0;
  size_t ProssimoEsclusivo = 0;  // the next system-exclusive message of the song
  unsigned Riavvolgimenti = 0;   // jumps back so far
  int32_t IndiceTempo = 0;
  // The clock's reading at which song time reads 0, at the tempo in force.
  uint32_t Inizio = 0;
  uint8_t Fermati = 0;

 private:
  void invia(MidiOutputs::Handle handle, uint8_t status, uint8_t primo, uint8_t secondo);
  // invia on the open device, telling the platform first that the message is
  // the event in hand's own, due at dovutoInMano_.
  void inviaEvento(uint8_t status, uint8_t primo, uint8_t secondo);
  // Sustain off, then All Notes Off, on channel c of the open device.
  void silenzia(uint8_t c);
  // Waits for the next system-exclusive message and sends it; while a jump
  // is caught up, sends only the resets and keeps the latest master volume
  // for its end. True when a stop came during the wait.
  bool esclusivo();
  // The end of a jump's catch-up: the master volume and the latest bends it
  // passed (bendInSospeso_) are sent.
  void fineSalto();
  const Esclusivo* volumeInSospeso_ = nullptr;
  // The latest pitch bend of each channel that the catch-up of VaiA or of a
  // start past 0 passed, as its two data bytes (-1: none), sent at the
  // catch-up's end; the seek buttons' catch-up keeps the bends centred.
  int16_t bendInSospeso_[16];
  bool bendDaRendere_ = false;
  // The walk back at the song's start for a jump back: the store, the
  // system-exclusive messages and what waits to be restored.
  void riavvolgi();
  // What a jump ends: samples, sustain and notes, bends centred, the texts.
  void azzera();
  // Song time reads ms at once, the events before it caught up.
  void saltaA(uint32_t ms);
  // A jump back came during esclusivo()'s wait: the event in hand is
  // dispatched next, before any system-exclusive message.
  bool riavvolto_ = false;
  void dispatch(uint8_t tipo, uint8_t status, uint8_t primo, uint8_t secondo);
  // The start of a performance, and of each repetition: the store rewound,
  // the first event read into the holders, the tempo shown, the clock at 0.
  bool parti(uint8_t& tipo, uint8_t& status, uint8_t& primo, uint8_t& secondo);
  // After the song's end: true when it is to start again (Ripeti, and no
  // stop request), after silencing and resetting the device.
  bool daCapo();
  // The reset's six passes over the sixteen channels, on handle.
  void passiReset(MidiOutputs::Handle handle);
  // Song milliseconds elapsed: the clock since Inizio at the tempo.
  uint32_t trascorsi() const { return MsCanzone(adesso() - Inizio, PercentoTempo); }
  // Opens the chosen device into handle; false after the error box.
  bool apri(MidiOutputs::Handle& handle);
  uint32_t adesso() const { return Macchina.clock->nowMs(); }
  // One pump of a wait for dovuto seconds of song time, the wait's end told
  // to the platform first.
  void pompa(float dovuto);

  float dovutoInMano_ = 0.0f;  // the due time of the event in hand

  std::vector<char> testo_;
  TastiSuonati tasti_;
};

// "Errore Apertura Midi (code) Devicio (device) " and the code's text.
std::string testoErroreApertura(MidiOutputs::OpenResult codice, int devicio);
