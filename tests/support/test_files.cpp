/*
 * Builds MIDI and WAV files byte by byte and keeps them in one temporary directory shared by the
 * whole program. A song is composed upward: timedTrack makes a body using vlq, smf wraps bodies
 * with header and track, and writeTempFile stores the result. Because the directory is shared,
 * writing a name again replaces the earlier file.
 */
#include "support/test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/fonivar-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    // When mkdtemp fails the path is /tmp itself, which the destructor must not delete.
    path = p ? p : "/tmp";
  }
  ~TempDir() {
    if (path != "/tmp") {
      std::string cmd = "rm -rf '" + path + "'";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
  }
};
}  // namespace

std::string tempDir() {
  // Created on the first call and destroyed at normal program exit, so later calls return the same
  // path.
  static TempDir dir;
  return dir.path;
}

std::string writeTempFile(const std::string& name, const Bytes& bytes) {
  std::string path = tempDir() + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string writeTempFile(const std::string& name, const std::string& text) {
  return writeTempFile(name, Bytes(text.begin(), text.end()));
}

Bytes be32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
Bytes be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }

// Seven bits to a byte, built from the last byte backwards; the bytes before the last carry 0x80.
// 200 becomes 81 48, and 0 still gives one byte.
Bytes vlq(uint32_t v) {
  Bytes out{uint8_t(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), uint8_t(0x80 | (v & 0x7F)));
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes header(int format, int tracks, int division) {
  return cat({{'M', 'T', 'h', 'd'}, be32(6), be16(uint16_t(format)), be16(uint16_t(tracks)),
              be16(uint16_t(division))});
}

Bytes track(const Bytes& body) {
  return cat({{'M', 'T', 'r', 'k'}, be32(uint32_t(body.size())), body});
}

Bytes smf(int format, int division, std::initializer_list<Bytes> trackBodies) {
  Bytes out = header(format, int(trackBodies.size()), division);
  for (const Bytes& b : trackBodies) {
    Bytes t = track(b);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// Gives -1 when the command cannot be started or does not exit normally. Standard error is not
// captured, and out may be null.
int runCommand(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes timedTrack(std::vector<Timed> events) {
  // Sorting keeps the unsigned difference e.tick - last from wrapping, and stability keeps events
  // of one tick in the order given.
  std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
  Bytes out;
  uint32_t last = 0;
  for (const Timed& e : events) {
    Bytes d = vlq(e.tick - last);
    out.insert(out.end(), d.begin(), d.end());
    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    last = e.tick;
  }
  out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
  return out;
}

std::string songWithLargeSamples(const std::string& name, int count, uint32_t bytes) {
  const std::string dir = tempDir() + "/" + name;
  if (runCommand("mkdir -p '" + dir + "'", nullptr) != 0) return {};
  auto le32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  auto le16 = [](uint16_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8)}; };
  // The RIFF size leaves out its own first 8 bytes, so a 44-byte header counts as 36 plus the
  // data. A frame is 2 channels of 2 bytes, hence the 4 in the byte rate.
  const Bytes head = cat({{'R', 'I', 'F', 'F'}, le32(36 + bytes), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}, le32(16),
                          le16(1), le16(2), le32(48000), le32(48000 * 4), le16(4), le16(16), {'d', 'a', 't', 'a'},
                          le32(bytes)});
  std::string list;
  for (int k = 1; k <= count; ++k) {
    const std::string wav = dir + "/s" + std::to_string(k) + ".wav";
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    // The stream above is a temporary, closed by now, so the header is already in the file.
    // Extending it adds zero bytes, which read as silence, without writing them.
    if (truncate(wav.c_str(), off_t(head.size()) + off_t(bytes)) != 0) return {};
    list += std::to_string(k) + " s" + std::to_string(k) + ".wav\n";
  }
  std::ofstream(dir + "/song.suo") << list;
  const Bytes song = smf(0, 96, {timedTrack({{0, {0x90, 0x45, 0x64}}, {96, {0x80, 0x45, 0x00}}})});
  std::ofstream(dir + "/song.mid", std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
  return dir + "/song.mid";
}
