#pragma once
// Checks a stream of short messages sent to a device for notes left sounding.
#include <cstdint>
#include <string>
#include <vector>

// The notes still sounding at the end: a note on counts as ended by its note
// off, or by an All Notes Off on its channel while the sustain pedal is up.
// One "note K on channel C" line each.
std::vector<std::string> stuckNotes(const std::vector<uint32_t>& messages);
