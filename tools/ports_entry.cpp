// The fonivar-ports module's entry: the ALSA sequencer's ports, on RtMidi
// and ALSA alone, then a JACK server's MIDI inputs, on libjack.
#include "platform/midi/alsa_ports.h"
#include "platform/midi/jack_midi.h"
#include "tools/sound_modules.h"

namespace {
std::vector<std::string> nomiPorte() {
  std::vector<std::string> nomi;
  for (const std::string& full : alsaOutputPorts()) nomi.push_back(withoutAddress(full));
  for (const std::string& full : jackOutputPorts()) nomi.push_back(kPrefissoJack + full);
  return nomi;
}

const ModuloPorte kModulo{kFirmaModuli, nomiPorte};
}  // namespace

extern "C" const ModuloPorte* fonivar_ports_module() { return &kModulo; }
