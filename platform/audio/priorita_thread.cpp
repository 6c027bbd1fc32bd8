#include "platform/audio/priorita_thread.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {
// The thread's own nice value: on Linux PRIO_PROCESS with a thread id.
id_t questoThread() { return static_cast<id_t>(syscall(SYS_gettid)); }

bool inTempoReale() {
  const int p = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  return p == SCHED_FIFO || p == SCHED_RR;
}

// Real-time at livello, or failing that the nice value.
void alza(int livello, int nice) {
  sched_param param = {};
  param.sched_priority = livello;
  if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return;
  errno = 0;
  const int adesso = getpriority(PRIO_PROCESS, questoThread());
  if (errno == 0 && adesso <= nice) return;
  setpriority(PRIO_PROCESS, questoThread(), nice);
}
}  // namespace

int livelloTempoReale() { return sched_get_priority_min(SCHED_FIFO); }

void alzaThreadAudio(bool& fatto) {
  if (fatto) return;
  fatto = true;
  if (!inTempoReale()) alza(livelloTempoReale() + 1, -20);
}

StatoThread rendiPuntuale() {
  StatoThread prima;
  prima.politica = sched_getscheduler(0);
  errno = 0;
  prima.nice = getpriority(PRIO_PROCESS, questoThread());
  prima.valido = prima.politica >= 0 && errno == 0 && sched_getparam(0, &prima.parametri) == 0;
  prima.slack = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  alza(livelloTempoReale(), -10);
  return prima;
}

void ripristina(const StatoThread& stato) {
  if (!stato.valido) return;
  // Without privileges SCHED_RESET_ON_FORK, once set, stays.
  if (sched_setscheduler(0, stato.politica, &stato.parametri) != 0)
    sched_setscheduler(0, stato.politica | SCHED_RESET_ON_FORK, &stato.parametri);
  setpriority(PRIO_PROCESS, questoThread(), stato.nice);
  // After the policy: recent kernels give real-time threads no slack, and
  // the default back when they leave it.
  if (stato.slack > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(stato.slack), 0UL, 0UL, 0UL);
}
