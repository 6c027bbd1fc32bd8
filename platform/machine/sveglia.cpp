#include "platform/machine/sveglia.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>

void Sveglia::attesa(uint32_t origineMs, double dopoUs) {
  auto dopo = std::chrono::nanoseconds(static_cast<int64_t>(std::ceil(dopoUs * 1000.0)));
  pump_.svegliaAlle(clock_.inizioDi(origineMs) + dopo);
}

void rendiPuntuale() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sched_param param = {};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  // Threads started from here on (the synthesizer's, at its first open)
  // start at normal priority: the calling thread, 0, alone is raised.
  if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return;
  // The thread's own nice value: on Linux PRIO_PROCESS with a thread id.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -10);
}
