#pragma once
// Text taken from a file, made safe to write to a terminal.
#include <string>

// text with every control character shown as \xNN: bytes below 0x20, 0x7F,
// the C1 controls (bytes 0x80-0x9F that are not part of a valid UTF-8
// sequence, and the characters U+0080-U+009F) and any other byte that is not
// part of valid UTF-8. Valid UTF-8 for printable characters passes unchanged.
std::string perTerminale(const std::string& text);
