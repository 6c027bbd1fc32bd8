#pragma once
// The program's stop request. A front end's signal handler sets it; work
// that runs without an event pump (a song's load, the decoding of its
// samples) reads it between chunks, so that a signal ends the work at once
// and the front end can end the program. Lock-free: safe in a handler.

// Asks for a stop because of signal; the first signal asked for is kept.
void richiediArresto(int segnale);
// The signal of the stop asked for; 0 when none.
int arrestoRichiesto();
// Forgets the request: a front end that takes the signals over starts so.
void azzeraArresto();
