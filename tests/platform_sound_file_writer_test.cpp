// The sound file writer: the format each extension names, the files read
// back through libsndfile, and the failures.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/sound_file_writer.h"
#include "support/sound_file.h"
#include "support/test_files.h"

namespace {

using Read = SoundFile;
Read readBack(const std::string& path) { return readSoundFile(path); }

// Root mean square, summed in double so that tens of thousands of squares lose no precision; an
// empty input gives 0.
double rms(const std::vector<float>& x) {
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

// One second of stereo: a 440 Hz sine at half scale on the left, its
// inverse at a quarter on the right; then 100 ms at 1.5 times full scale.
std::vector<float> signal() {
  // Samples are interleaved left, right. Both parts together are 48510 frames, or 97020 values.
  std::vector<float> s;
  for (int i = 0; i < 44100; ++i) {
    float v = float(std::sin(2 * M_PI * 440 * i / 44100.0));
    s.push_back(0.5f * v);
    s.push_back(-0.25f * v);
  }
  // These values lie outside the float range of -1 to 1 on purpose, to make the writer clip in
  // both directions.
  for (int i = 0; i < 4410; ++i) {
    s.push_back(1.5f);
    s.push_back(-1.5f);
  }
  return s;
}

// Writes the interleaved stereo signal to a file in the temp directory and returns its path. A
// small maxWavData lets a short signal pass the limit of a plain WAV.
std::string write(const std::string& name, const std::vector<float>& s,
                  uint64_t maxWavData = SoundFileWriter::kMaxWavData) {
  std::string path = tempDir() + "/" + name;
  SoundFileWriter w(path, 44100, 2, maxWavData);
  EXPECT_TRUE(w.ok()) << name;
  // Blocks of uneven sizes, as the file sink writes at the end.
  size_t at = 0, frames = s.size() / 2;
  // The sizes run 1, 4, 13, 40, 121, 364, 72, 217, 652 and so on. The remainder keeps them between
  // 1 and 1021, so the loop always moves forward.
  for (int block = 1; at < frames; block = block * 3 % 1021 + 1) {
    int n = int(std::min(frames - at, size_t(block)));
    // The writer counts in frames, while the vector holds two values for each, hence the factor 2
    // in the offset.
    w.write(s.data() + 2 * at, n);
    at += size_t(n);
  }
  EXPECT_EQ(w.frames(), int64_t(frames)) << name;
  EXPECT_TRUE(w.close()) << name;
  return path;
}

// Only the end of the last path component counts: dir.mp3/x.OGG is Ogg and x.wav.txt is unknown. A
// name that is nothing but an extension, such as .wav, is unknown as well.
TEST(SoundFileFormat, TheExtensionNamesTheFormatInAnyLetterCase) {
  struct Row {
    const char* path;
    bool known;
    SoundFileFormat format;
  } rows[] = {
      {"out.wav", true, SoundFileFormat::kWav},     {"/a/b/OUT.WAV", true, SoundFileFormat::kWav},
      {"x.Flac", true, SoundFileFormat::kFlac},     {"x.flac", true, SoundFileFormat::kFlac},
      {"dir.mp3/x.OGG", true, SoundFileFormat::kOgg}, {"x.mp3", false, {}},
      {"x.wav.txt", false, {}},                      {"wav", false, {}},
      {"x.ogg/", false, {}},                         {"xwav", false, {}},
      {".wav", false, {}},                           {"", false, {}},
  };
  for (const Row& row : rows) {
    SoundFileFormat f = SoundFileFormat::kWav;
    EXPECT_EQ(soundFileFormatOf(row.path, f), row.known) << row.path;
    // The format is compared only for known extensions; what an unknown one leaves in f is not
    // part of the check.
    if (row.known) {
      EXPECT_EQ(f, row.format) << row.path;
    }
  }
}

TEST(SoundFileWriter, WavIsCanonical16BitPcmWithClippedSamples) {
  std::vector<float> s = signal();
  std::string path = write("canonical.wav", s);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 44 header bytes and 97020 samples of two bytes make 194084. The ASSERT also protects the fixed
  // offsets read below.
  ASSERT_EQ(b.size(), 44 + s.size() * 2);
  auto u16 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
  // WAV fields are little-endian, so the lower half comes first; assembling them from bytes works
  // on any host.
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The 44-byte header of a plain PCM WAV, no other chunk.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out its own 8-byte chunk header.
  EXPECT_EQ(u32(4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1u);
  EXPECT_EQ(u16(22), 2u);
  EXPECT_EQ(u32(24), 44100u);
  // Bytes per second: 44100 frames of two 16-bit samples, 4 bytes each frame.
  EXPECT_EQ(u32(28), 44100u * 4);
  EXPECT_EQ(u16(32), 4u);
  EXPECT_EQ(u16(34), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(u32(40), s.size() * 2);
  // Full scale is 32767; beyond it the samples are clipped.
  Read r = readBack(path);
  ASSERT_EQ(r.pcm.size(), s.size());
  int16_t peak = 0;
  // Steps over even indices, the left channel, and stops before the loud part, which would hide
  // the sine's peak.
  for (size_t i = 0; i < 2 * 44100; i += 2) peak = std::max(peak, r.pcm[i]);
  // Half of 32767 is 16383.5, so the peak may fall on either side of it.
  EXPECT_NEAR(peak, 16383, 1);
  EXPECT_EQ(r.pcm[2 * 44100 + 10], 32767);
  // Index 2 * 44100 + 11 is the right side of the sixth loud frame. Negative clipping reaches
  // -32768, one step further than the positive side.
  EXPECT_EQ(r.pcm[2 * 44100 + 11], -32768);
}

// FLAC must match the WAV sample for sample. Vorbis is lossy, so for Ogg only the frame count and
// the loudness of each channel are compared.
TEST(SoundFileWriter, FlacHoldsTheWavSamplesAndOggTheirSoundAndLength) {
  std::vector<float> s = signal();
  Read wav = readBack(write("same.wav", s));
  Read flac = readBack(write("same.flac", s));
  Read ogg = readBack(write("same.ogg", s));
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(flac.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  EXPECT_EQ(ogg.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  for (const Read* r : {&wav, &flac, &ogg}) {
    EXPECT_EQ(r->rate, 44100);
    EXPECT_EQ(r->channels, 2);
  }
  ASSERT_EQ(wav.frames(), s.size() / 2);
  EXPECT_EQ(flac.pcm, wav.pcm) << "FLAC is lossless";
  EXPECT_EQ(ogg.frames(), wav.frames());
  // The sine's second, channel by channel.
  for (int c = 0; c < 2; ++c) {
    std::vector<float> w, o;
    // Stays clear of the start of the signal and of the loud part at frame 44100, where the
    // codec's errors would be largest.
    for (size_t i = 1000; i < 43000; ++i) {
      w.push_back(wav.floats[2 * i + size_t(c)]);
      o.push_back(ogg.floats[2 * i + size_t(c)]);
    }
    EXPECT_NEAR(rms(o) / rms(w), 1.0, 0.05) << "channel " << c;
  }
}

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The limit on a plain WAV's data, made small: a file whose data fits stays
// the same plain WAV; one that passes it, early or by its last block, turns
// RF64 with every sample kept and its sizes in the ds64 chunk.
TEST(SoundFileWriter, AWavThatPassesItsLimitTurnsRf64WithEverySample) {
  std::vector<float> s = signal();
  const uint64_t data = s.size() * 2;
  // The file written with the default limit is the reference for both outcomes: its bytes for the
  // plain rows, its samples for the RF64 ones.
  std::vector<uint8_t> plain = bytesOf(write("plain.wav", s));
  Read expected = readBack(tempDir() + "/plain.wav");
  struct Row {
    const char* name;
    uint64_t limit;
    bool rf64;
  } rows[] = {
      {"exactly-at-the-limit.wav", data, false},
      {"one-frame-past.wav", data - 4, true},
      {"early.wav", 4000, true},
  };
  for (const Row& row : rows) {
    // With a limit of 4000 bytes, or 1000 frames, the limit falls within the ninth block, which
    // runs from frame 832 to 1484; most of the signal follows the change. A limit of data - 4 is
    // passed only by the last frame.
    std::string path = write(row.name, s, row.limit);
    std::vector<uint8_t> b = bytesOf(path);
    if (!row.rf64) {
      EXPECT_EQ(b, plain) << row.name;
      continue;
    }
    // The ds64 chunk adds 36 bytes, 8 of header and 28 of content, to the 44 of the plain file.
    ASSERT_EQ(b.size(), 80 + data) << row.name;
    auto u64 = [&](size_t at) {
      uint64_t v = 0;
      // Reads a little-endian value by starting from its highest byte and shifting the lower ones
      // in.
      for (int i = 7; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
      return v;
    };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RF64") << row.name;
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEds64") << row.name;
    EXPECT_EQ(u64(20), b.size() - 8) << row.name << ": RIFF size";
    EXPECT_EQ(u64(28), data) << row.name << ": data size";
    EXPECT_EQ(u64(36), s.size() / 2) << row.name << ": frames";
    // The 24 bytes of the format chunk are unchanged, only moved by the ds64 chunk from offset 12
    // to 48.
    EXPECT_TRUE(std::equal(plain.begin() + 12, plain.begin() + 36, b.begin() + 48)) << row.name << ": fmt chunk";
    Read r = readBack(path);
    EXPECT_EQ(r.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16) << row.name;
    EXPECT_EQ(r.rate, 44100) << row.name;
    EXPECT_EQ(r.pcm, expected.pcm) << row.name;
  }
}

TEST(SoundFileWriter, AFileThatCannotBeMadeIsNotOk) {
  // Two unsupported extensions and one good extension in a directory that does not exist.
  for (const std::string& path : {tempDir() + "/x.mp3", tempDir() + "/no/such/dir/x.wav", tempDir() + "/x.wave"}) {
    SoundFileWriter w(path, 44100, 2);
    EXPECT_FALSE(w.ok()) << path;
    float frame[2] = {0.5f, 0.5f};
    // Writing to a writer that failed to open must be harmless, and close must still report the
    // failure.
    w.write(frame, 1);
    EXPECT_FALSE(w.close()) << path;
    // The unsupported names lie in a directory that does exist, so this also checks that no empty
    // file is left behind.
    EXPECT_FALSE(std::ifstream(path).good()) << path;
  }
}

}  // namespace
