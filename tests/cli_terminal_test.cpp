// fonivar-cli play as a child process: on a pseudo-terminal (status line,
// keys, the terminal restored) and stopped by signals. The MIDI output is
// the recording output of --midi-log, and SDL runs its dummy driver so that
// its start-up is part of every run.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "support/stuck_notes.h"
#include "support/test_files.h"

namespace {
std::string demo() { return std::string(FONIVAR_SOURCE_DIR) + "/demo/demo.mid"; }

// Six seconds of four held notes, the first under the sustain pedal, and a
// text.
std::string heldNotes() {
  std::vector<Timed> ev = {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {0, {0xFF, 0x05, 0x02, 'h', 'i'}},
                           {0, {0xB0, 0x40, 0x7F}}};
  for (uint8_t c = 0; c < 4; ++c) {
    ev.push_back({0, {uint8_t(0x90 + c), uint8_t(60 + c), 0x64}});
    ev.push_back({1152, {uint8_t(0x80 + c), uint8_t(60 + c), 0x00}});
  }
  return writeTempFile("held.mid", smf(0, 96, {timedTrack(ev)}));
}

// What a shell with job control does around a job that stops (Ctrl-Z), then
// "fg": the job runs in a process group of its own in the terminal's
// foreground; when it stops, the shell tells how the job left the terminal
// ("left: icanon" in line mode, "left: -icanon" raw), puts back its own
// state (line mode), waits for a line and brings the job back.
const char kShell[] =
    "s=$(stty -g); set -m; \"$0\" play \"$1\" --device 1 --midi-log \"$2\"; echo \"left: $(stty -a | grep -o -- '-*icanon')\"; "
    "stty \"$s\"; read -r _; fg";
// The same, but the stopped job goes on in the background (bg) until the
// line; fg then brings it forward without a signal.
const char kShellBg[] =
    "s=$(stty -g); set -m; \"$0\" play \"$1\" --device 1 --midi-log \"$2\"; stty \"$s\"; bg >/dev/null; echo background; "
    "read -r _; fg";

// A child fonivar-cli whose standard output (and, on a pseudo-terminal,
// standard input) this side reads and writes; kShell runs it on a
// pseudo-terminal under kShell's shell.
class Child {
 public:
  enum Kind { kTerminal, kPipe, kShell };

  // extra: more arguments of play (not under kShell).
  Child(Kind kind, const std::string& song, const std::string& log, const char* shell = ::kShell,
        const std::vector<std::string>& extra = {})
      : kind_(kind) {
    std::vector<std::string> args = {FONIVAR_CLI, "play", song, "--device", "1", "--midi-log", log};
    args.insert(args.end(), extra.begin(), extra.end());
    if (kind == kShell) args = {"/bin/bash", "-c", shell, FONIVAR_CLI, song, log};
    int pipeFds[2] = {-1, -1};
    if (kind != kPipe) {
      winsize ws = {};
      ws.ws_row = 24;
      ws.ws_col = 200;
      pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    } else {
      if (pipe(pipeFds) != 0) return;
      pid_ = fork();
    }
    if (pid_ == 0) {
      if (kind == kPipe) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
      }
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (kind == kPipe) {
      close(pipeFds[1]);
      fd_ = pipeFds[0];
    }
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }

  // Reads until test holds for the output after position from, or the
  // output ends; the wait is only a bound for a child that hangs.
  bool waitFor(const std::function<bool(const std::string&)>& test, size_t from) {
    auto give = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!test(out_.substr(std::min(from, out_.size())))) {
      if (closed_ || std::chrono::steady_clock::now() > give) return false;
      readSome();
    }
    return true;
  }
  bool waitFor(const std::string& text, size_t from = 0) {
    return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, from);
  }
  // Types bytes; the output up to now is what came before them.
  size_t type(const std::string& bytes) {
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    return out_.size();
  }
  // Reads to the end and reaps the child: its wait status.
  int finish() {
    waitFor([](const std::string&) { return false; }, 0);
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return status;
  }
  termios terminal() const {
    termios t = {};
    EXPECT_EQ(tcgetattr(fd_, &t), 0);
    return t;
  }
  void setTerminal(const termios& t) { EXPECT_EQ(tcsetattr(fd_, TCSANOW, &t), 0); }
  // Reads what the child has written, until 50 ms pass with nothing more.
  void readWritten() {
    for (size_t n = SIZE_MAX; n != out_.size() && !closed_;) {
      n = out_.size();
      readSome();
    }
  }
  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_; }

 private:
  void readSome() {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd_, &set);
    timeval tv = {0, 50000};
    if (select(fd_ + 1, &set, nullptr, nullptr, &tv) <= 0) return;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) closed_ = true;  // EOF, or EIO once the terminal's last user is gone
    else out_.append(buf, size_t(n));
  }

  Kind kind_;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool closed_ = false;
  bool ended_ = false;
  std::string out_;
};

bool raw(const termios& t) { return (t.c_lflag & (ECHO | ICANON)) == 0; }
bool cooked(const termios& t) { return (t.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON); }

std::vector<uint32_t> messages(const std::string& log) {
  std::ifstream in(log);
  std::vector<uint32_t> m;
  for (std::string l; std::getline(in, l);) {
    unsigned ms, s, k, v;
    if (std::sscanf(l.c_str(), "%u %x %x %x", &ms, &s, &k, &v) == 4) m.push_back(s | (k << 8) | (v << 16));
  }
  return m;
}

// No note left sounding, and after the last note on every channel gets the
// sustain pedal up and All Notes Off.
void expectCleanStop(const std::string& log, const std::string& what) {
  std::vector<uint32_t> m = messages(log);
  for (const std::string& s : stuckNotes(m)) ADD_FAILURE() << what << ": " << s << " left sounding";
  size_t last = 0;
  for (size_t i = 0; i < m.size(); ++i)
    if ((m[i] & 0xF0) == 0x90 && (m[i] >> 16) != 0) last = i;
  std::set<unsigned> pedalUp, allOff;
  for (size_t i = last; i < m.size(); ++i) {
    if ((m[i] & 0xF0) != 0xB0) continue;
    if ((m[i] & 0xFFFF00) == 0x004000) pedalUp.insert(m[i] & 0x0F);
    if ((m[i] & 0xFFFF00) == 0x007B00) allOff.insert(m[i] & 0x0F);
  }
  EXPECT_EQ(pedalUp.size(), 16u) << what;
  EXPECT_EQ(allOff.size(), 16u) << what;
}

// The elapsed time of a status line that starts as prefix ("\r0:1": 10 to
// 19 seconds).
std::function<bool(const std::string&)> elapsed(const std::string& prefix) {
  return [prefix](const std::string& s) { return s.find("\r" + prefix) != std::string::npos; };
}

// A status line whose muted channels are exactly list.
std::function<bool(const std::string&)> muted(const std::string& list) {
  return [list](const std::string& s) {
    const std::string m = "| muted " + list;
    for (size_t at = s.find(m); at != std::string::npos; at = s.find(m, at + 1))
      if (s.compare(at + m.size(), 2, " |") == 0 || s.compare(at + m.size(), 1, "\x1b") == 0) return true;
    return false;
  };
}

TEST(CliTerminal, StatusLineAndKeysDriveThePerformance) {
  std::string log = tempDir() + "/keys.log";
  Child c(Child::kTerminal, demo(), log);
  ASSERT_TRUE(c.waitFor("/0:39 [")) << c.out();
  EXPECT_TRUE(raw(c.terminal())) << "keys are read without echo or line editing";
  EXPECT_NE(c.out().find("Playing"), std::string::npos);
  EXPECT_NE(c.out().find("| Registratore MIDI"), std::string::npos);
  EXPECT_TRUE(c.waitFor(" bpm | Registratore MIDI"));
  size_t at = c.type("xyzzy3");
  EXPECT_TRUE(c.waitFor(muted("3"), at)) << c.out().substr(at);
  at = c.type("s");
  EXPECT_TRUE(c.waitFor("| solo: channel?", at));
  at = c.type("5");
  EXPECT_TRUE(c.waitFor(muted("1 2 3 4 6 7 8 9 10 11 12 13 14 15 16"), at));
  at = c.type("a!");  // all on, then channel 11 (Shift+1) off
  EXPECT_TRUE(c.waitFor(muted("11"), at)) << c.out().substr(at);
  at = c.type("!\x1b[C");
  ASSERT_TRUE(c.waitFor(elapsed("0:1"), at)) << "Right: 10 s on";
  // The line drawn after both keys; one drawn before the pump read them
  // (the timer's, a text's) may still show channel 11 muted.
  {
    const std::string out = c.out();
    size_t line = out.find("\r0:1", at);
    std::string drawn = out.substr(line, out.find('\r', line + 1) - line);
    EXPECT_EQ(drawn.find("| muted"), std::string::npos) << "channel 11 is on again: " << drawn;
  }
  struct Seek {
    const char* key;
    const char* lands;
  } seeks[] = {{"\x1b[D", "0:0"}, {"\x1b[5~", "0:3"}, {"\x1b[6~", "0:0"}, {"\x1b[C", "0:1"}, {"\x1b[B", "0:0"}};
  for (const Seek& s : seeks) {
    at = c.type(s.key);
    EXPECT_TRUE(c.waitFor(elapsed(s.lands), at)) << s.key + 1 << "\n" << c.out().substr(at);
  }
  c.type("\x1b[A");  // 60 s on: past the end
  int status = c.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(cooked(c.terminal())) << "the terminal is restored";
  EXPECT_EQ(c.out().find("xyzzy"), std::string::npos) << "a key was echoed";
  EXPECT_EQ(c.out().find("\ntime "), std::string::npos) << "no line per second on a terminal";
  EXPECT_EQ(c.out().find("\ntempo "), std::string::npos);
  EXPECT_EQ(c.out().back(), '\n') << "the status line is ended, not left to the shell's prompt";
  expectCleanStop(log, "demo with keys");
}

// Every way out of a performance on a terminal: keys, the terminal's own
// signal keys, signals from outside, and a crash.
TEST(CliTerminal, EveryWayToStopRestoresTheTerminal) {
  struct Case {
    const char* name;
    const char* keys;  // typed, or
    int signal;        // sent
    int exitStatus;    // -1: dies of the signal
  } cases[] = {
      {"q", "q", 0, 0},
      {"Escape", "\x1b", 0, 0},
      {"Ctrl-C", "\x03", 0, 0},
      {"Ctrl-\\", "\x1c", 0, 128 + SIGQUIT},
      {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", "", SIGHUP, 128 + SIGHUP},
      {"SIGABRT", "", SIGABRT, -1},
  };
  const std::string song = heldNotes();
  for (const Case& k : cases) {
    std::string log = tempDir() + "/stop.log";
    Child c(Child::kTerminal, song, log);
    // The song's text on the status line: the performance has begun (a stop
    // before it plays nothing).
    ASSERT_TRUE(c.waitFor("| Registratore MIDI | hi")) << k.name << "\n" << c.out();
    ASSERT_TRUE(raw(c.terminal())) << k.name;
    if (k.signal) kill(c.pid(), k.signal);
    else c.type(k.keys);
    int status = c.finish();
    EXPECT_TRUE(cooked(c.terminal())) << k.name << ": the terminal is left raw";
    if (k.exitStatus < 0) {
      // Under the sanitizers their own handler reports the crash and exits.
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << k.name << status;
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status)) << k.name << ": died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), k.exitStatus) << k.name;
    expectCleanStop(log, k.name);
  }
}

// Without a terminal, as a service or a script runs it: each signal stops the
// performance as Stop does, before the song's end.
TEST(CliSignals, EachStopsAPipedPerformanceAsStopDoes) {
  const std::string song = heldNotes();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    std::string log = tempDir() + "/signal.log";
    Child c(Child::kPipe, song, log);
    ASSERT_TRUE(c.waitFor("text hi\n")) << signal << "\n" << c.out();
    kill(c.pid(), signal);
    int status = c.finish();
    ASSERT_TRUE(WIFEXITED(status)) << signal << ": died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), signal == SIGINT ? 0 : 128 + signal) << signal;
    EXPECT_EQ(c.out().find("time 0:05"), std::string::npos) << signal << ": played on to the end";
    expectCleanStop(log, "signal " + std::to_string(signal));
  }
}

// Thirty seconds: a chord held throughout on channel 1, and under the pedal
// on channel 2 a note every quarter second.
std::string longHeld() {
  std::vector<Timed> ev = {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {0, {0xB1, 0x40, 0x7F}}};
  for (uint8_t k : {60, 64, 67}) {
    ev.push_back({0, {0x90, k, 0x50}});
    ev.push_back({30 * 192, {0x80, k, 0x00}});
  }
  for (uint32_t t = 0; t < 30 * 192; t += 48) {
    ev.push_back({t, {0x91, uint8_t(48 + t / 48 % 12), 0x50}});
    ev.push_back({t + 24, {0x81, uint8_t(48 + t / 48 % 12), 0x00}});
  }
  return writeTempFile("long-held.mid", smf(0, 96, {timedTrack(ev)}));
}

// The seconds of each status line drawn in s ("\rM:SS/"), in order.
std::vector<int> shown(const std::string& s) {
  std::vector<int> out;
  for (size_t at = s.find('\r'); at != std::string::npos; at = s.find('\r', at + 1)) {
    unsigned m, sec;
    char slash;
    if (std::sscanf(s.c_str() + at + 1, "%u:%2u%c", &m, &sec, &slash) == 3 && slash == '/')
      out.push_back(int(m * 60 + sec));
  }
  return out;
}

// Every channel got All Sound Off after the last note-on of m.
void expectSoundOffAfterTheLastNote(const std::vector<uint32_t>& m) {
  size_t last = 0;
  for (size_t i = 0; i < m.size(); ++i)
    if ((m[i] & 0xF0) == 0x90 && (m[i] >> 16) != 0) last = i;
  std::set<unsigned> off;
  for (size_t i = last; i < m.size(); ++i)
    if ((m[i] & 0xFFFFF0) == 0x0078B0) off.insert(m[i] & 0x0F);
  EXPECT_EQ(off.size(), 16u);
}

// Ctrl-Z under a shell with job control, then fg: the program stops with
// the terminal restored and its sound silenced, and comes back raw, reading
// keys, at the point of the song where it stopped.
TEST(CliTerminal, CtrlZThenFgPausesThePerformanceAndTheKeysWorkAfter) {
  const std::string log = tempDir() + "/suspend.log";
  Child c(Child::kShell, longHeld(), log);
  ASSERT_TRUE(c.waitFor(elapsed("0:01"), 0)) << c.out();
  size_t at = c.type("\x1a");
  ASSERT_TRUE(c.waitFor("icanon", at)) << "the job did not stop\n" << c.out().substr(at);
  const std::string stopped = c.out().substr(at);
  EXPECT_NE(stopped.find("left: icanon"), std::string::npos) << "the terminal was left raw\n" << stopped;
  EXPECT_FALSE(shown(stopped).empty()) << "the status line is left where it stood\n" << stopped;
  const int atStop = shown(stopped).empty() ? -1 : shown(stopped).back();
  std::vector<uint32_t> sent = messages(log);
  for (const std::string& s : stuckNotes(sent)) ADD_FAILURE() << s << " left sounding while stopped";
  expectSoundOffAfterTheLastNote(sent);

  // Stopped for longer than the status line's second: none of it counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(messages(log).size(), sent.size()) << "sent while stopped";
  at = c.type("\n");  // the shell's fg
  ASSERT_TRUE(c.waitFor([](const std::string& s) { return !shown(s).empty(); }, at))
      << "the performance did not go on after fg\n" << c.out().substr(at);
  EXPECT_TRUE(raw(c.terminal())) << "raw mode again after fg";
  const int afterFg = shown(c.out().substr(at)).front();
  EXPECT_TRUE(afterFg == atStop || afterFg == atStop + 1) << atStop << " at the stop, " << afterFg << " after fg";
  at = c.type("3");
  EXPECT_TRUE(c.waitFor(muted("3"), at)) << "keys are read after fg\n" << c.out().substr(at);
  EXPECT_TRUE(c.waitFor([&](const std::string& s) { return !shown(s).empty() && shown(s).back() > afterFg; }, at))
      << "the status line moves on";
  c.type("q");
  int status = c.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(cooked(c.terminal())) << "the terminal is restored at the end";
  EXPECT_EQ(c.out().find("3q"), std::string::npos) << "keys were echoed";
  expectCleanStop(log, "after Ctrl-Z and fg");
}

// Ctrl-Z, then bg: the performance plays on in the background, without
// drawing over the shell's prompt; fg, which sends no signal to a running
// job, brings back raw mode and the keys.
TEST(CliTerminal, InTheBackgroundItPlaysOnQuietlyAndFgBringsTheKeysBack) {
  const std::string log = tempDir() + "/background.log";
  Child c(Child::kShell, longHeld(), log, kShellBg);
  ASSERT_TRUE(c.waitFor(elapsed("0:01"), 0)) << c.out();
  size_t at = c.type("\x1a");
  ASSERT_TRUE(c.waitFor("background", at)) << c.out().substr(at);
  at = c.out().size();
  const size_t sent = messages(log).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(c.waitFor([&](const std::string&) { return messages(log).size() > sent; }, at)) << "not playing";
  c.readWritten();
  EXPECT_TRUE(shown(c.out().substr(at)).empty()) << "a status line drawn in the background\n" << c.out().substr(at);
  c.type("\n");
  at = c.type("3");
  EXPECT_TRUE(c.waitFor(muted("3"), at)) << "keys are read after fg\n" << c.out().substr(at);
  EXPECT_TRUE(raw(c.terminal()));
  c.type("q");
  int status = c.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(cooked(c.terminal()));
  expectCleanStop(log, "back from the background");
}

// Stopped from outside (SIGSTOP), and continued once a shell has put the
// terminal back in line mode: raw again, and reading keys never waits.
// Ctrl-Z with no shell to continue the program stops nothing.
TEST(CliTerminal, ContinuedInLineModeTheKeysAreReadAgain) {
  const std::string log = tempDir() + "/continued.log";
  Child c(Child::kTerminal, longHeld(), log);
  ASSERT_TRUE(c.waitFor(elapsed("0:01"), 0)) << c.out();
  ASSERT_EQ(kill(c.pid(), SIGSTOP), 0);
  int st = 0;
  ASSERT_EQ(waitpid(c.pid(), &st, WUNTRACED), c.pid());
  ASSERT_TRUE(WIFSTOPPED(st));
  termios t = c.terminal();
  t.c_lflag |= ICANON | ECHO | IEXTEN;
  t.c_iflag |= ICRNL;
  c.setTerminal(t);
  ASSERT_EQ(kill(c.pid(), SIGCONT), 0);
  size_t at = c.type("3");
  ASSERT_TRUE(c.waitFor(muted("3"), at)) << "no key read after SIGCONT\n" << c.out().substr(at);
  EXPECT_TRUE(raw(c.terminal()));
  at = c.type("\x1a" "4");
  ASSERT_TRUE(c.waitFor(muted("3 4"), at)) << c.out().substr(at);
  EXPECT_TRUE(raw(c.terminal()));
  c.type("q");
  int status = c.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(cooked(c.terminal()));
  expectCleanStop(log, "continued after SIGSTOP");
}

// Space pauses: the sound ends (pedal up, All Notes Off), nothing is sent
// and the time stands while the line says "paused"; a seek key moves the
// point; Space resumes from there, caught up (the pedal that the song put
// down at its start is sent again) and playing on. The performance began
// where --start asked.
TEST(CliTerminal, SpacePausesAndResumesFromThePointReached) {
  const std::string log = tempDir() + "/pause.log";
  Child c(Child::kTerminal, longHeld(), log, kShell, {"--start", "0:05"});
  ASSERT_TRUE(c.waitFor(elapsed("0:06"), 0)) << c.out();
  EXPECT_EQ(shown(c.out()).front(), 5) << "--start: the first line is at 0:05\n" << c.out();
  size_t at = c.type(" ");
  ASSERT_TRUE(c.waitFor("| paused", at)) << c.out().substr(at);
  // The line with "paused" is drawn once the performance has ended.
  const std::vector<uint32_t> sent = messages(log);
  expectCleanStop(log, "paused");
  const std::string pausedAt = c.out().substr(c.out().rfind('\r'));
  const int atPause = shown(pausedAt).front();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  c.readWritten();
  EXPECT_EQ(messages(log).size(), sent.size()) << "sent while paused";
  for (int s : shown(c.out().substr(c.out().find("| paused", at)))) EXPECT_EQ(s, atPause) << "the time moved while paused";

  at = c.type("\x1b[C");
  ASSERT_TRUE(c.waitFor(elapsed("0:" + std::to_string(atPause + 10)), at)) << c.out().substr(at);
  EXPECT_EQ(messages(log).size(), sent.size()) << "a seek while paused sends nothing";
  at = c.type(" ");
  ASSERT_TRUE(c.waitFor(
      [&](const std::string& s) {
        std::vector<int> t = shown(s);
        return !t.empty() && t.back() > atPause + 10 && s.substr(s.rfind('\r')).find("| paused") == std::string::npos;
      },
      at))
      << c.out().substr(at);
  std::vector<uint32_t> after = messages(log);
  ASSERT_GT(after.size(), sent.size());
  after.erase(after.begin(), after.begin() + long(sent.size()));
  EXPECT_NE(std::find(after.begin(), after.end(), 0x7F40B1u), after.end()) << "the pedal is caught up";
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](uint32_t m) { return (m & 0xF0) == 0x90 && (m >> 16) != 0; }))
      << "notes play on";
  c.type("q");
  int status = c.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(cooked(c.terminal()));
  expectCleanStop(log, "after pause and resume");
}

// q during a pause ends the program as during a performance.
TEST(CliTerminal, AStopWhilePausedEndsTheProgram) {
  for (const char* key : {"q", "\x1b", "\x03"}) {
    const std::string log = tempDir() + "/pause-stop.log";
    Child c(Child::kTerminal, longHeld(), log);
    ASSERT_TRUE(c.waitFor(elapsed("0:01"), 0)) << c.out();
    size_t at = c.type(" ");
    ASSERT_TRUE(c.waitFor("| paused", at)) << c.out().substr(at);
    c.type(key);
    int status = c.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << int(key[0]) << " " << status;
    EXPECT_TRUE(cooked(c.terminal())) << int(key[0]);
    EXPECT_EQ(c.out().back(), '\n') << int(key[0]);
    expectCleanStop(log, "stopped while paused");
  }
}

TEST(CliTerminal, HelpListsTheKeys) {
  std::string out;
  EXPECT_EQ(runCommand(std::string(FONIVAR_CLI) + " play --help", &out), 0);
  for (const char* key : {"Space", "pause / resume", "Left / Right", "PgDn / PgUp", "Down / Up", "1 ... 9, 0", "Shift+1", "s, then a channel",
                          "all channels on", "q, Escape"})
    EXPECT_NE(out.find(key), std::string::npos) << key << "\n" << out;
}
}  // namespace
