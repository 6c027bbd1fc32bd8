#pragma once
// An output file that replaces its target only once it is complete. It is
// written to a new file beside the target (in the same folder, so that the
// rename is atomic), which conferma() renames over the target; otherwise it
// is removed and the target stays as it was. The new file gets the mode any
// new file gets (0666 less the umask); put over an existing target, it takes
// that target's permissions. A target that exists and is not a regular file
// (a terminal, /dev/null, a pipe) is written directly: it holds nothing to
// keep. A symbolic link to a file is followed; a target that cannot be
// written is not replaced.
#include <string>
#include <vector>

class MidiSongWave;

class UscitaSicura {
 public:
  explicit UscitaSicura(const std::string& destinazione);
  // Removes the file written unless it was put in place.
  ~UscitaSicura();
  UscitaSicura(const UscitaSicura&) = delete;
  UscitaSicura& operator=(const UscitaSicura&) = delete;

  // Creates the file to write (empty); false, errno set, when it cannot be.
  bool apri();
  // The file to write: a new one, named as the target with a hidden prefix
  // (the extension kept), or the target itself when it is written directly.
  const std::string& percorso() const { return scrittura_; }
  // Syncs the file and renames it over the target; false when it cannot,
  // the file then removed.
  [[nodiscard]] bool conferma();
  // Removes the file written; the target stays as it was.
  void scarta();

 private:
  std::string destinazione_;
  std::string scrittura_;
  bool diretta_ = false;
  bool aperta_ = false;
};

// True when a and b are the same file (device and inode), whatever the
// names and links that reach it; false when either cannot be read.
bool stessoFile(const std::string& a, const std::string& b);

// True after a one-line message on standard error when writing uscita would
// overwrite one of the performance's inputs: the song, its sample list, one
// of its samples (song may be null before it loads) or one of soundFonts.
bool rifiutaUscita(const std::string& uscita, const std::string& canzone, const MidiSongWave* song,
                   const std::vector<std::string>& soundFonts);
