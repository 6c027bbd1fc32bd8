#include "platform/apri_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
// Closes fd keeping the errno that explains the refusal.
int rifiuta(int fd, int errore) {
  close(fd);
  errno = errore;
  return -1;
}
}  // namespace

int apriLettura(const char* path) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) return rifiuta(fd, errno);
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) return rifiuta(fd, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  int modo = fcntl(fd, F_GETFL);
  if (modo < 0 || fcntl(fd, F_SETFL, modo & ~O_NONBLOCK) != 0) return rifiuta(fd, errno);
  return fd;
}

std::FILE* apriFileLettura(const char* path) {
  int fd = apriLettura(path);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (!f) rifiuta(fd, errno);
  return f;
}

uint64_t limiteMemoria() {
  const uint64_t kGiB = uint64_t(1) << 30;
  // The machine's memory, not what is free at the moment: the same file is
  // taken or refused whatever else runs.
  long pagine = sysconf(_SC_PHYS_PAGES);
  long pagina = sysconf(_SC_PAGESIZE);
  if (pagine <= 0 || pagina <= 0) return kGiB;
  return std::min(kGiB, uint64_t(pagine) * uint64_t(pagina) / 4);
}
