#pragma once
// Helpers to build small files for tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh temporary directory for this test program, removed at exit.
std::string tempDir();
// Writes bytes to a new file in tempDir() and returns its path.
std::string writeTempFile(const std::string& name, const Bytes& bytes);
std::string writeTempFile(const std::string& name, const std::string& text);

// Standard MIDI File builders.
Bytes be32(uint32_t v);
Bytes be16(uint16_t v);
Bytes vlq(uint32_t v);
Bytes cat(std::initializer_list<Bytes> parts);
Bytes header(int format, int tracks, int division);
// A track chunk whose length field is the body's size.
Bytes track(const Bytes& body);
Bytes smf(int format, int division, std::initializer_list<Bytes> trackBodies);

// Runs a shell command; returns its exit status and fills its standard output.
int runCommand(const std::string& command, std::string* out);

// A track body from events at absolute ticks (stably ordered by tick), with
// delta times and a closing End of Track.
struct Timed {
  uint32_t tick;
  Bytes bytes;
};
Bytes timedTrack(std::vector<Timed> events);

// A song in its own folder of tempDir() whose .suo list names count silent
// WAVs of bytes bytes each (48 kHz 16-bit stereo, sparse on disk), so that
// its load takes a while; returns the song's path. One note at tick 0.
std::string songWithLargeSamples(const std::string& name, int count, uint32_t bytes);
