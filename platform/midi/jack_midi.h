#pragma once
// MIDI out to a JACK server's MIDI input ports. A client of its own opens
// only while listing or while one port is open, and never starts a server.
//
// Each message is stamped with its time on the JACK clock (its due time, when
// the player tells one, else the moment it is sent) and goes through a
// lock-free ring to the process callback, which writes it at the frame of its
// stamp one period later: the messages keep their own times within the
// period instead of all landing at its start.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Put before the name of a JACK port in the output list.
inline constexpr const char* kPrefissoJack = "JACK: ";

// The full names ("client:port") of the server's MIDI input ports, in the
// server's order; empty, silently, when no server runs (none is started).
std::vector<std::string> jackOutputPorts();

class JackMidiOut {
 public:
  enum class Esito { kOk, kNoServer, kNoPort, kRefused };

  JackMidiOut();
  ~JackMidiOut();
  JackMidiOut(const JackMidiOut&) = delete;
  JackMidiOut& operator=(const JackMidiOut&) = delete;

  // A client with one MIDI output port connected to port (its full name).
  Esito open(const std::string& port);
  // One message of size bytes, stamped with dovuto (on the monotonic clock)
  // when given and within kScostamento of now, else with now; never before
  // the message before it. Dropped when the server has gone or the ring
  // stays full.
  void send(const uint8_t* message, size_t size, const std::chrono::steady_clock::time_point* dovuto = nullptr);
  // How far a due time may lie from the moment of sending: one further off
  // belongs to something else (a sample cue told just before a stop).
  static constexpr std::chrono::milliseconds kScostamento{50};
  // Waits (boundedly) until what was sent has been written to the port and
  // its period has ended, then closes the client.
  void close();

 private:
  struct Cliente;
  std::unique_ptr<Cliente> cliente_;
  uint64_t ultimo_ = 0;  // the stamp of the message before
};
