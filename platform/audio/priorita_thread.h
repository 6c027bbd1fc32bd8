#pragma once
// The scheduling of the threads that keep time: the audio device's, which
// renders the mix, and the playing thread, which sends. Each is raised as far
// as the system lets it, and quietly left as it was where it refuses.
//
// Real-time priority comes from the kernel where the process may ask for it
// (RLIMIT_RTPRIO, or CAP_SYS_NICE), or on a desktop from RealtimeKit over the
// system bus, which SDL asks for its audio thread. Real-time threads here use
// the lowest levels (SCHED_FIFO), above every ordinary process and below a
// sound server's threads, with SCHED_RESET_ON_FORK: threads and processes
// they start run at normal priority.
#include <sched.h>

// Before SDL opens the audio device: its audio thread, as it starts, asks
// RealtimeKit for real-time priority (SDL's own request otherwise asks only
// for a nice value). The environment's SDL_THREAD_FORCE_REALTIME_TIME_CRITICAL
// wins.
void preparaThreadAudio();

// Called by the audio device's thread at each block; the first call on a
// thread raises it to real-time priority (one above the playing thread's)
// when SDL's request got none, or failing that to a high nice value.
// Cheap after the first call, and never blocks.
void alzaThreadAudio();

// How a thread was scheduled, to put it back.
struct StatoThread {
  bool valido = false;
  int politica = SCHED_OTHER;  // with SCHED_RESET_ON_FORK when it was set
  sched_param parametri = {};
  int nice = 0;
  long slack = 0;  // timer slack, ns
};

// Makes the calling thread as punctual as the system lets it be: its sleeps
// end within a microsecond (timer slack), and it runs at the lowest
// real-time priority, or failing that at a raised nice value. Returns how it
// was before.
StatoThread rendiPuntuale();
// Puts the calling thread back as stato says it was.
void ripristina(const StatoThread& stato);

// The lowest real-time level: the playing thread's; the audio thread's is one
// above.
int livelloTempoReale();
