#pragma once
// Write errors on standard output, for the commands whose output is their
// result. A command looks after each block or line it writes, so that it can
// stop at the first failed write; at the end its status says so: 1, after a
// message on standard error, or quietly when the reader has gone (EPIPE: the
// program ignores SIGPIPE).
#include <cstdio>

// True once a write to standard output has failed (the stream's error flag);
// the first time, notes errno as the reason.
bool uscitaFallita();

// Flushes standard output and returns the status to exit with: status, or 1
// when it was 0 and a write failed.
int esitoUscita(int status);
