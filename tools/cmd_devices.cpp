// fonivar-cli devices: the output list as the window shows it.
#include <cstdio>

#include "platform/midi/system_midi_outputs.h"
#include "tools/commands.h"

int cmdDevices(int, char**) {
  // Listing needs no audio: the synthesizer is only named, not built.
  SystemMidiOutputs outputs(nullptr);
  std::printf("PC Speaker\n");
  for (unsigned i = 0; i < outputs.count(); ++i) std::printf("%s\n", outputs.name(i).c_str());
  return 0;
}
