#pragma once
// Writes interleaved float frames to a sound file through libsndfile, in the
// format its name's extension gives (any letter case): .wav as 16-bit PCM,
// .flac as 16-bit FLAC (the same samples), .ogg as Ogg Vorbis.
//
// A WAV is a plain RIFF file while its data fits in one (4 GiB less its
// header); when a write would pass that, the file is turned into RF64 in
// place (its data moved up for the ds64 chunk), and goes on as RF64.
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
  // The most data a plain WAV holds: its RIFF size (the data and 36 bytes
  // of header) must fit in 32 bits.
  static constexpr uint64_t kMaxWavData = 0xFFFFFFFFull - 36;

  // maxWavData: the WAV data past which the file turns RF64 (for tests).
  SoundFileWriter(const std::string& path, int rate, int channels, uint64_t maxWavData = kMaxWavData);
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // False when the file could not be created, or its name gives no format.
  bool ok() const { return file_ != nullptr || rf64_ >= 0; }
  // Values beyond full scale are clipped.
  void write(const float* interleaved, int frames);
  // Completes the file and closes it; false on any write error. Idempotent.
  [[nodiscard]] bool close();
  int64_t frames() const { return frames_; }

 private:
  // Closes the plain WAV, moves its data up and writes an RF64 header; the
  // file is then written through rf64_. False on an error.
  bool diventaRf64();
  bool chiudiRf64();

  sf_private_tag* file_ = nullptr;
  std::string path_;
  int rate_;
  uint64_t maxWavData_;
  int rf64_ = -1;  // the file's descriptor once RF64
  SoundFileFormat format_ = SoundFileFormat::kWav;
  int channels_;
  int64_t frames_ = 0;
  bool failed_ = false;
  std::vector<int16_t> pcm_;
  std::vector<float> clipped_;
};
