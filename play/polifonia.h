#pragma once
// The speaker's polyphony: the set of held notes, sounded one after the other
// in tones of 14 ms while the player waits for its next note, text or cue,
// and the performance clock that the waits, the seeks and the time display
// use.
#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/pump.h"
#include "platform/scadenze.h"
#include "platform/tone_generator.h"

class MidiSongSpeaker;

class Polifonia {
 public:
  static constexpr int MaxNote = 100;
  static constexpr int LunghezzaTono = 14;  // ms

  // Starts the clock, on orologio, and sets the tone length; the waits hand
  // pending events to pompa. Nothing is owned; controllo may be null
  // (nothing sounds).
  Polifonia(Clock& orologio, Pump& pompa, ToneGenerator* controllo, MidiSongSpeaker* brano);
  Polifonia(const Polifonia&) = delete;
  Polifonia& operator=(const Polifonia&) = delete;

  // Waits until secondi on the clock, sounding the held notes, then holds
  // nota of canale if the channel is enabled and the note is not held there
  // already. The note is the song's: once it falls due it moves by the
  // song's transposition (MidiSong::TastoTrasposto), and a note moved off
  // the keyboard is not held. 1 when a stop was requested while waiting; 2
  // when a Forward during the wait moved the clock past secondi (the note is
  // dropped); 0 otherwise (also after a reposition, with nothing added).
  uint8_t Add(float secondi, uint8_t nota, uint8_t canale);
  // As Add, then drops the held entry of nota (moved as in Add) and canale.
  // Returns at once when no note is held.
  uint8_t Remove(float secondi, uint8_t nota, uint8_t canale);
  // Waits until secondi on the clock, sounding the held notes: 0 reached, 1
  // stop requested, 2 reposition requested (already cleared).
  uint8_t Aspetta(float secondi) { return attendi(secondi); }
  // As Aspetta, for an event that changes no held note (a text, a sample
  // cue): 0 it is due; 1 stop requested; 2 it is to be dropped, since a
  // reposition came during the wait or a Forward moved the clock past it.
  uint8_t AspettaEvento(float secondi);
  // One pass over the held notes, one tone each, handling pending events
  // before each tone. 0 pass done, 1 stop requested, 2 reposition requested.
  uint8_t Cicla();
  // 1 when the clock is strictly past secondi.
  uint8_t CheckForward(float secondi);
  // Drops every held note and moves the clock secondi of song time ahead.
  void Forward(int secondi);
  // The same for a move of the clock's origin by reali milliseconds.
  void Sposta(uint32_t reali);
  // The clock's speed as a percentage of the song's tempo, from now on; the
  // clock reads on from where it is. Tones keep their length.
  void CambiaTempo(int percento);
  // Runs fermo, and then the clock reads on from where it was before it.
  void Sospendi(const std::function<void()>& fermo);
  // Drops every held note of canale.
  void TogliTutte(uint8_t canale);
  // Restarts the clock at 0.
  void ResetSeconds();
  // Whole seconds of song time on the clock.
  int16_t LeggiSecondi();
  // Song milliseconds on the clock.
  uint32_t LeggiMs() const { return trascorsi(); }
  void Stop();

  // Frequency in whole hertz of a note number; an octave above concert pitch
  // (60 gives 523, 69 gives 879).
  static int32_t PitchToFreq(uint8_t nota);

  // The clock's reading at which song time reads 0, at Percento.
  uint32_t Inizio = 0;
  int16_t Percento = 100;
  int8_t NumeroNote = 0;
  // Held notes at positions 1 to NumeroNote, in the order they sound.
  uint8_t NoteTenute[MaxNote + 1] = {};
  uint8_t CanaliNote[MaxNote + 1] = {};
  int32_t FrequenzeNote[MaxNote + 1] = {};
  ToneGenerator* Controllo = nullptr;
  MidiSongSpeaker* Brano = nullptr;
  uint8_t Fermati = 0;
  uint8_t Riposiziona = 0;

 private:
  // Song milliseconds on the clock.
  uint32_t trascorsi() const;
  // Cicla until the clock reaches secondi: 0 reached, 1 stop, 2 reposition
  // (already cleared).
  uint8_t attendi(float secondi);
  // Moves the last held note into position i.
  void togli(int i);
  // Tells the platform, before a pump of Cicla, what the player waits for:
  // the next tone, due at once, or with no note held the end of the wait.
  void avvisa();

  Clock& orologio_;
  Pump& pompa_;
  uint32_t attesa_ = 0;  // due time in ms of the current wait
  uint8_t saltato_ = 0;  // a Forward during it moved the clock past attesa_
  float secondiAttesa_ = 0.0f;  // the current wait's due time, in seconds
  // The due time of the note that was added to an empty set: the tones from
  // then on follow one another from that time.
  float inizioCatena_ = 0.0f;
  Scadenze* scadenze_ = nullptr;  // the song's platform's, if any
};
