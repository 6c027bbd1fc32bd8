#include "platform/midi/system_midi_outputs.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include "platform/audio/alsa_quiet.h"

namespace {
const char kClientName[] = "Fonivar";

// RtMidi reports through this instead of printing or throwing.
void ignoreError(RtMidiError::Type, const std::string&, void*) {}

std::unique_ptr<RtMidiOut> newClient() {
  try {
    auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
    out->setErrorCallback(&ignoreError, nullptr);
    return out;
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

// ALSA port names end in " client:port"; the numbers change between sessions.
std::string withoutAddress(const std::string& name) {
  size_t space = name.rfind(' ');
  if (space == std::string::npos) return name;
  std::string tail = name.substr(space + 1);
  if (tail.empty() || tail.find(':') == std::string::npos ||
      tail.find_first_not_of("0123456789:") != std::string::npos) {
    return name;
  }
  return name.substr(0, space);
}

int messageLength(uint8_t status) {
  if (status < 0x80) return 0;
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 2;
    case 0xF0:
      if (status == 0xF1 || status == 0xF3) return 2;
      if (status == 0xF2) return 3;
      if (status == 0xF0 || status == 0xF7) return 0;  // not a short message
      return 1;
    default: return 3;
  }
}
}  // namespace

const char* const SystemMidiOutputs::kSynthName = "Synth interno (FluidSynth)";

struct SystemMidiOutputs::Port {
  std::string fullName;
  std::string name;
  std::unique_ptr<RtMidiOut> out;  // set while open
};

SystemMidiOutputs::SystemMidiOutputs(AudioEngine* engine, const std::string& seqDevice)
    : synth_(engine ? std::make_unique<BuiltinSynth>(*engine) : nullptr) {
  if (access(seqDevice.c_str(), R_OK | W_OK) != 0) return;
  quietAlsa();
  std::unique_ptr<RtMidiOut> client = newClient();
  if (!client) return;
  unsigned n = client->getPortCount();
  for (unsigned i = 0; i < n; ++i) {
    std::string full = client->getPortName(i);
    if (full.empty() || full.rfind(kClientName, 0) == 0) continue;  // our own clients
    auto port = std::make_unique<Port>();
    port->fullName = full;
    port->name = withoutAddress(full);
    ports_.push_back(std::move(port));
  }
}

SystemMidiOutputs::~SystemMidiOutputs() = default;

unsigned SystemMidiOutputs::count() const { return 1 + static_cast<unsigned>(ports_.size()); }

std::string SystemMidiOutputs::name(unsigned id) const {
  if (id == 0) return kSynthName;
  if (id < count()) return ports_[id - 1]->name;
  return std::string();
}

MidiOutputs::OpenResult SystemMidiOutputs::open(Handle& handle, unsigned id) {
  if (id >= count()) return kBadDeviceId;
  if (id == 0) {
    if (!synth_) return kNoMemory;
    OpenResult result = synth_->open();
    if (result == kOk) handle = 0;
    return result;
  }
  Port& port = *ports_[id - 1];
  if (port.out) return kAllocated;
  std::unique_ptr<RtMidiOut> out = newClient();
  if (!out) return kNoDevice;
  // Port numbers shift as devices come and go: find ours by its name.
  unsigned n = out->getPortCount();
  unsigned found = n;
  for (unsigned i = 0; i < n && found == n; ++i) {
    if (out->getPortName(i) == port.fullName) found = i;
  }
  for (unsigned i = 0; i < n && found == n; ++i) {
    if (withoutAddress(out->getPortName(i)) == port.name) found = i;
  }
  if (found == n) return kNoDevice;
  out->openPort(found, "Fonivar");
  if (!out->isPortOpen()) return kAllocated;
  port.out = std::move(out);
  handle = static_cast<Handle>(id);
  return kOk;
}

void SystemMidiOutputs::shortMsg(Handle handle, uint32_t message) {
  if (handle == 0) {
    if (synth_) synth_->shortMsg(message);
    return;
  }
  if (handle < 0 || static_cast<unsigned>(handle) >= count()) return;
  Port& port = *ports_[handle - 1];
  if (!port.out) return;
  uint8_t bytes[3] = {uint8_t(message), uint8_t((message >> 8) & 0x7F), uint8_t((message >> 16) & 0x7F)};
  int length = messageLength(bytes[0]);
  if (length > 0) port.out->sendMessage(bytes, size_t(length));
}

void SystemMidiOutputs::longMsg(Handle handle, const uint8_t* message, size_t size) {
  if (handle == 0) {
    if (synth_) synth_->longMsg(message, size);
    return;
  }
  if (handle < 0 || static_cast<unsigned>(handle) >= count()) return;
  Port& port = *ports_[handle - 1];
  if (port.out) port.out->sendMessage(message, size);
}

void SystemMidiOutputs::close(Handle handle) {
  if (handle == 0) {
    if (synth_) synth_->close();
    return;
  }
  if (handle < 0 || static_cast<unsigned>(handle) >= count()) return;
  ports_[handle - 1]->out.reset();
}
