/*
 * Keeps one millisecond reading going over two time sources. UsciteOrologio forwards MIDI traffic
 * and reports to porta() the opening and closing of handles that the stream does not render; their
 * count selects the source, and porta() lines up the new source with the last reading whenever the
 * choice changes.
 */
#include "platform/machine/orologio_esecuzione.h"

#include <algorithm>

uint32_t OrologioEsecuzione::Monotono::nowMs() {
  auto d = std::chrono::steady_clock::now() - zero_;
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

std::chrono::steady_clock::time_point OrologioEsecuzione::Monotono::inizioDi(uint32_t ms) {
  uint32_t now = nowMs();
  // The signed difference reaches back as well as forward: at now 1000, ms 990 gives -10 and
  // target 990.
  int64_t target = int64_t(now) + static_cast<int32_t>(ms - now);
  return zero_ + std::chrono::milliseconds(target);
}

void OrologioEsecuzione::Monotono::allinea(std::chrono::steady_clock::time_point inizio, uint32_t ms) {
  zero_ = inizio - std::chrono::milliseconds(ms);
}

uint32_t OrologioEsecuzione::nowMs() { return monotono() ? monotono_.nowMs() : flusso_.nowMs() + scarto_; }

std::chrono::steady_clock::time_point OrologioEsecuzione::inizioDi(uint32_t ms) {
  return monotono() ? monotono_.inizioDi(ms) : flusso_.inizioDi(ms - scarto_);
}

void OrologioEsecuzione::porta(bool aperta) {
  const uint32_t prima = nowMs();
  const bool eraMonotono = monotono();
  porte_ = std::max(0, porte_ + (aperta ? 1 : -1));
  // A second port opening, or one of two closing, changes only the count.
  if (monotono() == eraMonotono) return;
  if (monotono()) {
    // The millisecond that has begun goes on, turning when the stream's did
    // (or now, for a stream that holds).
    auto adesso = std::chrono::steady_clock::now();
    auto inizio = flusso_.inizioDi(prima - scarto_);
    if (inizio > adesso || inizio < adesso - std::chrono::milliseconds(1)) inizio = adesso;
    monotono_.allinea(inizio, prima);
  } else {
    // Unsigned wrap covers a stream that is ahead: prima 100 and a stream at 300 give 2^32 - 200,
    // and adding 300 gives 100 again.
    scarto_ = prima - flusso_.nowMs();
  }
}

void UsciteOrologio::sostituisci(MidiOutputs& uscite, bool flussoZero) {
  // Each handle still counted is given back, or the old outputs would hold the clock on the
  // monotonic source.
  for (size_t i = 0; i < porte_.size(); ++i) orologio_.porta(false);
  porte_.clear();
  uscite_ = &uscite;
  flussoZero_ = flussoZero;
  uscite_->setVolume(volume_);
}

MidiOutputs::OpenResult UsciteOrologio::open(Handle& handle, unsigned id) {
  OpenResult r = uscite_->open(handle, id);
  if (r == kOk && !(flussoZero_ && id == 0)) {
    porte_.push_back(handle);
    orologio_.porta(true);
  }
  return r;
}

void UsciteOrologio::close(Handle handle) {
  uscite_->close(handle);
  auto it = std::find(porte_.begin(), porte_.end(), handle);
  // A handle that open() did not count must not lower the count.
  if (it == porte_.end()) return;
  porte_.erase(it);
  orologio_.porta(false);
}
