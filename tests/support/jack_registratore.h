#pragma once
// A private JACK server on the dummy driver, and a client that records the
// MIDI it receives with the time of each event's frame.
//
//   ServerJack server;                 // jackd -S -n NAME -d dummy -r 48000 -p 256
//   RegistratoreJack rec("rec");       // its MIDI input "rec:in"
//   ... play to "rec:in" ...
//   for (const RegistratoreJack::Evento& e : rec.eventi()) ...
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// jackd on the dummy driver under a name of its own, for this process and
// the programs it starts (JACK_DEFAULT_SERVER); it goes with the object, or
// with this process. Synchronous (-S): a client late under load is waited
// for, so what it writes in that period still reaches the recorder.
class ServerJack {
 public:
  static constexpr unsigned kRate = 48000;
  static constexpr unsigned kPeriodo = 256;

  ServerJack();
  ~ServerJack();
  ServerJack(const ServerJack&) = delete;
  ServerJack& operator=(const ServerJack&) = delete;
  // The server accepts clients.
  bool pronto() const { return pronto_; }
  const std::string& nome() const { return nome_; }
  // One period, in microseconds.
  static double periodoUs() { return 1e6 * kPeriodo / kRate; }

 private:
  std::string nome_;
  pid_t pid_ = -1;
  bool pronto_ = false;
};

class RegistratoreJack {
 public:
  struct Evento {
    // The event's frame as a time on CLOCK_MONOTONIC, in microseconds.
    double us;
    uint8_t size;  // of the whole message; its first three bytes are kept
    uint8_t byte[3];
  };

  // A client named nome with one MIDI input, "nome:in"; attivo() false when
  // the server cannot be reached.
  explicit RegistratoreJack(const std::string& nome, size_t massimo = 1 << 20);
  ~RegistratoreJack();
  RegistratoreJack(const RegistratoreJack&) = delete;
  RegistratoreJack& operator=(const RegistratoreJack&) = delete;

  bool attivo() const;
  // The server's xruns since the client started.
  unsigned xrun() const;
  std::string porta() const;
  // What came so far, in order.
  std::vector<Evento> eventi() const;
  void dimentica();

 private:
  struct Stato;
  std::unique_ptr<Stato> s_;
};

// A song of seconds seconds whose messages fall at every place in a period:
// notes on all 16 channels at uneven distances (1 to 97 ticks of 1.04 ms),
// with controllers and bends among them.
std::vector<uint8_t> canzoneFitta(int seconds);

// A performance's trace (fonivar-cli play --trace) on its zero
// (--trace-start): each message's due time (< 0 for none) and sending time
// on CLOCK_MONOTONIC, in microseconds, and the message, "SS PP QQ".
struct VoceTraccia {
  double due, sent;
  std::string what;
};
std::vector<VoceTraccia> leggiTraccia(const std::string& trace, const std::string& start);

// An event's message as a performance's trace writes a short one: "SS PP
// QQ", a missing data byte as 00.
std::string testoMessaggio(const RegistratoreJack::Evento& e);
