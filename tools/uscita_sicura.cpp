/*
 * Writes an output beside its target and moves it into place only when complete, and refuses
 * outputs that are also inputs. The caller runs apri(), writes to percorso(), then calls
 * conferma(); scarta(), also run by the destructor, removes what was not confirmed. aperta_ marks
 * that there is something to confirm or remove, and diretta_ that the target itself is written, so
 * neither step touches it.
 */
#include "tools/uscita_sicura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "play/midisong_wave.h"

UscitaSicura::UscitaSicura(const std::string& destinazione) : destinazione_(destinazione) {
  struct stat st;
  // Resolved first because a rename over the link would replace the link and not the file it leads
  // to.
  if (lstat(destinazione_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char vero[PATH_MAX];
    if (realpath(destinazione_.c_str(), vero)) destinazione_ = vero;
  }
  scrittura_ = destinazione_;
}

UscitaSicura::~UscitaSicura() { scarta(); }

bool UscitaSicura::apri() {
  if (aperta_) return true;
  struct stat st;
  if (stat(destinazione_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      diretta_ = true;
      aperta_ = true;
      return true;
    }
    // A target that could not be written in place is not replaced either.
    if (access(destinazione_.c_str(), W_OK) != 0) return false;
  }
  const size_t barra = destinazione_.rfind('/');
  // The folder keeps its slash: "out/a.wav" gives "out/" and "a.wav". A bare name gives an empty
  // folder, the current one.
  const std::string cartella = barra == std::string::npos ? std::string() : destinazione_.substr(0, barra + 1);
  const std::string nome = destinazione_.substr(barra == std::string::npos ? 0 : barra + 1);
  static const char kLettere[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device caso;
  for (int tentativo = 0; tentativo < 100; ++tentativo) {
    std::string prova = cartella + ".fonivar-";
    for (int i = 0; i < 8; ++i) prova += kLettere[caso() % (sizeof kLettere - 1)];
    prova += "-" + nome;
    // O_EXCL makes creation fail if the name exists, so no other file is opened by chance; another
    // name is then tried, up to 100 times. The file is closed at once, as the caller opens it by
    // name.
    int fd = open(prova.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    close(fd);
    scrittura_ = prova;
    aperta_ = true;
    return true;
  }
  return false;
}

bool UscitaSicura::conferma() {
  if (!aperta_) return false;
  if (diretta_) return true;
  bool ok = false;
  int fd = open(scrittura_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // Synced before the rename, so that the target's name does not come to stand for data not yet
    // on disk.
    ok = fsync(fd) == 0;
    struct stat st;
    if (ok && stat(destinazione_.c_str(), &st) == 0) {
      if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Another owner cannot be given: the file stays the writer's.
      }
      // After fchown, which may clear the set-user-ID and set-group-ID bits.
      ok = fchmod(fd, st.st_mode & 07777) == 0;
    }
    close(fd);
  }
  if (ok && rename(scrittura_.c_str(), destinazione_.c_str()) == 0) {
    // From here the temporary name is gone, and scarta() has nothing to remove.
    aperta_ = false;
    return true;
  }
  scarta();
  return false;
}

void UscitaSicura::scarta() {
  if (aperta_ && !diretta_) unlink(scrittura_.c_str());
  aperta_ = false;
}

bool stessoFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // A file that does not exist fails stat, so a new output matches no input.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {
// Returns what the output would overwrite, worded for the message, or an empty string. Sample
// names are tried both as stored and as resolved against the song's path, since either form may be
// there.
const char* ingressoSovrascritto(const std::string& uscita, const std::string& canzone, const MidiSongWave* song,
                                 const std::vector<std::string>& soundFonts) {
  if (stessoFile(uscita, canzone)) return "the song";
  if (stessoFile(uscita, trovaLista(canzone))) return "its sample list";
  // A list that failed to load leaves its names, those past the failure as
  // written in the list.
  if (song)
    for (int k = 1; k <= MidiSongWave::MaxWav; ++k)
      if (!song->NomeWav[k].empty() && (stessoFile(uscita, song->NomeWav[k]) ||
                                        stessoFile(uscita, percorsoCampione(canzone, song->NomeWav[k]))))
        return "one of its samples";
  for (const std::string& f : soundFonts)
    if (stessoFile(uscita, f)) return "a SoundFont";
  return "";
}
}  // namespace

bool rifiutaUscita(const std::string& uscita, const std::string& canzone, const MidiSongWave* song,
                   const std::vector<std::string>& soundFonts) {
  const char* ingresso = ingressoSovrascritto(uscita, canzone, song, soundFonts);
  if (*ingresso == '\0') return false;
  std::fprintf(stderr, "fonivar-cli: '%s' is %s: it is not overwritten\n", uscita.c_str(), ingresso);
  return true;
}
