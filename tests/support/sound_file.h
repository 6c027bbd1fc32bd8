#pragma once
// A sound file read back through libsndfile, for tests of what the render
// writes.
#include <sndfile.h>

#include <string>
#include <vector>

struct SoundFile {
  int format = 0, rate = 0, channels = 0;
  std::vector<float> floats;  // interleaved
  std::vector<short> pcm;     // interleaved, as 16-bit
  std::vector<float> mono;    // the channels' mean
  size_t frames() const { return channels ? floats.size() / size_t(channels) : 0; }
};

// Empty when the file cannot be read.
inline SoundFile readSoundFile(const std::string& path) {
  SoundFile r;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return r;
  r.format = info.format;
  r.rate = info.samplerate;
  r.channels = info.channels;
  r.floats.resize(size_t(info.frames) * size_t(info.channels));
  r.floats.resize(size_t(sf_readf_float(f, r.floats.data(), info.frames)) * size_t(info.channels));
  for (size_t i = 0; i + size_t(info.channels) <= r.floats.size(); i += size_t(info.channels)) {
    float sum = 0;
    for (int c = 0; c < info.channels; ++c) sum += r.floats[i + size_t(c)];
    r.mono.push_back(sum / float(info.channels));
  }
  sf_seek(f, 0, SEEK_SET);
  r.pcm.resize(r.floats.size());
  r.pcm.resize(size_t(sf_readf_short(f, r.pcm.data(), info.frames)) * size_t(info.channels));
  sf_close(f);
  return r;
}
