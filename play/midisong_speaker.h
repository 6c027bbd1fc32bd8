#pragma once
// Performs a song on the PC speaker: note events wait for their time on the
// polyphony's clock and change its set of held notes; texts and sample cues
// wait for theirs and are shown or started then; everything else is shown as
// soon as it is read.
#include <cstdint>
#include <memory>

#include "platform/tone_generator.h"
#include "play/midisong_wave.h"
#include "play/polifonia.h"

class MidiSongSpeaker : public MidiSongWave {
 public:
  static constexpr size_t CapacitaTesto = 80;
  // What a performance cannot do without.
  static constexpr uint8_t kServizi = Platform::kClock | Platform::kPump | Platform::kTone;

  MidiSongSpeaker(const char* path, int8_t& errore, Interfaccia* schermo, const Platform& macchina);

  void ToggleChan(uint8_t canale, uint8_t valore) override;
  // 0; 1 only when the platform lacks a service the speaker requires.
  uint8_t Suona() override;
  void Smetti() override;
  // Whole seconds on the performance clock; 0 when no performance runs.
  int16_t LeggiSecondi() override;
  // Nothing to reset: 0.
  uint8_t Reset() override;
  int32_t LeggiTick() override;
  void Forward(int secondi) override;
  void Backward(int secondi) override;
  // During a performance the clock reads on at the new tempo; a change of
  // transposition first drops the held notes at the old pitch.
  void CambiaTempo(int percento) override;
  void Trasponi(int semitoni) override;
  // The samples stop; the held notes are kept and sound again afterwards.
  void Sospendi(const std::function<void()>& fermo) override;
  // The tone generator; devicio is not used.
  void ConsegnaOutput(int devicio, ToneGenerator* tono) override;
  void VaiA(uint32_t ms) override;
  uint32_t LeggiMs() override;

  std::unique_ptr<Polifonia> Voci;  // only during a performance
  uint8_t VociAttive = 0;
  int32_t TickAttuale = 0;
  uint8_t Saltando = 0;
  int32_t IndiceTempo = 0;
  // The tone generator of the next performance, as handed over. When null,
  // the platform's tone generator is used.
  ToneGenerator* ControlloSoundz = nullptr;

 private:
  // Handles the event in hand, due at secondi; 1 when a stop was requested.
  uint8_t dispatch(float secondi, uint8_t tipo, uint8_t status, uint8_t primo, uint8_t secondo);
  // A new polyphony and clock for the performance, at the tempo in force.
  void nuoveVoci();
  // The start of a performance, and of each repetition: the store rewound,
  // the first event read into the holders, the tempo shown.
  bool parti(uint8_t& tipo, uint8_t& status, uint8_t& primo, uint8_t& secondo);
  // After the song's end: true when it is to start again (Ripeti, and no
  // stop request after one pump), with a new polyphony and clock.
  bool daCapo();

  char testo_[CapacitaTesto] = {};
};
