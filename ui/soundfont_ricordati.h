#pragma once
// The window's synthesizer: the SoundFont stack chosen with --soundfont on
// its command line, and its polyphony chosen with --polyphony, each
// remembered for the runs that name none.
#include <QByteArray>
#include <QList>
#include <string>
#include <vector>

class QSettings;

// Takes every "--soundfont FILE" out of argomenti into soundFonts, in order;
// the other arguments stay. False when a --soundfont has no file after it.
bool togliSoundFont(QList<QByteArray>& argomenti, std::vector<std::string>& soundFonts);

// The stack of this run: the one named on the command line, which is then
// remembered in impostazioni; else daVariabile (FONIVAR_SOUNDFONT's); else the
// one remembered. Empty: the default search.
std::vector<std::string> pilaSoundFont(const std::vector<std::string>& nominati,
                                       const std::vector<std::string>& daVariabile, QSettings& impostazioni);

// The polyphony the window accepts, as fonivar-cli does.
inline constexpr int kPolifoniaMinima = 16, kPolifoniaMassima = 65535;

// Takes every "--polyphony N" out of argomenti into polifonia (the last one
// given counts); the other arguments stay. False when one has no value or a
// value that is not a whole number from 16 to 65535.
bool togliPolifonia(QList<QByteArray>& argomenti, int& polifonia);

// The polyphony of this run: the one named (above 0), which is then
// remembered in impostazioni; else the one remembered; 0 (FluidSynth's own)
// when none is, or what is remembered is not one.
int polifoniaScelta(int nominata, QSettings& impostazioni);
