// Where the synthesizer looks for SoundFonts: the default search through the
// XDG data folders, FONIVAR_SOUNDFONT's list, and the stack of a run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/midi/soundfont_search.h"
#include "support/test_files.h"

namespace {
using Paths = std::vector<std::string>;
const char kDebianDefault[] = "/usr/share/sounds/sf2/default-GM.sf2";

struct Ambiente {
  std::map<std::string, std::string> vars;
  LeggiAmbiente lettore() const {
    // The reader holds this and hands out pointers into vars, so the Ambiente must outlive it. A
    // name absent from vars gives null, as an unset variable does, which differs from one set to
    // "".
    return [this](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    };
  }
};

std::string folder(const std::string& path) {
  std::string whole;
  // Makes one prefix per pass: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the leading
  // slash, and a folder that already exists only makes mkdir fail, which is ignored.
  for (size_t start = 1; start <= path.size(); ++start) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    whole = path.substr(0, slash);
    mkdir(whole.c_str(), 0755);
    start = slash;
  }
  return path;
}

std::string file(const std::string& path) {
  // The file stays empty, so the lists expected below rest on names and file kinds, not on
  // contents.
  FILE* f = std::fopen(path.c_str(), "w");
  if (f) std::fclose(f);
  return path;
}

// The search on this machine starts with Debian's alternative (installed
// with fluid-soundfont-gm); the rest is what the test's folders hold.
Paths afterDefault(const Paths& found) {
  EXPECT_FALSE(found.empty());
  // EXPECT_FALSE does not stop the function, so this return keeps front() and begin() + 1 off an
  // empty list.
  if (found.empty()) return found;
  EXPECT_EQ(found.front(), kDebianDefault);
  return Paths(found.begin() + 1, found.end());
}

TEST(SoundFontSearch, DataHomeThenEachDataDirInByteOrderOfNamesWithinAFolder) {
  std::string root = tempDir() + "/xdg";
  std::string home = folder(root + "/home/sounds/sf2");
  std::string first = folder(root + "/first/sounds/sf2");
  std::string second = folder(root + "/second/sounds/sf2");
  folder(root + "/empty");  // no sounds/sf2 at all
  // Only the first four are expected back, as B.sf3, _x.sf2, a.sf2, b.sf2: in bytes 'B' is 0x42,
  // '_' 0x5F and 'a' 0x61. The ending is matched by case, and a leading dot hides a file.
  for (const char* name : {"b.sf2", "a.sf2", "B.sf3", "_x.sf2", "notes.txt", ".hidden.sf2", "upper.SF2", "sf2"})
    file(home + "/" + name);
  folder(home + "/folder.sf2");  // a folder, not a file
  file(first + "/z.sf3");
  file(second + "/m.sf2");
  // By name also-z.sf2 would come before m.sf2, but its target was already found under first, so
  // it is not expected.
  ASSERT_EQ(symlink((first + "/z.sf3").c_str(), (second + "/also-z.sf2").c_str()), 0);  // the same file again
  ASSERT_EQ(symlink((root + "/nowhere.sf2").c_str(), (second + "/dangling.sf2").c_str()), 0);

  Ambiente env;
  // HOME is set to show that XDG_DATA_HOME takes its place. The entries of XDG_DATA_DIRS that
  // yield nothing must not keep the search from first and second.
  env.vars = {{"HOME", root + "/not-used"},
              {"XDG_DATA_HOME", root + "/home"},
              {"XDG_DATA_DIRS", root + "/empty:relative/dir::" + root + "/first:" + root + "/second"}};
  EXPECT_EQ(afterDefault(searchSoundFonts(env.lettore())),
            (Paths{home + "/B.sf3", home + "/_x.sf2", home + "/a.sf2", home + "/b.sf2", first + "/z.sf3",
                   second + "/m.sf2"}));
}

TEST(SoundFontSearch, WithoutTheVariablesHomeLocalShareThenUsrLocalShareAndUsrShare) {
  std::string home = tempDir() + "/home-only";
  std::string mine = folder(home + "/.local/share/sounds/sf2");
  file(mine + "/mine.sf2");
  // Variables set to "" must give the same result as unset ones.
  for (const std::map<std::string, std::string>& vars :
       {std::map<std::string, std::string>{{"HOME", home}},
        std::map<std::string, std::string>{{"HOME", home}, {"XDG_DATA_HOME", ""}, {"XDG_DATA_DIRS", ""}}}) {
    Ambiente env;
    env.vars = vars;
    Paths found = afterDefault(searchSoundFonts(env.lettore()));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), mine + "/mine.sf2");
    // Debian's two: FluidR3_GM.sf2 is the alternative already listed, so it
    // does not come again; TimGM6mb.sf2 follows from /usr/share.
    EXPECT_EQ(std::count(found.begin(), found.end(), "/usr/share/sounds/sf2/FluidR3_GM.sf2"), 0);
    // Only the two ends are checked, so other SoundFonts installed between them do no harm.
    EXPECT_EQ(found.back(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
  }
  // Without a home, the system folders alone.
  Ambiente none;
  EXPECT_EQ(afterDefault(searchSoundFonts(none.lettore())).back(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
}

TEST(SoundFontSearch, AColonSeparatedListLeavesOutEmptyEntries) {
  // Only the colon separates, so a space stays in its path; a null list stands for the unset
  // variable.
  struct Case {
    const char* list;
    Paths paths;
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {":", {}},
      {"/a.sf2", {"/a.sf2"}},
      {"/a.sf2:b c.sf2", {"/a.sf2", "b c.sf2"}},
      {"::/a.sf2::/b.sf3:", {"/a.sf2", "/b.sf3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(soundFontList(c.list), c.paths) << (c.list ? c.list : "(unset)");
}

TEST(SoundFontSearch, TheNamedStackBeatsTheVariableWhichBeatsNothing) {
  Ambiente env;
  EXPECT_EQ(soundFontStack({}, env.lettore()), Paths{});
  env.vars["FONIVAR_SOUNDFONT"] = "/v1.sf2:/v2.sf2";
  EXPECT_EQ(soundFontStack({}, env.lettore()), (Paths{"/v1.sf2", "/v2.sf2"}));
  // The variable is still set here, so the named stack replaces it rather than joining it, and
  // keeps its own order, n2 before n1.
  EXPECT_EQ(soundFontStack({"/n2.sf2", "/n1.sf2"}, env.lettore()), (Paths{"/n2.sf2", "/n1.sf2"}));
}

}  // namespace
