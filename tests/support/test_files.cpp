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
