#pragma once
// What a system-exclusive message asks of a GM, GS or XG device: the one
// reading of those messages, for the song's loader and the synthesizer.
#include <cstddef>
#include <cstdint>

enum class SysexKind {
  kOther,
  kGmSystemOn,    // F0 7E dev 09 01 F7
  kGmSystemOff,   // F0 7E dev 09 02 F7
  kGm2SystemOn,   // F0 7E dev 09 03 F7
  kGsReset,       // F0 41 dev 42 12 40 00 7F 00 41 F7
  kXgSystemOn,    // F0 43 1n 4C 00 00 7E 00 F7
  kMasterVolume,  // F0 7F dev 04 01 ll mm F7 (universal real time)
  kGsRhythmPart,  // F0 41 dev 42 12 40 1x 15 vv sum F7 ("use for rhythm part")
};

struct SysexClass {
  SysexKind kind;
  // The GS reset and the XG System On are told by their length and address;
  // exact when their data (and the GS sum) are the ones given above too.
  // Always true for the other kinds.
  bool exact;
};

// The kind of the n bytes at m, a whole message from F0 to F7 (anything else
// is kOther). Device numbers are not looked at.
SysexClass classifySysex(const uint8_t* m, size_t n);

// The GM System On and Off, the GM2 System On, the GS reset and the XG System
// On.
bool isSysexReset(SysexKind kind);
