#pragma once
// The ALSA sequencer's writable ports through RtMidi, alone: listing them
// needs RtMidi and ALSA only, not the synthesizer or the audio output.
#include <memory>
#include <string>
#include <vector>

class RtMidiOut;

// The sequencer's device node.
inline constexpr const char* kAlsaSequencer = "/dev/snd/seq";

// A client of the sequencer named "Fonivar" whose errors are ignored, with
// ALSA's own diagnostics silenced; nullptr when no client can be made.
std::unique_ptr<RtMidiOut> alsaClient();

// The full names ("NAME client:port") of the writable ports, in the
// sequencer's order, Fonivar's own clients left out; empty when seqDevice
// cannot be opened for reading and writing or no client can be made.
std::vector<std::string> alsaOutputPorts(const std::string& seqDevice = kAlsaSequencer);

// A port's name without its " client:port" address, whose numbers change
// between sessions.
std::string withoutAddress(const std::string& name);
