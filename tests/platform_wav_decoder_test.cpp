// The sample decoder: every kind of WAV image decodes to the frames it always
// gave (digests recorded from the SDL-only decoder), FLAC to the frames of
// the same samples as WAV, Ogg close to them; other formats and damaged
// images fail.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/arresto.h"
#include "platform/audio/wav_decoder.h"
#include "support/test_files.h"

namespace {

// Appends the lowest bytes of v, least significant first, as RIFF stores its numbers: put(b,
// 0x0102, 2) adds 02 then 01. The count must stay within 4, the width of v.
void put(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Copies exactly four characters and no terminator, so t must hold at least four.
void tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// Deterministic noise, so that every code of a format is met.
struct Noise {
  // The state doubles as the last output. It must start nonzero: shifts and xors of zero give zero
  // for ever.
  uint32_t s;
  // A xorshift step. The recorded digests depend on this exact sequence, so a change to a shift or
  // to a caller's seed invalidates them.
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

// A RIFF WAVE image: a "fmt " chunk of the given body (format tag first),
// the chunks in between, then the data.
Bytes riff(const Bytes& fmt, const Bytes& data, const Bytes& before = {}) {
  Bytes b;
  tag(b, "RIFF");
  // The RIFF size counts what follows it: "WAVE", then each chunk with its 8-byte header. A
  // 16-byte fmt body and 12000 bytes of data give 4 + 8 + 16 + 8 + 12000 = 12036.
  put(b, uint32_t(4 + 8 + fmt.size() + before.size() + 8 + data.size()), 4);
  tag(b, "WAVE");
  tag(b, "fmt ");
  put(b, uint32_t(fmt.size()), 4);
  b.insert(b.end(), fmt.begin(), fmt.end());
  b.insert(b.end(), before.begin(), before.end());
  tag(b, "data");
  put(b, uint32_t(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The common part takes 16 bytes. blockAlign is the size of a frame for plain samples and of a
// whole compressed block for ADPCM.
Bytes fmtBody(int format, int channels, int rate, int blockAlign, int bits, const Bytes& extra = {}) {
  Bytes f;
  put(f, uint32_t(format), 2);
  put(f, uint32_t(channels), 2);
  put(f, uint32_t(rate), 4);
  put(f, uint32_t(rate * blockAlign), 4);
  put(f, uint32_t(blockAlign), 2);
  put(f, uint32_t(bits), 2);
  // Integer PCM (1) and float (3) end at the 16 bytes. The other formats carry a length and their
  // extra bytes, and the length is written even when it is 0, as for G.711.
  if (format != 1 && format != 3) {
    put(f, uint32_t(extra.size()), 2);
    f.insert(f.end(), extra.begin(), extra.end());
  }
  return f;
}

// The same n and seed give the same bytes at each call, which lets the digests be constants.
Bytes noiseBytes(size_t n, uint32_t seed) {
  Noise r{seed};
  Bytes d;
  for (size_t i = 0; i < n; ++i) d.push_back(uint8_t(r.next() >> 11));
  return d;
}

// PCM of bits (8 to 32) with codes over the whole range.
Bytes pcm(int rate, int channels, int bits, int frames) {
  // The frame size is channels * bits / 8, so 24-bit stereo takes 6 bytes. The seed varies with
  // the depth, so that each depth gets its own noise.
  return riff(fmtBody(1, channels, rate, channels * bits / 8, bits),
              noiseBytes(size_t(frames) * channels * bits / 8, 7u + uint32_t(bits)));
}

// Floats beyond full scale, and infinities and NaNs among them.
Bytes floats(int rate, int channels, int frames) {
  Noise r{99};
  Bytes d;
  for (int i = 0; i < frames * channels; ++i) {
    // Dividing by 1.5e9 instead of 2^31 spreads the values to about ±1.43, past full scale.
    float v = float(int32_t(r.next())) / 1.5e9f;
    if (i % 97 == 5) v = std::numeric_limits<float>::infinity();
    if (i % 101 == 7) v = std::numeric_limits<float>::quiet_NaN();
    // The special values are tested in order and a later match replaces an earlier one. Here odd
    // positions get the negative value (i = 3) and even ones the positive (i = 92).
    if (i % 89 == 3) v = (i & 1 ? -3e38f : 1e20f);
    uint32_t u;
    // Copies the bit pattern, so that infinities and NaNs reach the image unconverted.
    std::memcpy(&u, &v, 4);
    put(d, u, 4);
  }
  return riff(fmtBody(3, channels, rate, 4 * channels, 32), d);
}

// WAVE_FORMAT_EXTENSIBLE of PCM.
Bytes extensible(int rate, int channels, int bits, int frames) {
  // The extension comes to 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for the
  // GUID that names the sample format.
  Bytes extra;
  put(extra, uint32_t(bits), 2);
  put(extra, channels == 2 ? 3u : 4u, 4);  // channel mask
  const uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  extra.insert(extra.end(), pcmGuid, pcmGuid + 16);
  return riff(fmtBody(0xFFFE, channels, rate, channels * bits / 8, bits, extra),
              noiseBytes(size_t(frames) * channels * bits / 8, 5));
}

// Both laws store one byte per sample, so the block size equals the channel count; format selects
// the law.
Bytes g711(int format, int rate, int channels, int frames) {
  return riff(fmtBody(format, channels, rate, channels, 8), noiseBytes(size_t(frames) * channels, 11));
}

// IMA ADPCM: blocks of blockAlign bytes, each a header per channel (first
// sample, step index) and then noise as codes; the last block may be cut.
Bytes ima(int rate, int channels, int blocks, int lastBytes) {
  const int blockAlign = 256 * channels;
  // Each channel's 4-byte header holds one sample and every later byte two 4-bit codes. Mono gives
  // 252 * 2 + 1 = 505 frames a block, and stereo the same, so five mono blocks make the 2525
  // frames expected below.
  const int perBlock = (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
  Bytes extra;
  put(extra, uint32_t(perBlock), 2);
  Noise r{3};
  Bytes d;
  // Runs once more than blocks: the extra pass makes the cut block of lastBytes, or leaves the
  // loop when that is 0.
  for (int b = 0; b <= blocks; ++b) {
    int size = b < blocks ? blockAlign : lastBytes;
    if (size == 0) break;
    Bytes block;
    for (int c = 0; c < channels; ++c) {
      put(block, r.next() & 0xFFFF, 2);
      // The step table has 89 entries, so the remainder keeps the index within 0 to 88.
      put(block, r.next() % 89, 1);
      put(block, 0, 1);
    }
    while (int(block.size()) < size) put(block, r.next() >> 7, 1);
    // Trims a block whose header alone is longer than the size asked for.
    block.resize(size_t(size));
    d.insert(d.end(), block.begin(), block.end());
  }
  return riff(fmtBody(0x11, channels, rate, blockAlign, 4, extra), d);
}

// MS ADPCM with the seven standard coefficient pairs.
Bytes msAdpcm(int rate, int channels, int blocks, int lastBytes) {
  const int blockAlign = 256 * channels;
  // The 7-byte header of each channel holds two samples, and the rest are 4-bit codes: mono gives
  // 249 * 2 + 2 = 500 frames a block. Five blocks make 2500 frames.
  const int perBlock = (blockAlign - 7 * channels) * 8 / (4 * channels) + 2;
  const int16_t coef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  Bytes extra;
  put(extra, uint32_t(perBlock), 2);
  put(extra, 7, 2);
  for (const auto& c : coef) {
    put(extra, uint16_t(c[0]), 2);
    put(extra, uint16_t(c[1]), 2);
  }
  Noise r{17};
  Bytes d;
  for (int b = 0; b <= blocks; ++b) {
    int size = b < blocks ? blockAlign : lastBytes;
    if (size == 0) break;
    Bytes block;
    // Each header field is written for all channels before the next field starts, unlike IMA,
    // where a channel's whole header stays together. The remainder by 7 keeps the predictor within
    // the coefficient table.
    for (int c = 0; c < channels; ++c) put(block, r.next() % 7, 1);
    for (int c = 0; c < channels; ++c) put(block, 16 + r.next() % 2000, 2);  // delta
    for (int c = 0; c < channels; ++c) put(block, r.next() & 0xFFFF, 2);     // sample 1
    for (int c = 0; c < channels; ++c) put(block, r.next() & 0xFFFF, 2);     // sample 2
    while (int(block.size()) < size) put(block, r.next() >> 9, 1);
    block.resize(size_t(size));
    d.insert(d.end(), block.begin(), block.end());
  }
  return riff(fmtBody(2, channels, rate, blockAlign, 4, extra), d);
}

// Hashes the exact bits of each float, low byte first, by xor and a multiplication that wraps at
// 64 bits. The slightest rounding difference or a change of order alters the result. An empty list
// returns the starting value, which is the digest of the "no frames" row.
uint64_t digest(const std::vector<float>& frames) {
  uint64_t h = 1469598103934665603ull;
  for (float v : frames) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) {
      h ^= uint8_t(u >> (8 * i));
      h *= 1099511628211ull;
    }
  }
  return h;
}

// Drops "RIFF" and its size, so the image starts at "WAVE". It needs at least 8 bytes.
Bytes withoutRiffHeader(Bytes b) { return Bytes(b.begin() + 8, b.end()); }

// Overwrites bytes 4 to 7 of its own copy; the caller's image and the chunk sizes stay as they
// were.
Bytes withRiffSize(Bytes b, uint32_t size) {
  for (int i = 0; i < 4; ++i) b[size_t(4 + i)] = uint8_t(size >> (8 * i));
  return b;
}

TEST(WavDecoder, EveryKindOfWavDecodesToTheFramesItAlwaysGave) {
  Bytes list;  // a chunk before the data, of odd length and padded
  tag(list, "LIST");
  // The declared length is 5 though six bytes follow: the last is the pad to an even offset, which
  // the decoder must skip to find the data chunk.
  put(list, 5, 4);
  list.insert(list.end(), {'I', 'N', 'F', 'O', 'x', 0});
  // Shared by several rows. Those that only alter its RIFF header expect the same digest as the
  // plain image.
  Bytes s16 = pcm(44100, 2, 16, 3000);
  struct Row {
    const char* name;
    Bytes image;
    int rate;
    // Frames at the output rate, rounded to the nearest: 3000 frames from 8000 to 44100 Hz are
    // 16537.5, so 16538 are expected.
    int64_t frames;
    uint64_t digest;
  } rows[] = {
      {"8-bit mono", pcm(44100, 1, 8, 3000), 44100, 3000, 0x214a9b7c4fc1dd17ull},
      {"16-bit stereo", s16, 44100, 3000, 0x9ca72641b50af63eull},
      {"24-bit mono", pcm(44100, 1, 24, 3000), 44100, 3000, 0xe376b756120abf23ull},
      {"32-bit stereo", pcm(44100, 2, 32, 3000), 44100, 3000, 0xadeb8372f4f88b9full},
      {"float stereo, beyond full scale, infinite and NaN", floats(44100, 2, 3000), 44100, 3000, 0xe50bfa5cbf9b40eeull},
      {"A-law mono", g711(6, 44100, 1, 3000), 44100, 3000, 0xd14e6c4f78c770c3ull},
      {"mu-law stereo", g711(7, 44100, 2, 3000), 44100, 3000, 0xc91d976a4f0b6c56ull},
      {"IMA ADPCM mono", ima(44100, 1, 5, 0), 44100, 2525, 0x812ec6e18eb0a1c7ull},
      {"IMA ADPCM stereo", ima(44100, 2, 4, 0), 44100, 2020, 0x6e5970fe3a544daeull},
      {"MS ADPCM mono", msAdpcm(44100, 1, 5, 0), 44100, 2500, 0xb7fc43833b5ba273ull},
      {"MS ADPCM stereo", msAdpcm(44100, 2, 4, 0), 44100, 2000, 0x78beda51e94880d8ull},
      {"extensible 24-bit stereo", extensible(44100, 2, 24, 3000), 44100, 3000, 0x26bddc45bd06c8d0ull},
      {"16-bit quadraphonic", pcm(44100, 4, 16, 3000), 44100, 3000, 0x0ebe6d6a5c340191ull},
      {"16-bit 5.1", pcm(44100, 6, 16, 3000), 44100, 3000, 0xa72713b12250004dull},
      {"16-bit mono 22050 to 44100", pcm(22050, 1, 16, 3000), 44100, 6000, 0x167c0853e3f9fd6full},
      {"mu-law mono 8000 to 44100", g711(7, 8000, 1, 3000), 44100, 16538, 0xc5155059c179d4dbull},
      {"16-bit stereo 44100 to 48000", s16, 48000, 3265, 0xead3c84d71f85dbbull},
      {"8-bit stereo 48000 to 44100", pcm(48000, 2, 8, 3000), 44100, 2756, 0x8ea648af87ffbf69ull},
      {"a chunk before the data", riff(fmtBody(1, 1, 44100, 2, 16), noiseBytes(6000, 1), list), 44100, 3000,
       0x133c5cd86ae8f5d7ull},
      {"a RIFF size beyond the image", withRiffSize(s16, 0x7FFFFFF0), 44100, 3000, 0x9ca72641b50af63eull},
      {"no RIFF header", withoutRiffHeader(s16), 44100, 3000, 0x9ca72641b50af63eull},
      {"no frames", pcm(44100, 2, 16, 0), 44100, 0, 0x14650fb0739d0383ull},
  };
  for (const Row& row : rows) {
    std::unique_ptr<DecodedSample> s = decodeWav(row.image.data(), uint32_t(row.image.size()), row.rate);
    // Ends the test on a failed decode, since the next checks dereference the result.
    ASSERT_TRUE(s) << row.name;
    EXPECT_EQ(s->frameCount(), row.frames) << row.name;
    EXPECT_EQ(digest(s->frames), row.digest) << row.name;
  }
}

// A sound file of format made by libsndfile from interleaved int samples
// (full scale 2^31) and read back as an image.
Bytes soundFile(int format, int rate, int channels, const std::vector<int>& samples) {
  static int serial = 0;
  // A new number for each call keeps one made file from overwriting another.
  std::string path = tempDir() + "/made" + std::to_string(++serial);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  sf_count_t frames = sf_count_t(samples.size()) / channels;
  bool ok = sf_writef_int(f, samples.data(), frames) == frames;
  // The close comes first in the condition so that it also happens after a short write, and its
  // own failure counts, as an encoder may still have data to write out.
  if (sf_close(f) != 0 || !ok) return {};
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Restarts from the same seed, so equal arguments give equal samples.
std::vector<int> noiseInts(size_t n, int bits) {
  Noise r{41};
  std::vector<int> v;
  for (size_t i = 0; i < n; ++i) v.push_back(int(r.next() >> (32 - bits)) * (1 << (32 - bits)));
  return v;
}

// sine at hz and amplitude, as ints of full scale 2^31.
std::vector<int> sine(int rate, int channels, int frames, double hz, double amplitude) {
  std::vector<int> v;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v.push_back(int(amplitude * 2147483647.0 * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

// from and to count single floats, not frames. The sum stops at the end of x but is divided by the
// whole range, so a result that is too short shows as too low a level.
double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < x.size(); ++i) sum += double(x[i]) * x[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

std::unique_ptr<DecodedSample> decode(const Bytes& image, int rate = 44100) {
  // An exact-size block, so that a read past its end is caught by ASan.
  std::unique_ptr<uint8_t[]> block(new uint8_t[image.size()]);
  // The copy is freed on return, so the decoded sample has to own its frames.
  std::memcpy(block.get(), image.data(), image.size());
  return decodeWav(block.get(), uint32_t(image.size()), rate);
}

TEST(SampleDecoder, FlacDecodesToTheFramesOfTheSameSamplesAsWav) {
  struct Row {
    const char* name;
    int subtype, rate, channels, bits;
  } rows[] = {
      {"16-bit stereo 44100", SF_FORMAT_PCM_16, 44100, 2, 16},
      {"24-bit mono 48000", SF_FORMAT_PCM_24, 48000, 1, 24},
      {"8-bit mono 22050", SF_FORMAT_PCM_S8, 22050, 1, 8},
  };
  for (const Row& row : rows) {
    std::vector<int> samples = noiseInts(size_t(5000 * row.channels), row.bits);
    // WAV keeps 8-bit samples unsigned and FLAC keeps them signed, so the subtype differs though
    // the sample values are the same.
    int wavSubtype = row.subtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : row.subtype;
    std::unique_ptr<DecodedSample> wav = decode(soundFile(SF_FORMAT_WAV | wavSubtype, row.rate, row.channels, samples));
    std::unique_ptr<DecodedSample> flac =
        decode(soundFile(SF_FORMAT_FLAC | row.subtype, row.rate, row.channels, samples));
    ASSERT_TRUE(wav && flac) << row.name;
    // Adding half the divisor rounds to the nearest: 5000 frames at 48000 Hz are 4593.75 at 44100
    // Hz, so 4594 are expected.
    EXPECT_EQ(flac->frameCount(), (int64_t(5000) * 44100 + row.rate / 2) / row.rate) << row.name;
    // Compared exactly: both formats are lossless, so the frames must match float for float, after
    // resampling too.
    EXPECT_EQ(flac->frames, wav->frames) << row.name;
  }
}

TEST(SampleDecoder, OggDecodesCloseInLevelAndLength) {
  for (int rate : {44100, 48000}) {
    for (int channels : {1, 2}) {
      // One second of sound, hence about 44100 frames at either source rate. A sine of amplitude
      // 0.5 has an RMS of about 0.354. The range measured assumes two floats per frame for mono
      // too, and leaves out some 1000 frames at each end.
      Bytes image = soundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, rate, channels, sine(rate, channels, rate, 440, 0.5));
      std::unique_ptr<DecodedSample> s = decode(image);
      ASSERT_TRUE(s) << rate << " " << channels;
      EXPECT_NEAR(double(s->frameCount()), 44100.0, 2.0) << rate << " " << channels;
      // Both channels, between the edges.
      EXPECT_NEAR(rms(s->frames, 2000, 86000), 0.5 / std::sqrt(2.0), 0.01) << rate << " " << channels;
    }
  }
}

// A stop request (a signal during a song's load) ends the decoding: every
// kind of image, read by libsndfile or SDL, resampled or not, gives nothing.
// Without it the same images decode.
TEST(SampleDecoder, AStopRequestEndsTheDecoding) {
  std::vector<int> samples = sine(48000, 2, 48000, 440, 0.5);
  // The first image has to be resampled to 44100 Hz; the other two are at that rate already.
  const Bytes images[] = {soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, samples),
                          soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples),
                          soundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, samples)};
  for (const Bytes& image : images) {
    // The request isn't an argument of decodeWav but state shared with it, so it must be raised
    // before the call.
    richiediArresto(SIGTERM);
    std::unique_ptr<DecodedSample> stopped = decodeWav(image.data(), uint32_t(image.size()), 44100);
    // Cleared before anything is checked, or the second decode and later tests would be stopped as
    // well.
    azzeraArresto();
    EXPECT_EQ(stopped, nullptr);
    std::unique_ptr<DecodedSample> whole = decodeWav(image.data(), uint32_t(image.size()), 44100);
    ASSERT_NE(whole, nullptr);
    // One second at 48000 Hz becomes about 44100 frames, and the images at 44100 Hz keep their
    // 48000, so one limit serves all three.
    EXPECT_GT(whole->frameCount(), 40000);
  }
}

TEST(SampleDecoder, OtherFormatsAndDamagedImagesDecodeToNothing) {
  std::vector<int> samples = sine(44100, 1, 4410, 440, 0.5);
  Bytes flac = soundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, samples);
  // Must come out at 2000 bytes or more, as the rows below slice it at fixed offsets up to there.
  Bytes ogg = soundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, samples);
  Bytes flacHeaderOnly(flac.begin(), flac.begin() + 4);
  Bytes garbledFlac = flac;
  // Starts at byte 8 to spare the magic and the first block header, so the image is still
  // recognised as FLAC and fails on the contents of its stream header. The xor changes every byte
  // it touches.
  for (size_t i = 8; i < 60 && i < garbledFlac.size(); ++i) garbledFlac[i] = uint8_t(garbledFlac[i] ^ 0xA5);
  struct Row {
    const char* name;
    Bytes image;
  } rows[] = {
      {"AIFF", soundFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1, samples)},
      {"Sun AU", soundFile(SF_FORMAT_AU | SF_FORMAT_PCM_16, 44100, 1, samples)},
      {"MPEG layer III", soundFile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, samples)},
      {"FLAC magic only", flacHeaderOnly},
      {"FLAC with a garbled stream header", garbledFlac},
      {"Ogg magic only", Bytes(ogg.begin(), ogg.begin() + 4)},
      // Under LeakSanitizer: what libsndfile takes for these is not lost.
      {"Ogg cut in its first header", Bytes(ogg.begin(), ogg.begin() + 40)},
      {"Ogg cut in its last header", Bytes(ogg.begin(), ogg.begin() + 2000)},
      {"FLAC at 500 Hz", soundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 500, 1, samples)},
      {"mu-law of 256 channels", g711(7, 8000, 256, 4)},
      {"16-bit of 9 channels", pcm(44100, 9, 16, 100)},
  };
  for (const Row& row : rows) {
    // A file that libsndfile failed to make would be empty and decode to nothing, passing the next
    // check for the wrong reason.
    ASSERT_FALSE(row.image.empty()) << row.name;
    EXPECT_FALSE(decode(row.image)) << row.name;
  }
  // A file cut short decodes no more than it holds, if at all.
  for (const Bytes* whole : {&flac, &ogg}) {
    Bytes cut(whole->begin(), whole->begin() + std::ptrdiff_t(whole->size() / 2));
    std::unique_ptr<DecodedSample> s = decode(cut);
    // Both outcomes are accepted: no sample, or one with fewer than the 4410 frames of the whole
    // file.
    if (s) {
      EXPECT_LT(s->frameCount(), 4410);
    }
  }
}

TEST(SampleDecoder, TheDecodedSizeIsKnownFromTheHeaderBeforeDecoding) {
  std::vector<int> samples = sine(1000, 1, 2000, 100, 0.5);
  struct Row {
    const char* name;
    Bytes image;
  } rows[] = {
      {"16-bit stereo 44100", pcm(44100, 2, 16, 3000)},
      // Two seconds at 1000 Hz grow 44-fold once resampled.
      {"8-bit mono 1000", soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1000, 1, samples)},
      {"FLAC 22050", soundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, sine(22050, 1, 5000, 440, 0.5))},
      {"Ogg 48000", soundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, sine(48000, 2, 9600, 440, 0.5))},
  };
  for (const Row& row : rows) {
    std::unique_ptr<DecodedSample> s = decode(row.image);
    ASSERT_TRUE(s) << row.name;
    // The size of the floats alone: 3000 stereo frames take 3000 * 2 * 4 = 24000 bytes.
    const double decoded = double(s->frames.size() * sizeof(float));
    const double told = double(decodedBytes(row.image.data(), uint32_t(row.image.size()), 44100));
    // Never less than the result, which is most of what is taken.
    EXPECT_GE(told, decoded) << row.name;
    // The upper bound leaves room for working buffers while keeping the estimate useful: for those
    // 24000 bytes it may say at most 84000.
    EXPECT_LE(told, 3.5 * decoded) << row.name;
  }
  // For an unsupported format, an Ogg cut in its headers or an image of three bytes the size is
  // told as 0.
  Bytes ogg = soundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, samples);
  for (const Bytes& image : {soundFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1, samples),
                             Bytes(ogg.begin(), ogg.begin() + 40), Bytes{'R', 'I', 'F'}})
    EXPECT_EQ(decodedBytes(image.data(), uint32_t(image.size()), 44100), 0u);
}

}  // namespace
