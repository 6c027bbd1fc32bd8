#pragma once
// Texts that come from files are bytes of no declared encoding.
#include <QByteArray>
#include <QString>

// UTF-8 when the bytes are valid UTF-8 (an incomplete sequence at the very
// end, left by a cut, is dropped), otherwise Windows-1252.
QString decodificaTesto(const QByteArray& bytes);

// A song text for one display line: decoded, with CR, LF and TAB as blanks.
QString rigaTesto(const char* testo);

// The first n characters of s, never splitting a surrogate pair.
QString primiCaratteri(const QString& s, int n);
