// The timing of MIDI out to JACK, as a recording client hears it, against
// RtMidi's own JACK output, on one song and a private server (jackd -S -d
// dummy -r 48000 -p 256):
//   fonivar-cli play   the player to its JACK output ("JACK: registratore:in");
//   JackMidiOut        the same output, each message sent at its due time by
//                      a plain clock_nanosleep loop and told its due time;
//   RtMidi UNIX_JACK   RtMidiOut on the same loop, which writes what it is
//                      sent at the start of the next period.
// The due times are those of the player's trace. For each: the latency (the
// median of arrival - due) and the timing error, |arrival - due - latency|,
// p50, p99 and max, in ms, and the share of messages within 1 ms.
//
//   bench_jack FONIVAR_CLI [SECONDS]    (60 unless given)
#include <rtmidi/RtMidi.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/jack_midi.h"
#include "support/jack_registratore.h"
#include "support/test_files.h"

namespace {
int64_t monotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Messaggio {
  double dopoUs;  // after the first's due time
  uint8_t byte[3];
  size_t size;
};

size_t lunghezza(uint8_t status) {
  const uint8_t tipo = status & 0xF0;
  return tipo == 0xC0 || tipo == 0xD0 ? 2 : 3;
}

struct Figure {
  size_t inviati, arrivati, entro1ms;
  double latenza, p50, p99, massimo;  // ms
};

// arrivati against due (both in us, one to one, in order).
Figure figure(const std::vector<double>& dovuti, const std::vector<RegistratoreJack::Evento>& arrivati) {
  Figure f{dovuti.size(), arrivati.size(), 0, 0, 0, 0, 0};
  if (arrivati.size() != dovuti.size() || dovuti.empty()) return f;
  std::vector<double> ritardo;
  for (size_t i = 0; i < dovuti.size(); ++i) ritardo.push_back(arrivati[i].us - dovuti[i]);
  std::vector<double> ordinati = ritardo;
  std::sort(ordinati.begin(), ordinati.end());
  f.latenza = ordinati[ordinati.size() / 2];
  std::vector<double> errori;
  for (double r : ritardo) errori.push_back(std::fabs(r - f.latenza));
  for (double e : errori) f.entro1ms += e <= 1000.0;
  std::sort(errori.begin(), errori.end());
  f.p50 = errori[errori.size() / 2] / 1000;
  f.p99 = errori[std::min(errori.size() - 1, size_t(std::ceil(errori.size() * 0.99)) - 1)] / 1000;
  f.massimo = errori.back() / 1000;
  f.latenza /= 1000;
  return f;
}

// The song's messages sent by a clock_nanosleep loop, each at its due time
// from now; their due times.
template <typename Invia>
std::vector<double> suona(const std::vector<Messaggio>& song, Invia invia) {
  std::vector<double> dovuti;
  const int64_t zero = monotonicUs() + 200000;
  for (const Messaggio& m : song) {
    const int64_t quando = zero + int64_t(m.dopoUs);
    timespec ts{time_t(quando / 1000000), long(quando % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
    invia(m, std::chrono::steady_clock::time_point(std::chrono::microseconds(quando)));
    dovuti.push_back(double(quando));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return dovuti;
}

void riga(const char* nome, const Figure& f) {
  std::printf("| %s | %zu/%zu | %.3f | %.3f | %.3f | %.3f | %.2f%% |\n", nome, f.arrivati, f.inviati, f.latenza, f.p50,
              f.p99, f.massimo, f.inviati ? 100.0 * double(f.entro1ms) / double(f.inviati) : 0.0);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_jack FONIVAR_CLI [SECONDS]\n");
    return 2;
  }
  const std::string cli = argv[1];
  const int secondi = argc > 2 ? std::atoi(argv[2]) : 60;
  ServerJack server;
  if (!server.pronto()) {
    std::fprintf(stderr, "bench_jack: jackd -d dummy does not start\n");
    return 1;
  }
  RegistratoreJack rec("registratore");
  if (!rec.attivo()) return 1;
  const std::string song = writeTempFile("bench.mid", canzoneFitta(secondi));
  const std::string trace = tempDir() + "/bench.tsv", start = tempDir() + "/bench.start";

  // The player.
  const std::string comando = "SDL_AUDIODRIVER=fonivar-bench-none '" + cli + "' play '" + song +
                              "' --device 2 --trace '" + trace + "' --trace-start '" + start + "' >/dev/null 2>&1";
  if (std::system(comando.c_str()) != 0) {
    std::fprintf(stderr, "bench_jack: %s failed\n", comando.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::vector<VoceTraccia> voci = leggiTraccia(trace, start);
  std::vector<RegistratoreJack::Evento> tutti = rec.eventi();
  std::vector<double> dovutiPlayer;
  std::vector<RegistratoreJack::Evento> arrivatiPlayer;
  std::vector<Messaggio> messaggi;
  double primo = -1;
  for (size_t i = 0; i < voci.size() && i < tutti.size(); ++i) {
    if (voci[i].due < 0) continue;  // the reset and the stop
    dovutiPlayer.push_back(voci[i].due);
    arrivatiPlayer.push_back(tutti[i]);
    if (primo < 0) primo = voci[i].due;
    Messaggio m{voci[i].due - primo, {tutti[i].byte[0], tutti[i].byte[1], tutti[i].byte[2]}, 0};
    m.size = lunghezza(m.byte[0]);
    messaggi.push_back(m);
  }
  if (tutti.size() != voci.size()) {
    size_t i = 0;
    while (i < voci.size() && i < tutti.size() && voci[i].what == testoMessaggio(tutti[i])) ++i;
    std::fprintf(stderr, "bench_jack: %zu sent, %zu heard; the first missing is message %zu, %s, sent at %.0f us\n",
                 voci.size(), tutti.size(), i, i < voci.size() ? voci[i].what.c_str() : "-",
                 i < voci.size() ? voci[i].sent - voci[0].sent : 0.0);
  }

  const Figure player = figure(dovutiPlayer, arrivatiPlayer);

  // The same messages at the same times, on the plain loop.
  rec.dimentica();
  JackMidiOut nostro;
  if (nostro.open("registratore:in") != JackMidiOut::Esito::kOk) return 1;
  std::vector<double> dovuti = suona(messaggi, [&nostro](const Messaggio& m, std::chrono::steady_clock::time_point t) {
    nostro.send(m.byte, m.size, &t);
  });
  nostro.close();
  const Figure loop = figure(dovuti, rec.eventi());

  rec.dimentica();
  RtMidiOut rtmidi(RtMidi::UNIX_JACK, "rtmidi-bench");
  unsigned porta = rtmidi.getPortCount();
  for (unsigned i = 0; i < rtmidi.getPortCount(); ++i)
    if (rtmidi.getPortName(i).find("registratore:in") != std::string::npos) porta = i;
  if (porta == rtmidi.getPortCount()) {
    std::fprintf(stderr, "bench_jack: RtMidi does not list registratore:in\n");
    return 1;
  }
  rtmidi.openPort(porta);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  dovuti = suona(messaggi, [&rtmidi](const Messaggio& m, std::chrono::steady_clock::time_point) {
    rtmidi.sendMessage(m.byte, m.size);
  });
  const Figure rt = figure(dovuti, rec.eventi());
  rtmidi.closePort();

  std::printf("%d s song, %zu messages, jackd -S -d dummy -r %u -p %u (one period %.3f ms), ", secondi, messaggi.size(),
              ServerJack::kRate, ServerJack::kPeriodo, ServerJack::periodoUs() / 1000);
  std::printf("%u xruns\n\n", rec.xrun());
  std::printf(
      "| output | heard/sent | latency ms | error p50 ms | p99 ms | max ms | within 1 ms |\n"
      "|---|---|---|---|---|---|---|\n");
  riga("fonivar-cli play, JACK output", player);
  riga("JACK output, plain loop", loop);
  riga("RtMidi UNIX_JACK, plain loop", rt);
  return 0;
}
