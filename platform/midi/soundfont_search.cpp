/*
 * Builds lists of SoundFont paths, from a ':'-separated string or by looking through folders on
 * disk. The search turns the environment into folders, gathers candidates in order of preference,
 * then drops those whose resolved path came up before. The same splitting serves the XDG folders
 * and the named stack. Nothing is kept between calls.
 */
#include "platform/midi/soundfont_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace {
const char kDebianDefault[] = "/usr/share/sounds/sf2/default-GM.sf2";

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hasSoundFontName(const std::string& name) {
  // Five characters leave at least one before the extension and keep the substr below in range.
  // Hidden files are left out, and the match minds case: "a.SF2" does not pass.
  if (name.size() < 5 || name[0] == '.') return false;
  std::string ext = name.substr(name.size() - 4);
  return ext == ".sf2" || ext == ".sf3";
}

// The SoundFonts of one folder, by name in byte order.
std::vector<std::string> folderSoundFonts(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (hasSoundFontName(name) && isFile(folder + "/" + name)) names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order, so the sort is what makes the list the same from run to run.
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = folder + "/" + name;
  return names;
}

// XDG folders are absolute; relative entries are ignored.
void addFolder(std::vector<std::string>& folders, const std::string& folder) {
  if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
}
}  // namespace

std::vector<std::string> soundFontList(const char* list) {
  std::vector<std::string> paths;
  if (!list) return paths;
  std::string rest = list;
  size_t start = 0;
  // For "a::b" the colons at 1 and 2 give "a" and then an empty entry that is skipped; "b" ends at
  // size 4, and start becomes 5, which ends the loop.
  while (start <= rest.size()) {
    size_t colon = rest.find(':', start);
    if (colon == std::string::npos) colon = rest.size();
    if (colon > start) paths.push_back(rest.substr(start, colon - start));
    start = colon + 1;
  }
  return paths;
}

std::vector<std::string> searchSoundFonts(const LeggiAmbiente& getenv) {
  std::vector<std::string> folders;
  const char* dataHome = getenv("XDG_DATA_HOME");
  // An empty variable counts as unset. A relative one is dropped by addFolder without falling back
  // to HOME.
  if (dataHome && *dataHome) {
    addFolder(folders, dataHome);
  } else if (const char* home = getenv("HOME")) {
    addFolder(folders, std::string(home) + "/.local/share");
  }
  const char* dataDirs = getenv("XDG_DATA_DIRS");
  for (const std::string& d : soundFontList(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share"))
    addFolder(folders, d);

  std::vector<std::string> candidates;
  if (isFile(kDebianDefault)) candidates.push_back(kDebianDefault);
  for (const std::string& folder : folders)
    for (std::string& path : folderSoundFonts(folder + "/sounds/sf2")) candidates.push_back(std::move(path));

  std::vector<std::string> found;
  std::set<std::string> seen;
  for (std::string& path : candidates) {
    char real[PATH_MAX];
    // Resolving links makes a link and its target one key, so the earlier candidate stays, under
    // its own unresolved path. A path that cannot be resolved is its own key.
    std::string key = realpath(path.c_str(), real) ? std::string(real) : path;
    if (seen.insert(key).second) found.push_back(std::move(path));
  }
  return found;
}

std::vector<std::string> soundFontStack(const std::vector<std::string>& named, const LeggiAmbiente& getenv) {
  if (!named.empty()) return named;
  return soundFontList(getenv("FONIVAR_SOUNDFONT"));
}
