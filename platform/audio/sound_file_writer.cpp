#include "platform/audio/sound_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {
bool endsWith(const std::string& path, const char* extension) {
  std::string e(extension);
  if (path.size() <= e.size()) return false;
  return std::equal(e.begin(), e.end(), path.end() - std::ptrdiff_t(e.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}
}  // namespace

bool soundFileFormatOf(const std::string& path, SoundFileFormat& format) {
  if (endsWith(path, ".wav")) format = SoundFileFormat::kWav;
  else if (endsWith(path, ".flac")) format = SoundFileFormat::kFlac;
  else if (endsWith(path, ".ogg")) format = SoundFileFormat::kOgg;
  else return false;
  return true;
}

SoundFileWriter::SoundFileWriter(const std::string& path, int rate, int channels) : channels_(channels) {
  if (!soundFileFormatOf(path, format_)) {
    failed_ = true;
    return;
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format_ == SoundFileFormat::kWav    ? SF_FORMAT_WAV | SF_FORMAT_PCM_16
                : format_ == SoundFileFormat::kFlac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                                    : SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file_) failed_ = true;
}

SoundFileWriter::~SoundFileWriter() { (void)close(); }

void SoundFileWriter::write(const float* interleaved, int frames) {
  if (!file_ || frames <= 0) return;
  const size_t n = size_t(frames) * size_t(channels_);
  sf_count_t written;
  if (format_ == SoundFileFormat::kOgg) {
    clipped_.resize(n);
    for (size_t i = 0; i < n; ++i) clipped_[i] = std::clamp(interleaved[i], -1.0f, 1.0f);
    written = sf_writef_float(file_, clipped_.data(), frames);
  } else {
    // Rounded here rather than by libsndfile, so that every 16-bit file
    // holds the same samples.
    pcm_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      float v = interleaved[i] * 32767.0f;
      v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
      pcm_[i] = int16_t(std::lrint(v));
    }
    written = sf_writef_short(file_, pcm_.data(), frames);
  }
  if (written != frames) failed_ = true;
  frames_ += frames;
}

bool SoundFileWriter::close() {
  if (!file_) return !failed_;
  if (sf_close(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}
