#pragma once
// The window's SoundFonts: the stack chosen with --soundfont on its command
// line, remembered for the runs that name none.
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
