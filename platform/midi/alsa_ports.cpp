/*
 * Lists the ALSA sequencer's output ports by full name and cuts the address off such a name. Each
 * listing makes a client of its own, which goes when the listing returns.
 */
#include "platform/midi/alsa_ports.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include "platform/audio/alsa_quiet.h"

namespace {
const char kClientName[] = "Fonivar";

// RtMidi reports through this instead of printing or throwing.
void ignoreError(RtMidiError::Type, const std::string&, void*) {}
}  // namespace

std::unique_ptr<RtMidiOut> alsaClient() {
  quietAlsa();
  try {
    auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
    out->setErrorCallback(&ignoreError, nullptr);
    return out;
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

std::vector<std::string> alsaOutputPorts(const std::string& seqDevice) {
  std::vector<std::string> names;
  // Checked first, so that no client is made when the device node is missing or not permitted.
  if (access(seqDevice.c_str(), R_OK | W_OK) != 0) return names;
  std::unique_ptr<RtMidiOut> client = alsaClient();
  if (!client) return names;
  unsigned n = client->getPortCount();
  for (unsigned i = 0; i < n; ++i) {
    std::string full = client->getPortName(i);
    // rfind at position 0 matches a prefix only.
    if (full.empty() || full.rfind(kClientName, 0) == 0) continue;  // our own clients
    names.push_back(full);
  }
  return names;
}

std::string withoutAddress(const std::string& name) {
  size_t space = name.rfind(' ');
  if (space == std::string::npos) return name;
  std::string tail = name.substr(space + 1);
  // Only a last word of digits and colons counts as an address: "Synth 128:0" becomes "Synth",
  // while "Port A" stays whole.
  if (tail.empty() || tail.find(':') == std::string::npos ||
      tail.find_first_not_of("0123456789:") != std::string::npos) {
    return name;
  }
  return name.substr(0, space);
}
