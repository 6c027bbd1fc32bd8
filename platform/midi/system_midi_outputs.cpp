/*
 * Joins the built-in synthesizer, the ALSA ports and the JACK ports in one numbered list and sends
 * each message to the output its handle names. The constructor fixes the list, and a handle is the
 * device's id, so ports_[id - 1] is found from either. A port counts as open while it owns a
 * client, which open() sets and close() resets. A due time told beforehand waits in dovuto_ for a
 * single message, whichever output that goes to.
 */
#include "platform/midi/system_midi_outputs.h"

#include <rtmidi/RtMidi.h>

#include "platform/midi/alsa_ports.h"
#include "platform/midi/jack_midi.h"

namespace {
// The bytes of a short message, status included, as MIDI defines them: 3 for 0x90, 2 for 0xC5, 1
// for 0xF8. 0 means it is not to be sent as one: a data byte in the status place, or either end of
// a system-exclusive message.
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

// One listed port after the synthesizer; jack decides which of the two clients open() makes, so at
// most one is set.
struct SystemMidiOutputs::Port {
  std::string fullName;  // "NAME client:port" (ALSA), "client:port" (JACK)
  std::string name;
  bool jack = false;
  std::unique_ptr<RtMidiOut> out;       // set while open
  std::unique_ptr<JackMidiOut> jackOut;  // set while open
};

SystemMidiOutputs::SystemMidiOutputs(AudioEngine* engine, const std::string& seqDevice)
    : synth_(engine ? std::make_unique<BuiltinSynth>(*engine) : nullptr) {
  for (const std::string& full : alsaOutputPorts(seqDevice)) {
    auto port = std::make_unique<Port>();
    port->fullName = full;
    port->name = withoutAddress(full);
    ports_.push_back(std::move(port));
  }
  if (seqDevice.empty()) return;
  for (const std::string& full : jackOutputPorts()) {
    auto port = std::make_unique<Port>();
    port->fullName = full;
    port->name = kPrefissoJack + full;
    port->jack = true;
    ports_.push_back(std::move(port));
  }
}

SystemMidiOutputs::~SystemMidiOutputs() = default;

// The 1 is device 0, which keeps its number even without an audio engine; opening it then fails.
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
  if (port.out || port.jackOut) return kAllocated;
  if (port.jack) {
    // The client stays local until it is connected: a failed open destroys it and leaves the port
    // closed, free to be tried again.
    auto out = std::make_unique<JackMidiOut>();
    switch (out->open(port.fullName)) {
      case JackMidiOut::Esito::kOk: break;
      case JackMidiOut::Esito::kRefused: return kAllocated;
      default: return kNoDevice;
    }
    port.jackOut = std::move(out);
    ++jackAperte_;
    handle = static_cast<Handle>(id);
    return kOk;
  }
  std::unique_ptr<RtMidiOut> out = alsaClient();
  if (!out) return kNoDevice;
  // Port numbers shift as devices come and go: find ours by its name.
  unsigned n = out->getPortCount();
  // n, one past the last index, stands for not found, and either loop ends as soon as found
  // differs from it.
  unsigned found = n;
  for (unsigned i = 0; i < n && found == n; ++i) {
    if (out->getPortName(i) == port.fullName) found = i;
  }
  // The address in the full name may have changed since the list was made, so the name without it
  // is tried next. The full name goes first because two ports can share the shorter one; here the
  // first match wins.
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
  // Taken and cleared before any return, so that a message that is dropped or goes to another
  // output cannot leave its due time to the next one.
  const std::optional<std::chrono::steady_clock::time_point> dovuto = dovuto_;
  dovuto_.reset();
  if (handle == 0) {
    if (synth_) synth_->shortMsg(message);
    return;
  }
  if (handle < 0 || static_cast<unsigned>(handle) >= count()) return;
  Port& port = *ports_[handle - 1];
  if (!port.out && !port.jackOut) return;
  // The data bytes are masked to 7 bits, as MIDI requires: 0x7F3C90 goes out as 90 3C 7F. The
  // status is kept whole for messageLength to judge.
  uint8_t bytes[3] = {uint8_t(message), uint8_t((message >> 8) & 0x7F), uint8_t((message >> 16) & 0x7F)};
  int length = messageLength(bytes[0]);
  if (length <= 0) return;
  if (port.jackOut)
    port.jackOut->send(bytes, size_t(length), dovuto ? &*dovuto : nullptr);
  else
    port.out->sendMessage(bytes, size_t(length));
}

void SystemMidiOutputs::longMsg(Handle handle, const uint8_t* message, size_t size) {
  const std::optional<std::chrono::steady_clock::time_point> dovuto = dovuto_;
  dovuto_.reset();
  if (handle == 0) {
    if (synth_) synth_->longMsg(message, size);
    return;
  }
  if (handle < 0 || static_cast<unsigned>(handle) >= count()) return;
  Port& port = *ports_[handle - 1];
  if (port.jackOut) port.jackOut->send(message, size, dovuto ? &*dovuto : nullptr);
  if (port.out) port.out->sendMessage(message, size);
}

void SystemMidiOutputs::setVolume(float volume) {
  if (synth_) synth_->setVolume(volume);
}

void SystemMidiOutputs::close(Handle handle) {
  if (handle == 0) {
    if (synth_) synth_->close();
    return;
  }
  if (handle < 0 || static_cast<unsigned>(handle) >= count()) return;
  Port& port = *ports_[handle - 1];
  port.out.reset();
  if (port.jackOut) {
    port.jackOut->close();
    // Counted down only when a JACK client was there, so closing a port twice does not upset what
    // vuoleDovuto() answers.
    --jackAperte_;
  }
  port.jackOut.reset();
}
