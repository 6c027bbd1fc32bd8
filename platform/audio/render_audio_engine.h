#pragma once
// The file sink: the audio engine driven by simulated time, writing the mix
// (stereo, 44100 Hz) to a WAV, FLAC or Ogg file faster than real time.
//
// Nothing renders on its own: the mix is rendered up to the current simulated
// time in blocks of blockFrames whenever a voice message or sample is
// submitted or a tone or sample is waited for, and to the end by finish().
// Voices that render many steps at once (VoiceSource::aPassi) are rendered
// VoiceSource::kMaxPassi steps at a time or more, once that much is due, to
// the same result.
// Frame f corresponds to simulated time f / 44100 s. Waiting for a frame sets
// the simulated clock to that frame's time.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_engine.h"
#include "platform/sim/sim_time.h"
#include "platform/audio/sound_file_writer.h"

class RenderAudioEngine : public AudioEngine {
 public:
  // A file may ring on this long after the last command, longer than a
  // real-time stream (kMaxTailMs); a tail cut at its cap fades out over its
  // last kFadeMs, so that no file ends with a step.
  static constexpr uint32_t kMaxRenderTailMs = 10000;
  static constexpr uint32_t kFadeMs = 50;

  RenderAudioEngine(SimTime& time, const std::string& path, int blockFrames = kStep);
  ~RenderAudioEngine() override;

  // False when the file could not be created or its name gives no format.
  bool ok() const { return writer_.ok(); }
  // Renders up to the current simulated time or the end of the last command,
  // tone or sample, whichever is later, then on while the sound rings out
  // (until the mix has been quiet for kQuietFrames), for at most maxTailMs,
  // the last kFadeMs of it faded out (no more than the tail); completes the
  // file and closes it; false on a write error. Later calls do nothing.
  [[nodiscard]] bool finish(uint32_t maxTailMs = kMaxRenderTailMs);
  int64_t framesWritten() const { return writer_.frames(); }

  int64_t writeFrame() override;
  int64_t safeFrame() override { return renderedFrames(); }
  void waitForFrame(int64_t frame) override;

 protected:
  void beforeQueue(const Command& c) override;
  bool ringFull() override;

 private:
  // Renders up to frame; voices that render many steps at once wait for
  // VoiceSource::kMaxPassi steps unless subito.
  void catchUp(int64_t frame, bool subito);
  // Writes the next blocks, rendered as many at once as the voices take.
  void avanti(int64_t blocks);
  bool inPassi() const;
  void pullBlock();

  SimTime& time_;
  SoundFileWriter writer_;
  int blockFrames_;
  std::vector<float> block_;
  int64_t emitted_ = 0;
  int64_t lastWrite_ = 0;
  // The fade at the tail's cap: from fadeStart_ down to nothing at fadeEnd_,
  // where the file ends.
  int64_t fadeStart_ = INT64_MAX;
  int64_t fadeEnd_ = INT64_MAX;
  bool finished_ = false;
  bool result_ = false;
};
