// MIDI out to JACK: where a message goes in its period, the server's MIDI
// inputs in the output list, and a performance to one as a recording client
// hears it, on a private server (jackd -S -d dummy -r 48000 -p 256).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/real_platform.h"
#include "platform/midi/jack_midi.h"
#include "platform/midi/jack_posa.h"
#include "platform/midi/system_midi_outputs.h"
#include "support/jack_registratore.h"
#include "support/test_files.h"

extern char** environ;

namespace {

TEST(JackPosa, EachMessageAtItsOwnFrameInOrderWithinItsPeriod) {
  struct Case {
    const char* name;
    uint32_t dovuto, inizio, minimo;
    int64_t offset;
  };
  const uint32_t frames = 256;
  const Case cases[] = {
      {"its own frame", 1100, 1000, 0, 100},
      {"the period's first frame", 1000, 1000, 0, 0},
      {"the period's last frame", 1255, 1000, 0, 255},
      {"the next period's first: left for it", 1256, 1000, 0, kPiuTardi},
      {"far ahead", 900000, 1000, 0, kPiuTardi},
      {"late: at once", 990, 1000, 0, 0},
      {"before the message before it: just after it", 1050, 1000, 60, 60},
      {"late after a message: just after it", 900, 1000, 17, 17},
      {"across the frame count's wrap", 0x10, 0xFFFFFF80u, 0, 0x90},
      {"late across the wrap", 0xFFFFFFF0u, 0x10, 0, 0},
      {"ahead across the wrap", 0x200, 0xFFFFFF80u, 0, kPiuTardi},
  };
  for (const Case& c : cases) EXPECT_EQ(posizioneNelPeriodo(c.dovuto, c.inizio, frames, c.minimo), c.offset) << c.name;
}

std::string cli() { return FONIVAR_CLI; }

// No sound device: the engine plays on its silent sink, on the monotonic
// clock; the trace gives each message's due time on it.
const char kSilenzio[] = "SDL_AUDIODRIVER=fonivar-test-none";

struct Programma {
  pid_t pid = -1;
  // Starts fonivar-cli with args (split at spaces), its output discarded.
  explicit Programma(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(FONIVAR_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_addopen(&azioni, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&azioni, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    putenv(const_cast<char*>(kSilenzio));
    if (posix_spawn(&pid, FONIVAR_CLI, &azioni, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&azioni);
  }
  // Its exit status, 128 + the signal that killed it, or -1.
  int attendi() {
    int st = 0;
    if (pid <= 0 || waitpid(pid, &st, 0) != pid) return -1;
    pid = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  ~Programma() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// fonivar-cli devices, standard output and error.
std::string devices(std::string* err) {
  std::string out, errPath = tempDir() + "/devices.err";
  runCommand(cli() + " devices 2>'" + errPath + "'", &out);
  runCommand("cat '" + errPath + "'", err);
  return out;
}

TEST(JackOutputs, TheServersMidiInputsFollowTheOtherOutputsAndNoServerAddsNothing) {
  {
    ServerJack server;
    ASSERT_TRUE(server.pronto()) << "jackd -d dummy does not start";
    RegistratoreJack a("registratore");
    auto b = std::make_unique<RegistratoreJack>("altro");
    ASSERT_TRUE(a.attivo() && b->attivo());
    testing::internal::CaptureStderr();
    SystemMidiOutputs outputs(nullptr, tempDir() + "/no-such-seq");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(outputs.count(), 3u);
    EXPECT_EQ(outputs.name(1), "JACK: registratore:in");
    EXPECT_EQ(outputs.name(2), "JACK: altro:in");
    // The render machine's outputs (no sequencer named) are the synthesizer alone.
    EXPECT_EQ(SystemMidiOutputs(nullptr, "").count(), 1u);
    std::string err;
    EXPECT_EQ(devices(&err), "PC Speaker\nSynth interno (FluidSynth)\nJACK: registratore:in\nJACK: altro:in\n");
    EXPECT_EQ(err, "");
    // A port that went after the list was made.
    MidiOutputs::Handle h = -1;
    b.reset();
    EXPECT_EQ(outputs.open(h, 2), MidiOutputs::kNoDevice);
    ASSERT_EQ(outputs.open(h, 1), MidiOutputs::kOk);
    EXPECT_EQ(outputs.open(h, 1), MidiOutputs::kAllocated);
    outputs.close(1);
  }
  // The server has gone: nothing is listed, nothing is said, none is started.
  testing::internal::CaptureStderr();
  SystemMidiOutputs outputs(nullptr, tempDir() + "/no-such-seq");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(outputs.count(), 1u);
  std::string err;
  EXPECT_EQ(devices(&err), "PC Speaker\nSynth interno (FluidSynth)\n");
  EXPECT_EQ(err, "");
  struct stat st;
  const std::string presa = std::string("/dev/shm/jack_") + std::getenv("JACK_DEFAULT_SERVER") + "_" +
                            std::to_string(geteuid()) + "_0";
  EXPECT_NE(stat(presa.c_str(), &st), 0) << "a server was started";
}

// Closing waits until the ring has gone out, also what is due periods
// ahead; a due time too far from the sending is not taken.
TEST(JackOutputs, CloseSendsWhatTheRingStillHolds) {
  ServerJack server;
  ASSERT_TRUE(server.pronto()) << "jackd -d dummy does not start";
  RegistratoreJack rec("registratore");
  ASSERT_TRUE(rec.attivo());
  JackMidiOut out;
  ASSERT_EQ(out.open("registratore:in"), JackMidiOut::Esito::kOk);
  const auto adesso = std::chrono::steady_clock::now();
  const auto tra40 = adesso + std::chrono::milliseconds(40), tra1s = adesso + std::chrono::seconds(1);
  const uint8_t nota[] = {0x90, 60, 100}, pedale[] = {0xB0, 64, 0}, tutte[] = {0xB0, 123, 0};
  out.send(nota, 3);
  out.send(pedale, 3, &tra40);
  out.send(tutte, 3, &tra1s);
  out.close();
  const std::vector<RegistratoreJack::Evento> arrivati = rec.eventi();
  ASSERT_EQ(arrivati.size(), 3u);
  EXPECT_EQ(testoMessaggio(arrivati[1]), "b0 40 00");
  EXPECT_EQ(testoMessaggio(arrivati[2]), "b0 7b 00");
  EXPECT_NEAR(arrivati[1].us - arrivati[0].us, 40000, 1000);
  // Not held a second: sent as it came.
  EXPECT_LT(arrivati[2].us - arrivati[0].us, 200000);
}

// On the machine, the due time a player tells for the message it sends next
// (Scadenze::invio) places that message on a JACK port; the one after it,
// told none, goes as it is sent, but not before it.
TEST(JackOutputs, TheDueTimeToldForAMessagePlacesIt) {
  ServerJack server;
  ASSERT_TRUE(server.pronto()) << "jackd -d dummy does not start";
  RegistratoreJack rec("registratore");
  ASSERT_TRUE(rec.attivo());
  setenv("SDL_AUDIODRIVER", "fonivar-test-none", 1);
  RealPlatform machine;
  Platform p = machine.platform();
  unsigned id = 0;
  for (unsigned i = 0; i < p.midi->count(); ++i)
    if (p.midi->name(i) == "JACK: registratore:in") id = i;
  ASSERT_NE(id, 0u);
  MidiOutputs::Handle h = -1;
  ASSERT_EQ(p.midi->open(h, id), MidiOutputs::kOk);
  p.midi->shortMsg(h, 0x403C90);
  const uint32_t origine = p.clock->nowMs();
  p.scadenze->invio(origine, 30000.0);
  p.midi->shortMsg(h, 0x403D90);
  p.midi->shortMsg(h, 0x403E90);
  p.midi->close(h);
  const std::vector<RegistratoreJack::Evento> arrivati = rec.eventi();
  ASSERT_EQ(arrivati.size(), 3u);
  // Due 30 ms after the start of the millisecond in which the first was sent.
  EXPECT_NEAR(arrivati[1].us - arrivati[0].us, 29500, 1500);
  EXPECT_NEAR(arrivati[2].us, arrivati[1].us, 100);
}

// Every message of a performance reaches the port, in order, each at its due
// time one period later (within 1 ms). A 12-second song here; bench_jack
// plays a 60-second one.
TEST(JackOutputs, EveryMessageArrivesInOrderAtItsDueTimeOnePeriodLater) {
  ServerJack server;
  ASSERT_TRUE(server.pronto()) << "jackd -d dummy does not start";
  RegistratoreJack rec("registratore");
  ASSERT_TRUE(rec.attivo());
  const std::string song = writeTempFile("fitta.mid", canzoneFitta(12));
  const std::string trace = tempDir() + "/fitta.tsv", start = tempDir() + "/fitta.start";
  Programma play({"play", song, "--device", "2", "--trace", trace, "--trace-start", start});
  ASSERT_EQ(play.attendi(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  const std::vector<VoceTraccia> attesi = leggiTraccia(trace, start);
  const std::vector<RegistratoreJack::Evento> arrivati = rec.eventi();
  ASSERT_GT(attesi.size(), 900u);
  ASSERT_EQ(arrivati.size(), attesi.size()) << "messages lost or added";
  const double periodo = ServerJack::periodoUs();
  size_t dovuti = 0, fuori = 0;
  double peggiore = 0, ritardo = 0;  // the worst, and how late the player sent it
  for (size_t i = 0; i < attesi.size(); ++i) {
    ASSERT_EQ(testoMessaggio(arrivati[i]), attesi[i].what) << "message " << i << " out of order";
    if (i > 0) {
      ASSERT_GE(arrivati[i].us, arrivati[i - 1].us) << "message " << i;
    }
    if (attesi[i].due < 0) continue;  // the reset and the stop
    ++dovuti;
    const double errore = arrivati[i].us - periodo - attesi[i].due;
    if (std::fabs(errore) > 1000.0) ++fuori;
    if (std::fabs(errore) > std::fabs(peggiore)) {
      peggiore = errore;
      ritardo = attesi[i].sent - attesi[i].due;
    }
  }
  EXPECT_GT(dovuti, 800u);
  EXPECT_EQ(fuori, 0u) << "of " << dovuti << " messages, " << fuori << " more than 1 ms from their due time, "
                       << "the worst by " << peggiore << " us, sent " << ritardo << " us after it";
}

// Whatever ends the performance, every channel hears sustain up and All
// Notes Off after its last note, before the client goes.
TEST(JackOutputs, TheEndStopAndSigtermSilenceEveryChannel) {
  ServerJack server;
  ASSERT_TRUE(server.pronto()) << "jackd -d dummy does not start";
  RegistratoreJack rec("registratore");
  ASSERT_TRUE(rec.attivo());
  // Each channel holds its pedal down and a note from the start; the song
  // lasts 1 s or 30 s.
  auto canzone = [](uint32_t ticks) {
    std::vector<Timed> eventi;
    for (uint8_t c = 0; c < 16; ++c) {
      eventi.push_back({0, {uint8_t(0xB0 | c), 64, 127}});
      eventi.push_back({uint32_t(c), {uint8_t(0x90 | c), 60, 100}});
    }
    eventi.push_back({ticks, {0xB0, 0x07, 100}});
    return smf(0, 96, {timedTrack(eventi)});
  };
  const std::string breve = writeTempFile("breve.mid", canzone(192)), lunga = writeTempFile("lunga.mid", canzone(5760));
  struct Case {
    const char* name;
    const std::string& song;
    int signal;  // sent once the notes have sounded; 0 for none
    int status;
  };
  const Case cases[] = {{"the song's end", breve, 0, 0},
                        {"Stop (Ctrl-C)", lunga, SIGINT, 0},
                        {"SIGTERM", lunga, SIGTERM, 128 + SIGTERM}};
  for (const Case& c : cases) {
    rec.dimentica();
    Programma play({"play", c.song, "--device", "2"});
    auto suonate = [&rec] {
      size_t n = 0;
      for (const RegistratoreJack::Evento& e : rec.eventi()) n += (e.byte[0] & 0xF0) == 0x90;
      return n;
    };
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (c.signal && suonate() < 16 && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (c.signal) kill(play.pid, c.signal);
    EXPECT_EQ(play.attendi(), c.status) << c.name;
    const std::vector<RegistratoreJack::Evento> arrivati = rec.eventi();
    for (uint8_t ch = 0; ch < 16; ++ch) {
      size_t nota = arrivati.size(), pedale = arrivati.size(), tutte = arrivati.size();
      for (size_t i = 0; i < arrivati.size(); ++i) {
        const uint8_t* b = arrivati[i].byte;
        if (b[0] == (0x90 | ch) && b[2] != 0) nota = i;
        if (nota < arrivati.size() && i > nota && b[0] == (0xB0 | ch) && b[1] == 64 && b[2] == 0) pedale = i;
        if (pedale < arrivati.size() && i > pedale && b[0] == (0xB0 | ch) && b[1] == 123 && b[2] == 0) tutte = i;
      }
      EXPECT_LT(nota, arrivati.size()) << c.name << ": channel " << int(ch) << " played no note";
      EXPECT_LT(tutte, arrivati.size()) << c.name << ": channel " << int(ch)
                                        << " heard no sustain up and All Notes Off after its note";
    }
  }
}

}  // namespace
