#pragma once
// One output stream, 44100 Hz stereo, mixing the voices of the built-in
// synthesizer, the tone generator and the sample player.
//
// Control calls (everything public) come from one thread. They are stamped
// with the stream frame at which they take effect and reach the renderer
// through a lock-free ring. A driver (audio device, silent sink or file sink:
// the subclasses) pulls the mix in blocks of any size; the mix itself is
// rendered in 64-frame steps on an absolute frame grid, and a voice message
// or sample start stamped at frame f applies at the first step that begins
// at or after f, whatever the block size. Tones start on their exact
// frame. The mix is linear up to 0.9 of full scale and bends softly above.
//
// After the last command the sound may go on: the voices' releases and
// effects ring out. The drivers play or write on until the mix has been
// quiet for kQuietFrames, for at most kMaxTailMs (a file for longer, see
// RenderAudioEngine).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/audio/sample_source.h"
#include "platform/midi_outputs.h"
#include "platform/audio/byte_ring.h"
#include "platform/audio/spsc_ring.h"
#include "platform/audio/tone_source.h"
#include "platform/audio/voice_source.h"

class AudioEngine {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kStep = 64;
  // A tone requested at most this late after the previous one ended (and
  // before that end is rendered) continues it without a gap: 10 ms.
  static constexpr int64_t kChainSlackFrames = 441;
  // The mix is quiet below half of a 16-bit step with no voice playing;
  // quiet this long (longer than a reverb's echo), it has ended.
  static constexpr float kQuietLevel = 0.5f / 32768;
  static constexpr int64_t kQuietFrames = 2048;
  // How long a real-time stream may ring on after the last command.
  static constexpr uint32_t kMaxTailMs = 3000;
  // The longest system-exclusive message the engine carries.
  static constexpr size_t kMaxSysex = MidiOutputs::kMaxLongMsg;
  // Voice messages and sample starts the engine holds before a sender waits
  // for the renderer: a tick of 10,000 notes and their note-offs at once,
  // beside what is stamped ahead of it.
  static constexpr size_t kComandi = 32768;

  virtual ~AudioEngine();

  // Stream frame at which something started now sounds; never decreases.
  virtual int64_t writeFrame() = 0;
  // First frame that the renderer has surely not begun to render: a command
  // stamped there or later still takes effect on time.
  virtual int64_t safeFrame() = 0;
  // Returns once writeFrame() has reached frame: that frame has been reached
  // in audio time; or, as it would last as long as the stall, once the
  // stream has stalled.
  virtual void waitForFrame(int64_t frame) = 0;
  // The same, but returns after ms milliseconds at most.
  virtual void waitForFrameAtMost(int64_t frame, int32_t ms) {
    (void)ms;
    waitForFrame(frame);
  }

  // True while the stream renders nothing (a stalled device): its clock
  // holds, and what is sent is not heard until it is back.
  virtual bool stalled() { return false; }

  // Frames of ms milliseconds, rounded up (ms below 1 counts as 1).
  static int32_t framesOfMs(int32_t ms);

  // Mixes voices from now on; false when the engine has voices already.
  // Not owned: they are rendered until the driver stops, so they must
  // outlive it (stop the driver before they go).
  [[nodiscard]] bool attachVoices(VoiceSource* voices);
  // A short message for the voices, stamped now; nothing without voices.
  void voiceMessage(uint32_t message);
  // A whole system-exclusive message for the voices, stamped now; copied
  // into the engine's own store, so the caller's bytes may go at once.
  // Nothing without voices; a message longer than kMaxSysex is dropped whole,
  // with a line on standard error.
  void voiceSysex(const uint8_t* message, size_t size);
  // Lifts the pedals and releases every voice, stamped now; they ring out as
  // their instruments let them. Nothing without voices.
  void voiceRelease();

  // Schedules a square-wave tone on the stream's own frame grid.
  void tone(int64_t start, int32_t frames, int32_t hz);

  // Starts sample, cutting off the one sounding; returns its start frame.
  // The engine holds a reference while the sample may be read and drops it
  // on this side, at a later call. nullptr silences.
  int64_t startSample(std::shared_ptr<const DecodedSample> sample);

 protected:
  AudioEngine();
  enum class Kind : uint8_t { kVoice, kRelease, kTone, kSample, kSysex };
  struct Command {
    int64_t frame;
    Kind kind;
    int32_t a;  // voice message, tone length in frames, sample's loan ticket, sysex length
    int32_t b;  // tone frequency
    const DecodedSample* sample;
    int64_t where = 0;  // a system-exclusive message's place in the byte store
  };

  // Renders the next frames of the mix as interleaved stereo float. Driver
  // side only.
  void renderBlock(float* out, int frames);
  // Whether the voices render many steps at once (VoiceSource::aPassi).
  bool voicesAhead() const {
    const VoiceSource* v = voicesLive_.load(std::memory_order_acquire);
    return v && v->aPassi();
  }
  // Renders the next steps steps (1 to VoiceSource::kMaxPassi) of the mix at
  // once, the voices' in one go, for renderBlock to give out, as many steps
  // rendered one by one would be: each applies the commands stamped up to its
  // start. Only with voicesAhead(), every command of those steps queued, and
  // nothing left of the steps rendered before.
  void renderAhead(int steps);
  // Steps that renderAhead rendered and renderBlock has not yet given out.
  bool aheadPending() const { return aheadNext_ < aheadSteps_; }
  // Frames rendered into steps so far (a multiple of 64); driver side.
  int64_t renderedFrames() const { return stepPos_; }
  // The same, as last published to the control side (step by step, so it
  // moves on within a block).
  int64_t renderedShared() const { return stepShared_.load(std::memory_order_acquire); }
  // Called before a command is queued (for drivers that render on demand).
  virtual void beforeQueue(const Command&) {}
  // Called while there is no room for a command (its ring, the byte store or
  // the sample loans are full); lets the renderer drain them, for a while.
  // False when the command is to be dropped: the renderer is not draining.
  virtual bool ringFull() = 0;
  // End of the last scheduled tone, for drivers that render on demand.
  int64_t lastToneEnd() const { return lastToneEnd_; }
  // End of everything scheduled so far (tones and samples).
  int64_t soundEnd() const { return std::max(lastToneEnd_, lastSampleEnd_); }
  // The same, and the stamp of every command sent.
  int64_t sentEnd() const { return std::max(lastStamp_, soundEnd()); }
  // End of the last 64-frame step in which the mix was not quiet: as seen by
  // the driver, and as last published to the control side.
  int64_t audibleEnd() const { return audibleEnd_; }
  int64_t audibleShared() const { return audibleShared_.load(std::memory_order_acquire); }
  // Driver stopped for good: every sample can go.
  void releaseAll();

 private:
  // Waits until a command of kind (a system-exclusive message of bytes, a
  // sample start that lends) can be queued at once; false: drop it.
  bool room(Kind kind, size_t bytes = 0, bool lends = false);
  void queue(const Command& c);
  void renderStep();
  void apply(const Command& c);

  // Control side.
  VoiceSource* voices_ = nullptr;
  int64_t lastToneEnd_ = INT64_MIN;
  int64_t lastSampleEnd_ = INT64_MIN;
  int64_t lastStamp_ = 0;

  // Shared.
  std::atomic<VoiceSource*> voicesLive_{nullptr};
  std::atomic<int64_t> stepShared_{0};
  std::atomic<int64_t> audibleShared_{0};
  // Voices and samples, in stamp order. On the heap (1.3 MB): engines are
  // made on the stack too.
  std::unique_ptr<SpscRing<Command, kComandi>> ring_ = std::make_unique<SpscRing<Command, kComandi>>();
  ByteRing<kMaxSysex> sysexBytes_;     // the bytes of the system-exclusive messages in ring_
  SpscRing<Command, 256> toneRing_;  // tones, applied as soon as seen
  SampleLoans loans_;                // samples the renderer may be reading

  // Render side.
  VoiceSource* voicesRendered_ = nullptr;
  ToneSource tone_{kRate};
  SampleSource sample_{loans_};
  int64_t stepPos_ = 0;
  int64_t audibleEnd_ = 0;
  float left_[kStep];
  float right_[kStep];
  float stage_[2 * kStep];
  int stageUsed_ = kStep;  // frames of stage_ already given out
  // The steps of renderAhead: the mix, interleaved, and the audible end
  // after each; the voices' own mix and whether they played after each.
  std::vector<float> ahead_;
  std::vector<int64_t> aheadAudible_;
  std::vector<float> aheadLeft_, aheadRight_;
  bool aheadSuona_[VoiceSource::kMaxPassi] = {};
  int aheadSteps_ = 0;
  int aheadNext_ = 0;
};
