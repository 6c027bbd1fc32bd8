// Texts from files: UTF-8 when valid, else Windows-1252; lines for display.
#include <gtest/gtest.h>

#include "ui/testo_file.h"

namespace {

TEST(TestoFile, DecodesUtf8ElseWindows1252) {
  struct Case {
    QByteArray bytes;
    QString text;
  } cases[] = {
      {"plain", QStringLiteral("plain")},
      {"citt\xC3\xA0 \xE2\x82\xAC", QStringLiteral("citt\u00E0 \u20AC")},
      {"citt\xE0 \x80\x93", QStringLiteral("citt\u00E0 \u20AC\u201C")},
      {"\xF0\x9F\x8E\xB5", QString::fromUtf8("\xF0\x9F\x8E\xB5")},
      {"\xC3\xA8" "ab\xC3", QStringLiteral("\u00E8ab")},  // UTF-8 cut inside its last letter
      {"\xC3\xA8" "ab\xE2\x82", QStringLiteral("\u00E8ab")},
      {"perch\xE9", QStringLiteral("perch\u00E9")},  // no UTF-8 before it: an accented letter
      {"ab\xC3", QStringLiteral("ab\u00C3")},
      {"\xC3\xA8\xE0x", QStringLiteral("\u00C3\u00A8\u00E0x")},  // invalid inside: all Windows-1252
      {"\xC0\xAF", QStringLiteral("\u00C0\u00AF")},  // overlong
      {"\xED\xA0\x80", QStringLiteral("\u00ED\u00A0\u20AC")},  // a surrogate
      {"\x81\x8D", QStringLiteral("\u0081\u008D")},  // Windows' undefined positions
  };
  for (const Case& c : cases) EXPECT_EQ(decodificaTesto(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(TestoFile, LinesHaveBlanksForLineBreaksAndTabs) {
  EXPECT_EQ(rigaTesto("uno\r\ndue\tx"), QStringLiteral("uno  due x"));
  EXPECT_EQ(rigaTesto(""), QString());
}

TEST(TestoFile, FirstCharactersKeepSurrogatePairsWhole) {
  const QString note = QString::fromUtf8("a\xF0\x9F\x8E\xB5" "b");
  EXPECT_EQ(primiCaratteri(note, 1), QStringLiteral("a"));
  EXPECT_EQ(primiCaratteri(note, 2), QString::fromUtf8("a\xF0\x9F\x8E\xB5"));
  EXPECT_EQ(primiCaratteri(note, 3), note);
  EXPECT_EQ(primiCaratteri(note, 79), note);
}

}  // namespace
