#pragma once
// Where the built-in synthesizer finds its SoundFonts: the stack named by
// FONIVAR_SOUNDFONT, and the default search.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// The environment as a lookup, std::getenv unless a test's.
using LeggiAmbiente = std::function<const char*(const char*)>;

// The default search, in order: Debian's default-GM.sf2 alternative, then
// the *.sf2 and *.sf3 files of sounds/sf2 in each XDG data folder
// ($XDG_DATA_HOME or ~/.local/share, then each of $XDG_DATA_DIRS or
// /usr/local/share:/usr/share), in byte order of their names within a
// folder. Only files that exist are listed, and each file once (the first
// path that reaches it).
std::vector<std::string> searchSoundFonts(const LeggiAmbiente& getenv = std::getenv);

// The paths of a ':'-separated list, empty entries left out.
std::vector<std::string> soundFontList(const char* list);

// The stack chosen for this run: the files named on the command line, or
// else those of FONIVAR_SOUNDFONT; empty when neither names one.
std::vector<std::string> soundFontStack(const std::vector<std::string>& named,
                                        const LeggiAmbiente& getenv = std::getenv);
