#pragma once
// The voice of the sample player, run on the audio thread: plays one decoded
// sample at a time from an absolute stream frame. A sample that is cut off
// (by a new one or by stop) fades out over kFadeFrames.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/spsc_ring.h"

// A sample decoded to the output format: interleaved stereo float at the
// stream rate. Not changed once decoded, so one copy serves every start.
struct DecodedSample {
  std::vector<float> frames;  // 2 values per frame
  int64_t frameCount() const { return static_cast<int64_t>(frames.size() / 2); }
};

// The samples that the audio thread may be reading. The control thread lends
// a reference for each start and passes the ticket with it; the audio thread
// gives the ticket back when it no longer reads the sample; the control
// thread then drops the reference. So a sample's last reference is never
// dropped, nor its memory freed, on the audio thread.
class SampleLoans {
 public:
  static constexpr int kLoans = 64;

  SampleLoans();
  // Control side: a ticket for s, or -1 when every loan is out.
  [[nodiscard]] int32_t lend(std::shared_ptr<const DecodedSample> s);
  // Control side: true when lend() would give a ticket now.
  bool available() const { return freeCount_ > 0; }
  // Control side: drops the references given back so far.
  void collect();
  // Audio side: the sample of ticket is no longer read. Neither locks nor
  // frees; never fails, as no more tickets can come back than are out.
  void giveBack(int32_t ticket);

 private:
  // Control side.
  std::shared_ptr<const DecodedSample> held_[kLoans];
  int32_t free_[kLoans];
  int32_t freeCount_ = kLoans;
  // Shared.
  SpscRing<int32_t, kLoans> returned_;
};

class SampleSource {
 public:
  static constexpr int kFadeFrames = 64;

  explicit SampleSource(SampleLoans& loans) : loans_(loans) {}
  // Replaces the sounding sample with s, lent as ticket (nullptr and -1:
  // silence), from frame start or from the first frame rendered after it.
  void start(const DecodedSample* s, int32_t ticket, int64_t start);
  // Adds frames [pos, pos + frames) to both channels.
  void render(float* left, float* right, int frames, int64_t pos);
  // Gives back every sample it holds (when the stream ends).
  void releaseAll();

 private:
  struct Voice {
    const DecodedSample* sample = nullptr;
    int32_t ticket = -1;
    int64_t start = 0;
  };
  void release(Voice& v);

  SampleLoans& loans_;
  Voice current_;
  Voice fading_;
  int fadeLeft_ = 0;
  Voice pending_;
  bool hasPending_ = false;
};
