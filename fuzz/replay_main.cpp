// Replays files through one fuzz target without libFuzzer: each argument is
// a file, or a directory whose files are all replayed (but for dot files).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <SDL.h>

#include "fuzz/fuzz_support.h"

namespace {
using Target = int (*)(const uint8_t*, size_t);
struct Named {
  const char* name;
  Target target;
};
const Named kTargets[] = {{"midi_loader", fuzzMidiLoader},
                          {"suo_list", fuzzSuoList},
                          {"wav_decoder", fuzzWavDecoder},
                          {"script", fuzzScript}};

// As libFuzzer's malloc limit in scripts/fuzz.sh: one request above it is a
// fault. Only SDL's requests can be watched here.
constexpr size_t kMallocLimit = size_t(2048) << 20;
// SDL's own allocators, saved by main before the limited versions replace them; each limited
// version checks the size and then calls through these.
SDL_malloc_func sdlMalloc;
SDL_calloc_func sdlCalloc;
SDL_realloc_func sdlRealloc;
SDL_free_func sdlFree;
void overLimit(size_t bytes) {
  fuzzFailure("SDL asked for " + std::to_string(bytes) + " bytes at once");
}
void* limitedMalloc(size_t n) {
  if (n > kMallocLimit) overLimit(n);
  return sdlMalloc(n);
}
void* limitedCalloc(size_t n, size_t size) {
  // Dividing the limit keeps the test free of overflow, and size 0 skips it to avoid a division by
  // zero. With size 16, an n above 134217728 is refused.
  if (size != 0 && n > kMallocLimit / size) overLimit(n * size);
  return sdlCalloc(n, size);
}
void* limitedRealloc(void* p, size_t n) {
  if (n > kMallocLimit) overLimit(n);
  return sdlRealloc(p, n);
}

int replay(Target target, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Named and flushed before the target runs, so when an abort ends the process the last name
  // printed is the file that caused it.
  std::printf("%s\n", file.c_str());
  std::fflush(stdout);
  target(bytes.data(), bytes.size());
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  Target target = nullptr;
  for (const Named& n : kTargets)
    if (argc > 1 && std::strcmp(argv[1], n.name) == 0) target = n.target;
  if (!target || argc < 3) {
    std::fprintf(stderr, "usage: fuzz_replay midi_loader|suo_list|wav_decoder|script FILE|DIR...\n");
    return 2;
  }
  SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
  // The limits go in before a target can make SDL allocate. Free stays SDL's own, since the
  // limited functions hand back its pointers unchanged.
  SDL_SetMemoryFunctions(limitedMalloc, limitedCalloc, limitedRealloc, sdlFree);
  int status = 0;
  int replayed = 0;
  for (int i = 2; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
      // Directory order is unspecified; sorting makes repeated runs replay the files in the same
      // order.
      std::sort(files.begin(), files.end());
      // An unreadable file turns the exit status to 1, but the rest are still replayed; it counts
      // in the total too.
      for (const auto& f : files) status |= replay(target, f), ++replayed;
    } else {
      status |= replay(target, p), ++replayed;
    }
  }
  std::printf("%d files replayed\n", replayed);
  return status;
}
