#pragma once
// Writes interleaved float frames to a sound file through libsndfile, in the
// format its name's extension gives (any letter case): .wav as 16-bit PCM,
// .flac as 16-bit FLAC (the same samples), .ogg as Ogg Vorbis.
#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;  // libsndfile's SNDFILE

enum class SoundFileFormat { kWav, kFlac, kOgg };

// The extensions, for messages.
inline constexpr const char* kSoundFileExtensions = ".wav, .flac or .ogg";

// False when path ends in none of the extensions.
[[nodiscard]] bool soundFileFormatOf(const std::string& path, SoundFileFormat& format);

class SoundFileWriter {
 public:
  SoundFileWriter(const std::string& path, int rate, int channels);
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // False when the file could not be created, or its name gives no format.
  bool ok() const { return file_ != nullptr; }
  // Values beyond full scale are clipped.
  void write(const float* interleaved, int frames);
  // Completes the file and closes it; false on any write error. Idempotent.
  [[nodiscard]] bool close();
  int64_t frames() const { return frames_; }

 private:
  sf_private_tag* file_ = nullptr;
  SoundFileFormat format_ = SoundFileFormat::kWav;
  int channels_;
  int64_t frames_ = 0;
  bool failed_ = false;
  std::vector<int16_t> pcm_;
  std::vector<float> clipped_;
};
