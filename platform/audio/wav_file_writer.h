#pragma once
// Writes interleaved stereo float frames as a 16-bit PCM WAV file. The sizes
// in the header are filled in by close().
#include <cstdint>
#include <cstdio>
#include <string>

class WavFileWriter {
 public:
  WavFileWriter(const std::string& path, int rate, int channels);
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // False when the file could not be created.
  bool ok() const { return file_ != nullptr; }
  // Values beyond full scale are clipped.
  void write(const float* interleaved, int frames);
  // Completes the header and closes; false on any write error. Idempotent.
  [[nodiscard]] bool close();
  int64_t frames() const { return frames_; }

 private:
  std::FILE* file_;
  int rate_;
  int channels_;
  int64_t frames_ = 0;
  bool failed_ = false;
};
