#pragma once
// Texts that come from files are bytes of no declared encoding.
#include <string>

// The text as UTF-8: the bytes themselves when they are valid UTF-8,
// otherwise read as Windows-1252. A UTF-8 text cut inside its last character
// (by a fixed-size buffer) loses that character.
std::string testoInUtf8(const std::string& bytes);
