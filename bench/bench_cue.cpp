// Cost of one sample cue: MidiSongWave::SuonaWave(n, 0) on the file sink,
// for a long sample (60 s of 16-bit stereo at 44100 Hz by default) against a
// 10 ms one as the peer. Between cues simulated time moves on and the mix is
// rendered up to it outside the timed call, so only the cue itself is timed.
//
//   bench_cue [--seconds S] [--cues N]
//
// Prints the median of each and their ratio. For instruction counts of the
// cue alone, run it under
//   valgrind --tool=callgrind --toggle-collect='MidiSongWave::SuonaWave(int, int)' bench_cue --cues 20
// (each sample gets --cues cues; divide the total by 2 * N).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine/render_platform.h"
#include "play/midisong_wave.h"
#include "support/test_song.h"

namespace {
using CueSong = InspectedSong<MidiSongWave>;

void put(std::string& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(char(v >> (8 * i)));
}

// 16-bit stereo PCM at 44100 Hz: a quiet ramp, so the frames are not all alike.
std::string wav(int64_t frames) {
  std::string data;
  data.reserve(size_t(frames) * 4);
  for (int64_t i = 0; i < frames; ++i) {
    put(data, uint32_t(int16_t(i % 2000 - 1000)), 2);
    put(data, uint32_t(int16_t(1000 - i % 2000)), 2);
  }
  std::string b = "RIFF";
  put(b, uint32_t(36 + data.size()), 4);
  b += "WAVEfmt ";
  put(b, 16, 4);
  put(b, 1, 2);
  put(b, 2, 2);
  put(b, 44100, 4);
  put(b, 44100 * 4, 4);
  put(b, 4, 2);
  put(b, 16, 2);
  b += "data";
  put(b, uint32_t(data.size()), 4);
  return b + data;
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  int seconds = 60, cues = 50;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--cues")) cues = std::atoi(argv[i + 1]);
  }
  char dirTemplate[] = "/tmp/bench_cue.XXXXXX";
  if (!mkdtemp(dirTemplate)) return 1;
  std::string dir = dirTemplate;
  const unsigned char song[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
  write(dir + "/cue.mid", std::string(reinterpret_cast<const char*>(song), sizeof song));
  write(dir + "/cue.suo", "0 long.wav\n0 short.wav");
  write(dir + "/long.wav", wav(int64_t(seconds) * 44100));
  write(dir + "/short.wav", wav(441));

  std::vector<double> timed[2];
  {
    RenderPlatform render(dir + "/out.wav");
    int8_t errore = 0;
    CueSong s((dir + "/cue.mid").c_str(), errore, nullptr, render.platform());
    if (errore != 0 || s.CaricaWave() != 0 || s.NumeroWav != 2) {
      std::fprintf(stderr, "bench_cue: the song or its samples did not load\n");
      return 1;
    }
    for (int i = 0; i < 2 * cues; ++i) {
      int n = 1 + i % 2;
      render.time().advanceMs(5);
      render.audio().waitForFrame(render.audio().writeFrame());
      auto start = std::chrono::steady_clock::now();
      s.SuonaWave(n, 0);
      timed[n - 1].push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    s.StopSound();
  }
  std::string clean = "rm -rf '" + dir + "'";
  if (std::system(clean.c_str()) != 0) std::fprintf(stderr, "bench_cue: %s left in place\n", dir.c_str());

  double longNs = median(timed[0]), shortNs = median(timed[1]);
  std::printf("cue of a %d s stereo sample: %.0f ns (median of %d)\n", seconds, longNs, cues);
  std::printf("cue of a 10 ms stereo sample: %.0f ns (median of %d)\n", shortNs, cues);
  std::printf("ratio long / short: %.2f\n", shortNs > 0 ? longNs / shortNs : 0.0);
  return 0;
}
