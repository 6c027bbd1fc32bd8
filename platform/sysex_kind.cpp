/*
 * Tells messages apart by their total length first and then by fixed bytes, so the bytes read
 * always lie inside the message.
 */
#include "platform/sysex_kind.h"

SysexClass classifySysex(const uint8_t* m, size_t n) {
  if (n < 3 || m[0] != 0xF0 || m[n - 1] != 0xF7) return {SysexKind::kOther, true};
  if (n == 6 && m[1] == 0x7E && m[3] == 0x09) {
    if (m[4] == 0x01) return {SysexKind::kGmSystemOn, true};
    if (m[4] == 0x02) return {SysexKind::kGmSystemOff, true};
    if (m[4] == 0x03) return {SysexKind::kGm2SystemOn, true};
  }
  if (n == 8 && m[1] == 0x7F && m[3] == 0x04 && m[4] == 0x01) return {SysexKind::kMasterVolume, true};
  if (n == 11 && m[1] == 0x41 && m[3] == 0x42 && m[4] == 0x12 && m[5] == 0x40) {
    // The address alone makes it a GS reset; other data, such as 01 at m[8], only clears exact.
    if (m[6] == 0x00 && m[7] == 0x7F) return {SysexKind::kGsReset, m[8] == 0x00 && m[9] == 0x41};
    // The low nibble picks the part, so addresses 10 to 1F all match.
    if ((m[6] & 0xF0) == 0x10 && m[7] == 0x15) return {SysexKind::kGsRhythmPart, true};
  }
  // The low nibble of m[2] is the device number, so 10 to 1F are accepted.
  if (n == 9 && m[1] == 0x43 && (m[2] & 0xF0) == 0x10 && m[3] == 0x4C && m[4] == 0 && m[5] == 0 && m[6] == 0x7E)
    return {SysexKind::kXgSystemOn, m[7] == 0};
  return {SysexKind::kOther, true};
}

bool isSysexReset(SysexKind kind) {
  switch (kind) {
    case SysexKind::kGmSystemOn:
    case SysexKind::kGmSystemOff:
    case SysexKind::kGm2SystemOn:
    case SysexKind::kGsReset:
    case SysexKind::kXgSystemOn:
      return true;
    default:
      return false;
  }
}
