#pragma once
// MIDI out to a JACK server's MIDI input ports. A client of its own opens
// only while listing or while one port is open, and never starts a server.
//
// Each message is stamped with the JACK clock when it is sent and goes
// through a lock-free ring to the process callback, which writes it at the
// frame of its stamp one period later: the messages keep their own times
// within the period instead of all landing at its start.
#include <atomic>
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
  // One message of size bytes, stamped now. Dropped when the server has
  // gone or the ring stays full.
  void send(const uint8_t* message, size_t size);
  // Waits (boundedly) until what was sent has been written to the port and
  // its period has ended, then closes the client.
  void close();

 private:
  struct Cliente;
  std::unique_ptr<Cliente> cliente_;
};
