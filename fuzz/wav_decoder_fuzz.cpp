// libFuzzer's entry for the wav decoder target.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzWavDecoder(data, size); }
