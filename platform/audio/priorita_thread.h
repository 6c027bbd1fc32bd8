#pragma once
// The scheduling of the threads that keep time: the audio device's, which
// renders the mix, and the playing thread, which sends. Each is raised as far
// as the system lets it, and quietly left as it was where it refuses.
//
// Real-time priority comes from the kernel where the process may ask for it
// (RLIMIT_RTPRIO, as the audio group has on many systems, or CAP_SYS_NICE).
// Real-time threads here use the lowest levels (SCHED_FIFO), above every
// ordinary process and below a sound server's threads, with
// SCHED_RESET_ON_FORK: threads and processes they start run at normal
// priority. RealtimeKit is not asked: SDL 2.26's request to it (hint
// SDL_THREAD_FORCE_REALTIME_TIME_CRITICAL) first caps the whole process's
// real-time CPU time without a sleep (RLIMIT_RTTIME) at 100 ms, and a
// longer render than that, as after a stall, would end the player with
// SIGXCPU, whether or not RealtimeKit answers. SDL's own request for a nice
// value (by setpriority, else RealtimeKit's) still comes first.
#include <sched.h>

// Called by the audio device's thread at each block; the first call (of a
// device's one thread) raises it to real-time priority, one level above the playing
// thread's, or failing that to nice -20 where SDL's request got less and
// the system allows it. Cheap after the first call (fatto, the caller's flag
// for its thread: no thread_local, whose dynamic storage in a loaded module
// the leak checker cannot walk on a thread blocked at exit), and never
// blocks.
void alzaThreadAudio(bool& fatto);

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
