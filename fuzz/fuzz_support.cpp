/*
 * Lets a fuzz target run unattended: message boxes are recorded and answered at once, and files go
 * into one scratch directory made on first use. A directory or file that cannot be written ends in
 * fuzzFailure, which aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int SilentPresenter::show(const std::string& text, const std::string&) {
  messages.push_back(text);
  return 1;
}

bool SilentPresenter::ask(const std::string& text, const std::string&) {
  messages.push_back(text);
  return true;
}

namespace {
struct Scratch {
  std::string path;
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fonivar-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
    if (!mkdtemp(buffer.data())) fuzzFailure("no scratch directory");
    path = buffer.data();
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};
}  // namespace

const std::string& scratchDir() {
  static Scratch scratch;
  return scratch.path;
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fuzzFailure("cannot write " + path);
  if (size != 0 && std::fwrite(data, 1, size, f) != size) fuzzFailure("short write to " + path);
  std::fclose(f);
}

void fuzzFailure(const std::string& what) {
  std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
  // abort skips static destructors, so the scratch directory stays on disk after a failure.
  std::abort();
}
