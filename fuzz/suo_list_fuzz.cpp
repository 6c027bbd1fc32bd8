// libFuzzer's entry for the suo list target.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzSuoList(data, size); }
