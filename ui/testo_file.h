#pragma once
// Texts that come from files are bytes of no declared encoding.
#include <QByteArray>
#include <QString>

// UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252. A UTF-8 text
// cut inside its last character (by a fixed-size buffer) loses that
// character.
QString decodificaTesto(const QByteArray& bytes);

// A song text for one display line: decoded, with CR, LF and TAB as blanks.
QString rigaTesto(const char* testo);

// The first n characters of s, never splitting a surrogate pair.
QString primiCaratteri(const QString& s, int n);
