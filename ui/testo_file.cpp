/*
 * Turns bytes of unknown encoding into display text; the line helper goes through the decoder,
 * then blanks line breaks and tabs.
 */
#include "ui/testo_file.h"

#include "song/song_text.h"

QString decodificaTesto(const QByteArray& bytes) {
  return QString::fromStdString(testoInUtf8(bytes.toStdString()));
}

QString rigaTesto(const char* testo) {
  QString s = decodificaTesto(QByteArray(testo ? testo : ""));
  for (QChar& c : s)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  return s;
}

QString primiCaratteri(const QString& s, int n) {
  int unita = 0;
  // With n = 1, a leading surrogate pair gives unita = 2, so left keeps both halves.
  for (int caratteri = 0; unita < s.size() && caratteri < n; ++caratteri)
    unita += (s[unita].isHighSurrogate() && unita + 1 < s.size() && s[unita + 1].isLowSurrogate()) ? 2 : 1;
  return s.left(unita);
}
