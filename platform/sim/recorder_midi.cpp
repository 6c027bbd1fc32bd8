/*
 * The handle given out is the device id itself, so the same range and open check guards each later
 * call, and messages or closes for a device that is not open leave no log entry and no count.
 */
#include "platform/sim/recorder_midi.h"

MidiOutputs::OpenResult RecorderMidiOutputs::open(Handle& handle, unsigned id) {
  if (id >= names_.size()) return kBadDeviceId;
  // A failure set by failOpen comes before the already-open check; no failure touches handle or
  // counts in opens.
  if (failCode_[id] != kOk) return failCode_[id];
  if (open_[id]) return kAllocated;
  open_[id] = true;
  ++opens;
  handle = static_cast<Handle>(id);
  return kOk;
}

void RecorderMidiOutputs::shortMsg(Handle handle, uint32_t message) {
  if (handle < 0 || static_cast<size_t>(handle) >= open_.size() || !open_[handle]) return;
  log.push_back({clock_.nowMs(), static_cast<unsigned>(handle), message, {}});
}

void RecorderMidiOutputs::longMsg(Handle handle, const uint8_t* message, size_t size) {
  if (handle < 0 || static_cast<size_t>(handle) >= open_.size() || !open_[handle]) return;
  log.push_back({clock_.nowMs(), static_cast<unsigned>(handle), 0, std::vector<uint8_t>(message, message + size)});
}

void RecorderMidiOutputs::close(Handle handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= open_.size() || !open_[handle]) return;
  open_[handle] = false;
  ++closes;
}
