#pragma once
// The real machine's preparativi, which the terminal player and the window
// both run around a performance: before it, the performance waits until the
// audio stream really plays (a sink that is resuming would swallow or
// squeeze its start), at most kAttesaFlusso, pumping meanwhile, and pumps
// once more for what the front end has just shown; then the playing thread
// is made punctual (rendiPuntuale). After it, the thread is
// scheduled again as it was before.
#include <cstdint>

#include "platform/audio/priorita_thread.h"
#include "platform/audio/realtime_audio_engine.h"
#include "platform/preparativi.h"

class PreparativiMacchina : public Preparativi {
 public:
  explicit PreparativiMacchina(RealtimeAudioEngine& audio) : audio_(audio) {}
  void prima(Pump& pump, const std::function<bool()>& fermato = nullptr) override;
  void dopo() override;

  static constexpr uint32_t kAttesaFlusso = 5000;

 private:
  RealtimeAudioEngine& audio_;
  StatoThread stato_;
  int dentro_ = 0;  // nested performances: only the outermost changes the thread
};
