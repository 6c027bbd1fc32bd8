#include "platform/midi/jack_midi.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/midi/jack_posa.h"
#include "platform/midi/server_jack.h"

namespace {
const char kNomeCliente[] = "Fonivar";
// Room for the longest system-exclusive message with many short ones.
constexpr size_t kAnello = size_t(1) << 18;
// How long a send waits for room in the ring, and close for it to empty.
constexpr auto kAttesaPosto = std::chrono::milliseconds(100);
constexpr auto kAttesaChiusura = std::chrono::milliseconds(500);

// Each message in the ring: this, then its bytes.
struct Testa {
  jack_time_t stamp;
  uint32_t size;
};

// libjack reports through these instead of printing.
void taci(const char*) {}

jack_client_t* apriCliente() {
  if (!serverJackForse()) return nullptr;
  jack_set_error_function(&taci);
  jack_set_info_function(&taci);
  jack_status_t status;
  return jack_client_open(kNomeCliente, JackNoStartServer, &status);
}
}  // namespace

std::vector<std::string> jackOutputPorts() {
  std::vector<std::string> nomi;
  jack_client_t* client = apriCliente();
  if (!client) return nomi;
  if (const char** porte = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
    for (size_t i = 0; porte[i]; ++i) nomi.push_back(porte[i]);
    jack_free(porte);
  }
  jack_client_close(client);
  return nomi;
}

struct JackMidiOut::Cliente {
  jack_client_t* client = nullptr;
  jack_port_t* porta = nullptr;
  jack_ringbuffer_t* anello = nullptr;
  std::atomic<bool> spento{false};     // the server has gone
  std::atomic<uint64_t> periodi{0};    // process callbacks ended

  ~Cliente() {
    if (client) {
      jack_deactivate(client);
      jack_client_close(client);
    }
    if (anello) jack_ringbuffer_free(anello);
  }

  static void chiuso(void* arg) { static_cast<Cliente*>(arg)->spento = true; }

  // Writes what the ring holds for this period, each message at its frame.
  static int processa(jack_nframes_t frames, void* arg) {
    Cliente& c = *static_cast<Cliente*>(arg);
    void* buffer = jack_port_get_buffer(c.porta, frames);
    jack_midi_clear_buffer(buffer);
    jack_nframes_t inizio;
    jack_time_t inizioUs, prossimoUs;
    float periodoUs;
    if (jack_get_cycle_times(c.client, &inizio, &inizioUs, &prossimoUs, &periodoUs) != 0)
      inizio = jack_last_frame_time(c.client);
    uint32_t minimo = 0;
    bool scritto = false;
    for (;;) {
      Testa t;
      const size_t pronti = jack_ringbuffer_read_space(c.anello);
      if (pronti < sizeof t) break;
      jack_ringbuffer_peek(c.anello, reinterpret_cast<char*>(&t), sizeof t);
      if (pronti < sizeof t + t.size) break;  // its bytes are still being written
      const jack_nframes_t dovuto = jack_time_to_frames(c.client, t.stamp) + frames;
      const int64_t offset = posizioneNelPeriodo(dovuto, inizio, frames, minimo);
      if (offset == kPiuTardi) break;
      // One that does not fit waits for the next period; one that fits in no
      // period is dropped.
      if (t.size > jack_midi_max_event_size(buffer) && scritto) break;
      jack_ringbuffer_read_advance(c.anello, sizeof t);
      jack_midi_data_t* posto = jack_midi_event_reserve(buffer, jack_nframes_t(offset), t.size);
      if (posto) {
        jack_ringbuffer_read(c.anello, reinterpret_cast<char*>(posto), t.size);
        minimo = uint32_t(offset);
        scritto = true;
      } else {
        jack_ringbuffer_read_advance(c.anello, t.size);
      }
    }
    c.periodi.fetch_add(1, std::memory_order_release);
    return 0;
  }
};

JackMidiOut::JackMidiOut() = default;

JackMidiOut::~JackMidiOut() { close(); }

JackMidiOut::Esito JackMidiOut::open(const std::string& nome) {
  if (cliente_) return Esito::kRefused;
  auto c = std::make_unique<Cliente>();
  c->client = apriCliente();
  if (!c->client) return Esito::kNoServer;
  jack_port_t* destinazione = jack_port_by_name(c->client, nome.c_str());
  if (!destinazione || !(jack_port_flags(destinazione) & JackPortIsInput) ||
      std::strcmp(jack_port_type(destinazione), JACK_DEFAULT_MIDI_TYPE) != 0)
    return Esito::kNoPort;
  c->anello = jack_ringbuffer_create(kAnello);
  if (!c->anello) return Esito::kRefused;
  jack_ringbuffer_mlock(c->anello);
  c->porta = jack_port_register(c->client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (!c->porta || jack_set_process_callback(c->client, &Cliente::processa, c.get()) != 0) return Esito::kRefused;
  jack_on_shutdown(c->client, &Cliente::chiuso, c.get());
  if (jack_activate(c->client) != 0) return Esito::kRefused;
  int r = jack_connect(c->client, jack_port_name(c->porta), nome.c_str());
  if (r != 0 && r != EEXIST) return Esito::kRefused;
  cliente_ = std::move(c);
  ultimo_ = 0;
  return Esito::kOk;
}

void JackMidiOut::send(const uint8_t* message, size_t size, const std::chrono::steady_clock::time_point* dovuto) {
  if (!cliente_ || size == 0 || sizeof(Testa) + size >= kAnello) return;
  Cliente& c = *cliente_;
  const size_t serve = sizeof(Testa) + size;
  const auto fine = std::chrono::steady_clock::now() + kAttesaPosto;
  while (jack_ringbuffer_write_space(c.anello) < serve) {
    if (c.spento || std::chrono::steady_clock::now() > fine) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (c.spento) return;
  // JACK's clock is not the monotonic clock (CLOCK_MONOTONIC_RAW on Linux):
  // a due time goes over by its distance from now.
  jack_time_t stamp = jack_get_time();
  if (dovuto) {
    const auto scarto = *dovuto - std::chrono::steady_clock::now();
    if (scarto <= kScostamento && scarto >= -kScostamento)
      stamp += jack_time_t(std::chrono::duration_cast<std::chrono::microseconds>(scarto).count());
  }
  if (stamp < ultimo_) stamp = ultimo_;
  ultimo_ = stamp;
  // The bytes go in before the process callback can see the whole record.
  const Testa t{stamp, uint32_t(size)};
  jack_ringbuffer_write(c.anello, reinterpret_cast<const char*>(&t), sizeof t);
  jack_ringbuffer_write(c.anello, reinterpret_cast<const char*>(message), size);
}

void JackMidiOut::close() {
  if (!cliente_) return;
  Cliente& c = *cliente_;
  // What was sent last (a stop's All Notes Off) reaches the port: the ring
  // empties, then the period that took the last of it ends.
  const auto fine = std::chrono::steady_clock::now() + kAttesaChiusura;
  const auto attendi = [&](auto finito) {
    while (!c.spento && !finito() && std::chrono::steady_clock::now() < fine)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  attendi([&] { return jack_ringbuffer_read_space(c.anello) == 0; });
  const uint64_t visti = c.periodi.load(std::memory_order_acquire);
  attendi([&] { return c.periodi.load(std::memory_order_acquire) >= visti + 2; });
  cliente_.reset();
}
