#pragma once
// Opening the files we read (songs, lists, samples, SoundFonts, modules)
// without blocking on them: only regular files and character devices are
// opened. A FIFO (whose open would wait for a writer), a directory, a socket
// or a block device is refused as a file that cannot be read.
#include <cstdint>
#include <cstdio>

// path opened read-only, close-on-exec, in blocking mode once its kind is
// known: its descriptor, or -1 with errno set (open's own; EISDIR for a
// directory, EINVAL for another kind that is refused).
int apriLettura(const char* path);
// The same as a stream for binary reading; nullptr with errno set.
std::FILE* apriFileLettura(const char* path);

// The most bytes one file of ours may take in memory once decoded: 1 GiB,
// or a quarter of the machine's memory when that is less.
uint64_t limiteMemoria();
