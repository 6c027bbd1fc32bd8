/*
 * Converts float frames to 16-bit little-endian PCM behind a 44-byte RIFF header. The constructor
 * writes the header with a data size of zero to hold its place, write() appends samples and counts
 * frames, and close() seeks back and rewrites the header from that count. A failure in any of
 * these steps sets failed_, which stays set for close() to report.
 */
#include "platform/audio/wav_file_writer.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Stores the low byte first by shifting, so the file comes out the same whatever the host's byte
// order.
void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}
void header(uint8_t* h, int rate, int channels, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the
  // samples.
  put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, uint32_t(channels));
  put32(h + 24, uint32_t(rate));
  put32(h + 28, uint32_t(rate * channels * 2));
  put16(h + 32, uint32_t(channels * 2));
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
}
}  // namespace

WavFileWriter::WavFileWriter(const std::string& path, int rate, int channels)
    : file_(std::fopen(path.c_str(), "wb")), rate_(rate), channels_(channels) {
  if (!file_) {
    failed_ = true;
    return;
  }
  uint8_t h[44];
  header(h, rate_, channels_, 0);
  failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
}

WavFileWriter::~WavFileWriter() { (void)close(); }

void WavFileWriter::write(const float* interleaved, int frames) {
  if (!file_ || frames <= 0) return;
  int n = frames * channels_;
  std::vector<uint8_t> bytes(size_t(n) * 2);
  for (int i = 0; i < n; ++i) {
    float v = interleaved[i] * 32767.0f;
    // Clipped before the conversion because int16_t would wrap: 1.5 scales to 49150.5 and is
    // stored as 32767.
    v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
    put16(&bytes[size_t(i) * 2], uint16_t(int16_t(std::lrint(v))));
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  frames_ += frames;
}

bool WavFileWriter::close() {
  // Reached by the destructor after an explicit close(), or when the file never opened: the
  // earlier result is given again.
  if (!file_) return !failed_;
  uint8_t h[44];
  header(h, rate_, channels_, uint32_t(frames_ * channels_ * 2));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}
