/*
 * Carries the parsed options over to the synthesizer's, running the default SoundFont search only
 * for an empty stack.
 */
#include "tools/synth_scelta.h"

#include "platform/midi/soundfont_search.h"

FluidSynthSource::Options opzioniSynth(const Opzioni& o) {
  FluidSynthSource::Options s;
  s.stack = soundFontStack(o.soundFonts);
  if (s.stack.empty()) s.search = searchSoundFonts();
  s.effects = o.effects;
  s.gain = o.gain;
  s.polyphony = o.polyphony;
  return s;
}
