// The window's SoundFonts: --soundfont taken out of its arguments, and the
// stack remembered between runs.
#include <gtest/gtest.h>

#include <QSettings>
#include <memory>

#include "support/test_files.h"
#include "ui/soundfont_ricordati.h"

namespace {
using Paths = std::vector<std::string>;

QList<QByteArray> args(std::initializer_list<const char*> a) {
  QList<QByteArray> l;
  for (const char* s : a) l.append(QByteArray(s));
  return l;
}

TEST(SoundFontRicordati, SoundFontOptionsLeaveTheOtherArguments) {
  struct Case {
    QList<QByteArray> given;
    bool ok;
    Paths soundFonts;
    QList<QByteArray> rest;
  } cases[] = {
      {args({}), true, {}, args({})},
      {args({"song.mid"}), true, {}, args({"song.mid"})},
      {args({"--soundfont", "a.sf2", "song.mid", "--soundfont", "b.sf3"}), true, {"a.sf2", "b.sf3"},
       args({"song.mid"})},
      {args({"--soundfont", "--soundfont"}), true, {"--soundfont"}, args({})},  // a file may have any name
      {args({"song.mid", "--soundfont"}), false, {}, args({})},
      {args({"--soundfont", ""}), false, {}, args({})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.given.join(' ').toStdString());
    QList<QByteArray> a = c.given;
    Paths soundFonts;
    ASSERT_EQ(togliSoundFont(a, soundFonts), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(soundFonts, c.soundFonts);
    EXPECT_EQ(a, c.rest);
  }
}

TEST(SoundFontRicordati, TheStackNamedIsRememberedForTheRunsThatNameNone) {
  const QString file = QString::fromStdString(tempDir() + "/ricordati.conf");
  auto settings = [&file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
  const Paths named = {"/sf/b.sf2", "/sf/a é.sf3"};
  const Paths fromVariable = {"/env/v.sf2"};
  struct Step {
    const char* what;
    Paths named, variable, expected;
  } steps[] = {
      {"nothing remembered yet", {}, {}, {}},
      {"named", named, {}, named},
      {"remembered in a new run", {}, {}, named},
      {"the variable comes before the remembered", {}, fromVariable, fromVariable},
      {"and does not replace it", {}, {}, named},
      {"a name beats the variable and is remembered", {"/sf/c.sf2"}, fromVariable, {"/sf/c.sf2"}},
      {"the latest named is the one remembered", {}, {}, {"/sf/c.sf2"}},
  };
  for (const Step& s : steps) {
    auto impostazioni = settings();  // each step a run of its own
    EXPECT_EQ(pilaSoundFont(s.named, s.variable, *impostazioni), s.expected) << s.what;
  }
}

}  // namespace
