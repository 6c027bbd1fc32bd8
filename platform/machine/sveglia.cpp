#include "platform/machine/sveglia.h"

#include <cmath>

void Sveglia::attesa(uint32_t origineMs, double dopoUs) {
  auto dopo = std::chrono::nanoseconds(static_cast<int64_t>(std::ceil(dopoUs * 1000.0)));
  pump_->svegliaAlle(clock_.inizioDi(origineMs) + dopo);
}
