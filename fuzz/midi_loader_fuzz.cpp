// libFuzzer's entry for the midi loader target.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzMidiLoader(data, size); }
