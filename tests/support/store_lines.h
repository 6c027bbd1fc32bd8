#pragma once
// Reading a store back for tests.
#include <string>
#include <vector>

#include "store/memoria.h"

// Every event after Rewind, one line each: "TICK SS PP QQ" for channel
// messages (lowercase hex), "TICK text TEXT", "TICK cue N".
std::vector<std::string> storeLines(Memoria& m, size_t capacity = 80);
