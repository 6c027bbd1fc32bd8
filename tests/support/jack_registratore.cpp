/*
 * Runs a private jackd and records, inside a JACK callback, the MIDI that reaches one port, timed
 * on the players' clock; it also makes a dense song to play and reads back a performance's trace,
 * so that received and sent times can be compared. The server object comes first: it puts its name
 * in the environment, where the clients opened afterwards find it. The callback fills storage
 * sized in advance and publishes it through an atomic count, and readers look only below that
 * count.
 */
#include "support/jack_registratore.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/test_files.h"

namespace {
int64_t orologioUs(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Keeps libjack quiet: the probes made while the server is still starting fail, and each would
// print its errors.
void taci(const char*) {}

jack_client_t* apri(const char* nome) {
  jack_set_error_function(&taci);
  jack_set_info_function(&taci);
  jack_status_t status;
  // Without JackNoStartServer a failed probe could launch a server of its own; JackUseExactName
  // makes a name already taken an error instead of a renamed client, so "nome:in" stays true.
  return jack_client_open(nome, jack_options_t(JackNoStartServer | JackUseExactName), &status);
}
}  // namespace

ServerJack::ServerJack() : nome_("fonivar-test-" + std::to_string(getpid())) {
  setenv("JACK_DEFAULT_SERVER", nome_.c_str(), 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  const std::string rate = std::to_string(kRate), periodo = std::to_string(kPeriodo);
  pid_ = fork();
  if (pid_ == 0) {
    // Linux sends this signal when the thread that forked ends, so the object must be made on a
    // thread that lasts as long as the server is needed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // it does not outlive the test
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execlp("jackd", "jackd", "-S", "-n", nome_.c_str(), "-d", "dummy", "-r", rate.c_str(), "-p", periodo.c_str(),
           static_cast<char*>(nullptr));
    // Reached only when jackd cannot be executed; the parent's waitpid then sees the child gone
    // and stops waiting, with pronto_ still false.
    _exit(127);
  }
  const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pid_ > 0 && !pronto_ && std::chrono::steady_clock::now() < fine) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // The child has been reaped, so its pid may be reused: -1 keeps the destructor from
      // signalling it.
      pid_ = -1;
      break;
    }
    if (jack_client_t* c = apri("fonivar-test-probe")) {
      jack_client_close(c);
      pronto_ = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

ServerJack::~ServerJack() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > fine) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Shared by JACK's thread, which fills eventi and advances n, and the test's thread, which reads
// below n. da, the first event still wanted, belongs to the reader alone.
struct RegistratoreJack::Stato {
  jack_client_t* client = nullptr;
  jack_port_t* in = nullptr;
  std::vector<Evento> eventi;
  std::atomic<size_t> n{0};
  std::atomic<unsigned> xrun{0};
  size_t da = 0;

  static int conta(void* arg) {
    static_cast<Stato*>(arg)->xrun.fetch_add(1);
    return 0;
  }

  // Called by JACK once a period on its real-time thread, so it neither allocates nor locks. Once
  // eventi is full, further events are dropped.
  static int processa(jack_nframes_t frames, void* arg) {
    Stato& s = *static_cast<Stato*>(arg);
    void* buffer = jack_port_get_buffer(s.in, frames);
    const jack_nframes_t inizio = jack_last_frame_time(s.client);
    // JACK's clock is CLOCK_MONOTONIC_RAW: the frame times go over to the
    // players' clock by the two clocks' distance now.
    const int64_t distanza = orologioUs(CLOCK_MONOTONIC) - orologioUs(CLOCK_MONOTONIC_RAW);
    size_t n = s.n.load(std::memory_order_relaxed);
    const uint32_t quanti = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < quanti && n < s.eventi.size(); ++i) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, buffer, i) != 0) continue;
      Evento& e = s.eventi[n++];
      // ev.time counts frames from the period's start: at 48000 frames a second, 48 means 1 ms
      // after inizio.
      e.us = double(jack_frames_to_time(s.client, inizio + ev.time)) + double(distanza);
      // Capped because a plain cast would wrap, turning 256 bytes into 0.
      e.size = uint8_t(ev.size > 255 ? 255 : ev.size);
      for (size_t b = 0; b < 3; ++b) e.byte[b] = b < ev.size ? ev.buffer[b] : 0;
    }
    // Release pairs with the acquire in eventi(): a reader that sees the new count also sees the
    // events below it.
    s.n.store(n, std::memory_order_release);
    return 0;
  }
};

RegistratoreJack::RegistratoreJack(const std::string& nome, size_t massimo) : s_(std::make_unique<Stato>()) {
  s_->eventi.resize(massimo);
  s_->client = apri(nome.c_str());
  if (!s_->client) return;
  s_->in = jack_port_register(s_->client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  // Callbacks are set before jack_activate, as JACK requires. If a step fails the client is closed
  // and nulled, which is what attivo() and the destructor test.
  jack_set_xrun_callback(s_->client, &Stato::conta, s_.get());
  if (!s_->in || jack_set_process_callback(s_->client, &Stato::processa, s_.get()) != 0 ||
      jack_activate(s_->client) != 0) {
    jack_client_close(s_->client);
    s_->client = nullptr;
  }
}

RegistratoreJack::~RegistratoreJack() {
  if (!s_->client) return;
  // Stops the callback before s_, which it writes to, is destroyed.
  jack_deactivate(s_->client);
  jack_client_close(s_->client);
}

bool RegistratoreJack::attivo() const { return s_->client != nullptr; }

unsigned RegistratoreJack::xrun() const { return s_->xrun.load(); }

std::string RegistratoreJack::porta() const { return s_->in ? jack_port_name(s_->in) : std::string(); }

std::vector<RegistratoreJack::Evento> RegistratoreJack::eventi() const {
  const size_t n = s_->n.load(std::memory_order_acquire);
  return std::vector<Evento>(s_->eventi.begin() + std::ptrdiff_t(s_->da), s_->eventi.begin() + std::ptrdiff_t(n));
}

// Only moves the reader's start; the slots passed over still count towards massimo.
void RegistratoreJack::dimentica() { s_->da = s_->n.load(std::memory_order_acquire); }

std::string testoMessaggio(const RegistratoreJack::Evento& e) {
  char testo[16];
  std::snprintf(testo, sizeof testo, "%02x %02x %02x", e.byte[0], e.byte[1], e.byte[2]);
  return testo;
}

// The fixed seed gives the same song each time. Its first draw makes a note on channel nibble 12,
// key 65, lasting 53 ticks, with the next note at tick 57. Longer notes overlap those that follow,
// so eventi reaches timedTrack out of tick order.
std::vector<uint8_t> canzoneFitta(int seconds) {
  std::vector<Timed> eventi;
  uint32_t x = 12345, tick = 0;
  const uint32_t fine = uint32_t(seconds * 960);  // 960 ticks a second
  while (tick < fine) {
    x = x * 1103515245u + 12345u;
    const uint8_t c = uint8_t((x >> 16) & 0x0F), key = uint8_t(36 + (x >> 20) % 48);
    const uint32_t durata = 1 + (x >> 8) % 97;
    eventi.push_back({tick, {uint8_t(0x90 | c), key, 0x50}});
    if ((x >> 24) % 5 == 0) eventi.push_back({tick + durata / 2, {uint8_t(0xB0 | c), 0x07, uint8_t(x % 128)}});
    if ((x >> 24) % 7 == 0) eventi.push_back({tick + durata / 3, {uint8_t(0xE0 | c), 0x00, uint8_t(x % 128)}});
    eventi.push_back({tick + durata, {uint8_t(0x80 | c), key, 0x00}});
    tick += 1 + (x >> 4) % 61;
  }
  // 480 ticks a quarter at 500 ms a quarter.
  return smf(0, 480, {timedTrack(eventi)});
}

namespace {
std::vector<std::string> righe(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
}  // namespace

// Trace lines are due, sent and message, split by tabs, with times relative to the single number
// in start: with 1000 there, "250", "260" gives due 1250 and sent 1260. A due of "-" becomes -1,
// without the zero added. A start file that is unreadable or not exactly one line long gives an
// empty result, and lines with fewer than two tabs are skipped.
std::vector<VoceTraccia> leggiTraccia(const std::string& trace, const std::string& start) {
  std::vector<VoceTraccia> out;
  const std::vector<std::string> inizio = righe(start);
  if (inizio.size() != 1) return out;
  const double zero = std::strtod(inizio[0].c_str(), nullptr);
  for (const std::string& l : righe(trace)) {
    size_t a = l.find('\t'), b = a == std::string::npos ? a : l.find('\t', a + 1);
    if (b == std::string::npos) continue;
    const std::string due = l.substr(0, a);
    out.push_back({due == "-" ? -1.0 : zero + std::strtod(due.c_str(), nullptr),
                   zero + std::strtod(l.c_str() + a + 1, nullptr), l.substr(b + 1)});
  }
  return out;
}
