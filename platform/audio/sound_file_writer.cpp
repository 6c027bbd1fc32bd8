/*
 * Writes the float mix to a WAV, FLAC or Ogg file whose format comes from the path's extension.
 * Samples go through libsndfile until a WAV's data would pass maxWavData_; diventaRf64() then
 * closes that handle, rewrites the file in place as RF64, and later blocks go straight to the
 * descriptor rf64_. At most one of file_ and rf64_ is open at a time, and close() completes
 * whichever it is. A failure is kept in failed_ and reported by close().
 */
#include "platform/audio/sound_file_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {
// The extension must be given in lower case, as only the path's letters are lowered. A path that
// is nothing but the extension does not match.
bool endsWith(const std::string& path, const char* extension) {
  std::string e(extension);
  if (path.size() <= e.size()) return false;
  return std::equal(e.begin(), e.end(), path.end() - std::ptrdiff_t(e.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// The plain WAV's header, and the RF64 one: its ds64 chunk (36 bytes) goes
// before the format chunk.
constexpr size_t kWavHeader = 44;
constexpr size_t kRf64Header = 80;
constexpr size_t kDs64 = 12;  // where the ds64 chunk starts

// Least significant byte first, whatever the machine's order: 0x1234 in 2 bytes gives 34 12.
void le(uint8_t* at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(v >> (8 * i));
}

bool scriviTutto(int fd, const uint8_t* data, size_t size, off_t at) {
  while (size > 0) {
    // pwrite may take only part of the data, so the loop goes on from where it stopped.
    ssize_t n = pwrite(fd, data, size, at);
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
    at += n;
  }
  return true;
}

bool leggiTutto(int fd, uint8_t* data, size_t size, off_t at) {
  while (size > 0) {
    ssize_t n = pread(fd, data, size, at);
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
    at += n;
  }
  return true;
}
}  // namespace

// Leaves format untouched when it returns false.
bool soundFileFormatOf(const std::string& path, SoundFileFormat& format) {
  if (endsWith(path, ".wav")) format = SoundFileFormat::kWav;
  else if (endsWith(path, ".flac")) format = SoundFileFormat::kFlac;
  else if (endsWith(path, ".ogg")) format = SoundFileFormat::kOgg;
  else return false;
  return true;
}

SoundFileWriter::SoundFileWriter(const std::string& path, int rate, int channels, uint64_t maxWavData)
    : path_(path), rate_(rate), maxWavData_(maxWavData), channels_(channels) {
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
  if (!ok() || frames <= 0) return;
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
      // 1.0 gives 32767 and -1.0 gives -32767; only louder input reaches -32768. The limit comes
      // before the cast, which could not hold larger values.
      float v = interleaved[i] * 32767.0f;
      v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
      pcm_[i] = int16_t(std::lrint(v));
    }
    // Counts this block too, so the switch happens before the block that would pass the limit is
    // written.
    const uint64_t bytes = uint64_t(frames_ + frames) * uint64_t(channels_) * 2;
    if (format_ == SoundFileFormat::kWav && rf64_ < 0 && bytes > maxWavData_ && !diventaRf64()) {
      failed_ = true;
      // With the descriptor closed and reset, close() will not write sizes into a half-converted
      // file.
      if (rf64_ >= 0) ::close(rf64_);
      rf64_ = -1;
      return;
    }
    if (rf64_ >= 0) {
      std::vector<uint8_t> le16(n * 2);
      for (size_t i = 0; i < n; ++i) le(&le16[2 * i], uint16_t(pcm_[i]), 2);
      // The offset comes from the frames before this block, so frames_ may only grow after the
      // write.
      const off_t at = off_t(kRf64Header + uint64_t(frames_) * uint64_t(channels_) * 2);
      written = scriviTutto(rf64_, le16.data(), le16.size(), at) ? frames : 0;
    } else {
      written = sf_writef_short(file_, pcm_.data(), frames);
    }
  }
  if (written != frames) failed_ = true;
  frames_ += frames;
}

bool SoundFileWriter::diventaRf64() {
  // Closing first makes libsndfile finish the file before its bytes are read back through the
  // descriptor.
  int chiuso = sf_close(file_);
  file_ = nullptr;
  if (chiuso != 0) return false;
  rf64_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (rf64_ < 0) return false;
  // Moved up from the end, one block at a time, so that no byte is
  // overwritten before it has been copied.
  const uint64_t dati = uint64_t(frames_) * uint64_t(channels_) * 2;
  std::vector<uint8_t> blocco(size_t(1) << 20);
  // With 2.5 MiB of data the blocks copied start at 1.5, 0.5 and 0 MiB, the last one half size;
  // each lands 36 bytes higher.
  for (uint64_t fine = dati; fine > 0;) {
    const size_t n = size_t(std::min<uint64_t>(blocco.size(), fine));
    fine -= n;
    if (!leggiTutto(rf64_, blocco.data(), n, off_t(kWavHeader + fine)) ||
        !scriviTutto(rf64_, blocco.data(), n, off_t(kRf64Header + fine)))
      return false;
  }
  uint8_t h[kRf64Header] = {};
  std::memcpy(h, "RF64\xFF\xFF\xFF\xFFWAVEds64", 16);
  // 28 bytes: three 8-byte sizes and a 4-byte table length, left at zero. With the 8-byte chunk
  // header from offset 12, the format chunk starts at 48.
  le(h + kDs64 + 4, 28, 4);  // the sizes are written at close
  std::memcpy(h + 48, "fmt ", 4);
  le(h + 52, 16, 4);
  le(h + 56, 1, 2);  // PCM
  le(h + 58, uint64_t(channels_), 2);
  le(h + 60, uint64_t(rate_), 4);
  le(h + 64, uint64_t(rate_) * uint64_t(channels_) * 2, 4);
  le(h + 68, uint64_t(channels_) * 2, 2);
  le(h + 70, 16, 2);
  std::memcpy(h + 72, "data\xFF\xFF\xFF\xFF", 8);
  return scriviTutto(rf64_, h, sizeof h, 0);
}

bool SoundFileWriter::chiudiRf64() {
  const uint64_t dati = uint64_t(frames_) * uint64_t(channels_) * 2;
  // The RIFF size, the data's and the frames, in the ds64 chunk.
  uint8_t sizes[24];
  // The RIFF size leaves out the file's first 8 bytes: 1000 bytes of data give 1072.
  le(sizes, kRf64Header - 8 + dati, 8);
  le(sizes + 8, dati, 8);
  le(sizes + 16, uint64_t(frames_), 8);
  bool ok = scriviTutto(rf64_, sizes, sizeof sizes, off_t(kDs64 + 8));
  if (::close(rf64_) != 0) ok = false;
  rf64_ = -1;
  return ok;
}

bool SoundFileWriter::close() {
  // chiudiRf64() resets rf64_ even on failure, so a repeated close() only returns the same result.
  if (rf64_ >= 0 && !chiudiRf64()) failed_ = true;
  if (!file_) return !failed_;
  if (sf_close(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}
