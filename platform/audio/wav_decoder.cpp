#include "platform/audio/wav_decoder.h"

#include <SDL.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/arresto.h"

namespace {
// The rates a sound card has, widely. Outside them the header is damaged: a
// rate of a few hertz would make a short image minutes long when resampled.
constexpr int kRateMin = 1000;
constexpr int kRateMax = 768000;
constexpr float kFloatLimit = 16.0f;
// The most channels SDL mixes to stereo; more would reach it as a byte.
constexpr int kChannelsMax = 8;

// Runs data through one SDL converter; false on failure. padFrames of
// silence (stereo float input only) follow the data, because the resampler
// keeps the last part of its input back even when flushed.
bool convert(SDL_AudioFormat format, int channels, int rate, int toRate, const void* data, int bytes,
             int padFrames, std::vector<float>& out) {
  SDL_AudioStream* stream = SDL_NewAudioStream(format, Uint8(channels), rate, AUDIO_F32SYS, 2, toRate);
  if (!stream) return false;
  // Put a step at a time, each followed by a look at the stop request.
  constexpr int kPasso = 1 << 22;
  bool ok = true;
  for (int messi = 0; ok && messi < bytes; messi += kPasso) {
    ok = !arrestoRichiesto() &&
         SDL_AudioStreamPut(stream, static_cast<const uint8_t*>(data) + messi, std::min(kPasso, bytes - messi)) == 0;
  }
  if (ok && padFrames > 0) {
    std::vector<float> silence(size_t(2) * padFrames, 0.0f);
    ok = SDL_AudioStreamPut(stream, silence.data(), int(silence.size() * sizeof(float))) == 0;
  }
  ok = ok && SDL_AudioStreamFlush(stream) == 0;
  while (ok) {
    int available = SDL_AudioStreamAvailable(stream);
    if (available <= 0) break;
    size_t have = out.size();
    out.resize(have + size_t(available) / sizeof(float));
    int got = SDL_AudioStreamGet(stream, out.data() + have, available);
    out.resize(have + (got > 0 ? size_t(got) / sizeof(float) : 0));
    if (got <= 0) ok = got == 0;
  }
  SDL_FreeAudioStream(stream);
  out.resize(out.size() / 2 * 2);
  return ok;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// True when a "fmt " or "data" chunk of an image, up to the first data
// chunk, says it is longer than the bytes that follow its header. SDL takes
// memory for a chunk's stated length before it reads it, so a few damaged
// bytes could ask for gigabytes.
bool chunkBeyondImage(const uint8_t* image, uint32_t size) {
  // SDL also takes an image that lacks its RIFF header and begins "WAVE".
  uint64_t at;
  if (size >= 12 && std::memcmp(image, "RIFF", 4) == 0)
    at = 12;
  else if (size >= 4 && std::memcmp(image, "WAVE", 4) == 0)
    at = 4;
  else
    return false;
  for (; at + 8 <= size;) {
    const uint8_t* chunk = image + at;
    uint32_t length = le32(chunk + 4);
    // Any chunk up to the data claiming more than the image holds: the
    // image is damaged (and libsndfile can spin on such a chunk).
    if (length > size - (at + 8)) return true;
    if (std::memcmp(chunk, "data", 4) == 0) return false;
    at += 8 + uint64_t(length) + (length & 1);
  }
  return false;
}

// A read-only image in memory as libsndfile's virtual file.
struct Image {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t at = 0;
};

sf_count_t imageLength(void* user) { return static_cast<Image*>(user)->size; }

sf_count_t imageSeek(sf_count_t offset, int whence, void* user) {
  Image& m = *static_cast<Image*>(user);
  sf_count_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? m.size : 0;
  if (offset < -base) return -1;
  m.at = base + offset;
  return m.at;
}

sf_count_t imageRead(void* to, sf_count_t count, void* user) {
  Image& m = *static_cast<Image*>(user);
  sf_count_t n = std::max<sf_count_t>(0, std::min(count, m.size - m.at));
  std::memcpy(to, m.data + m.at, size_t(n));
  m.at += n;
  return n;
}

sf_count_t imageWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t imageTell(void* user) { return static_cast<Image*>(user)->at; }

// The sample type that the frames of a subtype are read as, and read into
// SDL with: the one SDL's own WAV loader gave for it, so that WAV images
// decode to the same floats as they always did.
SDL_AudioFormat readFormat(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_IMA_ADPCM:
      return AUDIO_S16SYS;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
      return AUDIO_S32SYS;
    default:
      return AUDIO_F32SYS;
  }
}

// Every frame of an open file, interleaved as read, in format; false on a
// read error or when the frames would not fit an SDL stream.
bool readAll(SNDFILE* file, int channels, SDL_AudioFormat format, std::vector<uint8_t>& out) {
  constexpr sf_count_t kChunkFrames = 4096;
  const size_t frameBytes = size_t(channels) * (format == AUDIO_S16SYS ? 2 : 4);
  for (;;) {
    if (arrestoRichiesto()) return false;
    size_t have = out.size();
    if (have + kChunkFrames * frameBytes > size_t(std::numeric_limits<int>::max())) return false;
    out.resize(have + kChunkFrames * frameBytes);
    void* to = out.data() + have;
    sf_count_t got = format == AUDIO_S16SYS   ? sf_readf_short(file, static_cast<short*>(to), kChunkFrames)
                     : format == AUDIO_S32SYS ? sf_readf_int(file, static_cast<int*>(to), kChunkFrames)
                                              : sf_readf_float(file, static_cast<float*>(to), kChunkFrames);
    out.resize(have + size_t(got > 0 ? got : 0) * frameBytes);
    if (got < kChunkFrames) return sf_error(file) == SF_ERR_NO_ERROR;
  }
}
size_t vorbisRead(void* to, size_t size, size_t count, void* user) {
  return size == 0 ? 0 : size_t(imageRead(to, sf_count_t(size * count), user)) / size;
}
int vorbisSeek(void* user, ogg_int64_t offset, int whence) {
  return imageSeek(sf_count_t(offset), whence, user) < 0 ? -1 : 0;
}
long vorbisTell(void* user) { return long(imageTell(user)); }

// True when an Ogg image holds a Vorbis stream whose headers are whole.
// libsndfile leaks what it took for a Vorbis stream whose headers it could
// not read, so those images are turned away before it sees them.
bool vorbisHeadersWhole(const uint8_t* image, uint32_t size) {
  Image m{image, sf_count_t(size)};
  ov_callbacks callbacks{vorbisRead, vorbisSeek, nullptr, vorbisTell};
  OggVorbis_File vf;
  // On failure the library has released everything itself.
  if (ov_test_callbacks(&m, &vf, nullptr, 0, callbacks) != 0) return false;
  ov_clear(&vf);
  return true;
}

// Frames as read from an image, before they are mixed to stereo float.
struct Raw {
  SDL_AudioFormat format = AUDIO_F32SYS;
  int channels = 0;
  int rate = 0;
  std::vector<uint8_t> bytes;
};

// MS ADPCM through SDL's own WAV loader, whose decoding libsndfile does not
// match sample for sample.
bool readWithSdl(const uint8_t* image, uint32_t size, Raw& raw) {
  SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
  SDL_RWops* rw = SDL_RWFromConstMem(image, int(size));
  if (!rw) return false;
  SDL_AudioSpec spec;
  Uint8* pcm = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &pcm, &length)) return false;
  bool ok = length <= uint32_t(std::numeric_limits<int>::max());
  if (ok) {
    raw.format = spec.format;
    raw.channels = spec.channels;
    raw.rate = spec.freq;
    raw.bytes.assign(pcm, pcm + length);
  }
  SDL_FreeWAV(pcm);
  return ok;
}

bool readWithSndfile(const uint8_t* image, uint32_t size, Raw& raw) {
  // Only the three formats reach libsndfile's readers: its others (MPEG
  // among them) would take other images, and some print to stderr.
  bool ogg = size >= 4 && std::memcmp(image, "OggS", 4) == 0;
  if (size < 4 || (!ogg && std::memcmp(image, "RIFF", 4) != 0 && std::memcmp(image, "fLaC", 4) != 0)) return false;
  if (ogg && !vorbisHeadersWhole(image, size)) return false;
  Image m{image, sf_count_t(size)};
  SF_VIRTUAL_IO io{imageLength, imageSeek, imageRead, imageWrite, imageTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &m);
  if (!file) return false;
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
  if (wav && subtype == SF_FORMAT_MS_ADPCM) {
    sf_close(file);
    return readWithSdl(image, size, raw);
  }
  raw.format = readFormat(subtype);
  raw.channels = info.channels;
  raw.rate = info.samplerate;
  bool ok = (wav || major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG) && info.channels >= 1 &&
            info.channels <= kChannelsMax &&
            info.samplerate >= kRateMin && info.samplerate <= kRateMax &&
            readAll(file, info.channels, raw.format, raw.bytes);
  sf_close(file);
  return ok;
}
}  // namespace

std::unique_ptr<DecodedSample> decodeWav(const uint8_t* image, uint32_t size, int rate) {
  if (!image || size == 0 || size > uint32_t(std::numeric_limits<int>::max())) return nullptr;
  // A data chunk shorter than its header says makes the image damaged; a
  // wrong RIFF size (common) does not.
  if (chunkBeyondImage(image, size)) return nullptr;
  // A WAV image that lacks its RIFF header and begins "WAVE" is read as if
  // it had one.
  std::vector<uint8_t> withHeader;
  if (size >= 4 && std::memcmp(image, "WAVE", 4) == 0) {
    if (size > uint32_t(std::numeric_limits<int>::max()) - 8) return nullptr;
    withHeader = {'R', 'I', 'F', 'F', uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    withHeader.insert(withHeader.end(), image, image + size);
    image = withHeader.data();
    size = uint32_t(withHeader.size());
  }

  Raw raw;
  if (!readWithSndfile(image, size, raw)) return nullptr;
  if (raw.rate < kRateMin || raw.rate > kRateMax) return nullptr;

  // First to stereo float at the image's own rate (exact), then resampled.
  const int imageRate = raw.rate;
  std::vector<float> stereo;
  if (!convert(raw.format, raw.channels, imageRate, imageRate, raw.bytes.data(), int(raw.bytes.size()), 0, stereo))
    return nullptr;
  raw.bytes = {};
  // A float image may hold infinities or NaNs, which would spread through the
  // resampler and the mix: they are silence. Values far beyond full scale,
  // which the resampler would sum past the largest float, are clipped 24 dB
  // over it.
  for (float& v : stereo)
    v = std::isfinite(v) ? std::clamp(v, -kFloatLimit, kFloatLimit) : 0.0f;
  auto sample = std::make_unique<DecodedSample>();
  if (imageRate == rate) {
    sample->frames = std::move(stereo);
    return sample;
  }
  int64_t inFrames = int64_t(stereo.size() / 2);
  int64_t outFrames = (inFrames * rate + imageRate / 2) / imageRate;
  if (stereo.size() * sizeof(float) > size_t(std::numeric_limits<int>::max())) return nullptr;
  if (inFrames > 0 &&
      !convert(AUDIO_F32SYS, 2, imageRate, rate, stereo.data(), int(stereo.size() * sizeof(float)), 4096,
               sample->frames)) {
    return nullptr;
  }
  sample->frames.resize(size_t(2) * size_t(outFrames), 0.0f);
  return sample;
}

uint64_t decodedBytes(const uint8_t* image, uint32_t size, int rate) {
  if (!image || size < 4 || chunkBeyondImage(image, size)) return 0;
  std::vector<uint8_t> withHeader;
  if (std::memcmp(image, "WAVE", 4) == 0) {
    if (size > uint32_t(std::numeric_limits<int>::max()) - 8) return 0;
    withHeader = {'R', 'I', 'F', 'F', uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    withHeader.insert(withHeader.end(), image, image + size);
    image = withHeader.data();
    size = uint32_t(withHeader.size());
  }
  // The header as readWithSndfile takes it, with the same images turned away.
  bool ogg = std::memcmp(image, "OggS", 4) == 0;
  if (!ogg && std::memcmp(image, "RIFF", 4) != 0 && std::memcmp(image, "fLaC", 4) != 0) return 0;
  if (ogg && !vorbisHeadersWhole(image, size)) return 0;
  Image m{image, sf_count_t(size)};
  SF_VIRTUAL_IO io{imageLength, imageSeek, imageRead, imageWrite, imageTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &m);
  if (!file) return 0;
  sf_close(file);
  if (info.frames <= 0 || info.channels < 1 || info.samplerate < kRateMin || info.samplerate > kRateMax) return 0;
  // At the peak: the frames as read, the same as stereo float and those
  // resampled to rate.
  const uint64_t frames = uint64_t(info.frames);
  const uint64_t resampled = frames * uint64_t(rate) / uint64_t(info.samplerate) + 1;
  return frames * uint64_t(info.channels) * 4 + frames * 2 * sizeof(float) + resampled * 2 * sizeof(float);
}
