// The window's SoundFonts: --soundfont taken out of its arguments, and the
// stack remembered between runs.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <memory>

#include "support/test_files.h"
#include "ui/soundfont_ricordati.h"

namespace {
using Paths = std::vector<std::string>;

// Each literal becomes one entry, and an empty one stays as an empty entry: args({"--soundfont",
// ""}) has two, so an empty value can be told from a missing one.
QList<QByteArray> args(std::initializer_list<const char*> a) {
  QList<QByteArray> l;
  for (const char* s : a) l.append(QByteArray(s));
  return l;
}

// togliSoundFont edits the list in place and gathers the names in the order given. The option
// takes whatever argument follows it, even one spelled like itself, and an option with no value or
// an empty one makes the call fail.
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
    // The call takes the options out of the list it is given, so it works on a copy and the case
    // keeps its input.
    QList<QByteArray> a = c.given;
    Paths soundFonts;
    ASSERT_EQ(togliSoundFont(a, soundFonts), c.ok);
    // After a refusal only the result counts: the contents of both lists are not compared, and the
    // last two fields of such a row are placeholders.
    if (!c.ok) continue;
    EXPECT_EQ(soundFonts, c.soundFonts);
    EXPECT_EQ(a, c.rest);
  }
}

// The steps share one file, so their order matters: each row expects what the rows before it left
// there.
TEST(SoundFontRicordati, TheStackNamedIsRememberedForTheRunsThatNameNone) {
  const QString file = QString::fromStdString(tempDir() + "/ricordati.conf");
  // Every call opens the file anew. A QSettings writes its pending changes when it is destroyed,
  // so the next one reads what the last one set.
  auto settings = [&file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
  // The space and the accented letter check that a path comes back from the INI file exactly as it
  // was stored.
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
    // The names given win, then the variable, then the stored stack, and only the names given are
    // stored: /env/v.sf2 is returned in its own step and gone in the next.
    EXPECT_EQ(pilaSoundFont(s.named, s.variable, *impostazioni), s.expected) << s.what;
  }
}

// The accepted range is 16 to 65535, tried at both ends and one step outside each. The whole value
// must be a number: "256x" is refused, not read as 256.
TEST(SoundFontRicordati, PolyphonyOptionsLeaveTheOtherArguments) {
  struct Case {
    QList<QByteArray> given;
    bool ok;
    // 0 stands for no polyphony named, as in the first row, which still succeeds.
    int polifonia;
    QList<QByteArray> rest;
  } cases[] = {
      {args({"song.mid"}), true, 0, args({"song.mid"})},
      {args({"--polyphony", "16", "song.mid"}), true, 16, args({"song.mid"})},
      {args({"--soundfont", "a.sf2", "--polyphony", "65535"}), true, 65535, args({"--soundfont", "a.sf2"})},
      {args({"--polyphony", "64", "--polyphony", "1000"}), true, 1000, args({})},  // the last counts
      {args({"--polyphony", "15"}), false, 0, {}},
      {args({"--polyphony", "65536"}), false, 0, {}},
      {args({"--polyphony", "256x"}), false, 0, {}},
      {args({"--polyphony", ""}), false, 0, {}},
      {args({"song.mid", "--polyphony"}), false, 0, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.given.join(' ').toStdString());
    QList<QByteArray> a = c.given;
    int polifonia = 0;
    ASSERT_EQ(togliPolifonia(a, polifonia), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(polifonia, c.polifonia);
    EXPECT_EQ(a, c.rest);
  }
}

TEST(SoundFontRicordati, ThePolyphonyNamedIsRememberedForTheRunsThatNameNone) {
  const QString file = QString::fromStdString(tempDir() + "/polifonia.conf");
  // The first step expects nothing stored, so a file left by an earlier run has to go.
  QFile::remove(file);
  auto settings = [&file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
  struct Step {
    const char* what;
    // A named value of 0 means that the run names none; an expected 0 means that none is
    // remembered either.
    int named, expected;
  } steps[] = {
      {"nothing remembered yet: FluidSynth's own", 0, 0},
      {"named", 512, 512},
      {"remembered in a new run", 0, 512},
      {"the latest named is the one remembered", 32, 32},
      {"and stays", 0, 32},
  };
  for (const Step& s : steps) {
    auto impostazioni = settings();  // each step a run of its own
    EXPECT_EQ(polifoniaScelta(s.named, *impostazioni), s.expected) << s.what;
  }
  // A value edited out of range in the file is no choice.
  for (const char* bad : {"8", "70000", "many"}) {
    // The temporary QSettings ends with this statement, so the bad value, put over the 32 left by
    // the steps, is stored before the next line reads it.
    settings()->setValue("polyphony", bad);
    EXPECT_EQ(polifoniaScelta(0, *settings()), 0) << bad;
  }
  // The stack is remembered beside it, each under its own key.
  auto impostazioni = settings();
  EXPECT_EQ(pilaSoundFont({"/sf/a.sf2"}, {}, *impostazioni), Paths{"/sf/a.sf2"});
  EXPECT_EQ(polifoniaScelta(100, *impostazioni), 100);
  // Opened while the other object is still alive: QSettings objects on the same file in one
  // process see each other's changes at once.
  auto dopo = settings();
  EXPECT_EQ(pilaSoundFont({}, {}, *dopo), Paths{"/sf/a.sf2"});
  EXPECT_EQ(polifoniaScelta(0, *dopo), 100);
}

// The window itself refuses a bad --polyphony before it opens, as a usage
// error, and says what it takes.
TEST(SoundFontRicordati, TheWindowRefusesABadPolyphony) {
  std::string cli = FONIVAR_CLI;
  // The window is looked for in the folder of the command-line program, so FONIVAR_CLI has to
  // contain a slash.
  const std::string fonivar = cli.substr(0, cli.rfind('/')) + "/fonivar";
  if (runCommand("test -x '" + fonivar + "'", nullptr) != 0) GTEST_SKIP() << "no window in this build";
  // These go to the shell unquoted, so "--polyphony 15" arrives as two arguments; the last entry
  // has no value at all.
  for (const char* bad : {"--polyphony 15", "--polyphony 65536", "--polyphony x", "--polyphony"}) {
    std::string out;
    // The temporary HOME keeps the user's own settings out of the run, and the offscreen platform
    // lets Qt start without a display.
    const int status = runCommand("HOME='" + tempDir() + "' QT_QPA_PLATFORM=offscreen '" + fonivar + "' " + bad +
                                      " 2>&1",
                                  &out);
    EXPECT_EQ(status, 2) << bad;
    EXPECT_NE(out.find("fonivar: --polyphony takes a number of voices from 16 to 65535"), std::string::npos)
        << bad << "\n" << out;
    EXPECT_NE(out.find("usage: fonivar [--soundfont SF]... [--polyphony N] [FILE]"), std::string::npos) << out;
  }
}

}  // namespace
