/*
 * Keeps the first failure of standard output and its errno, so that later calls cannot replace the
 * reason, and turns it into the exit status.
 */
#include "tools/uscita.h"

#include <cerrno>
#include <cstring>

namespace {
bool fallita = false;
int motivo = 0;
}  // namespace

bool uscitaFallita() {
  if (!fallita && std::ferror(stdout)) {
    fallita = true;
    motivo = errno;
  }
  return fallita;
}

int esitoUscita(int status) {
  const int prima = errno;
  // Cleared so that a reason noted here comes from this flush; a reason of 0 is reported as EIO.
  errno = 0;
  const bool scaricata = std::fflush(stdout) == 0;
  if (!fallita && !scaricata) {
    fallita = true;
    motivo = errno;
  }
  errno = prima;
  if (!uscitaFallita()) return status;
  if (motivo != EPIPE) std::fprintf(stderr, "fonivar-cli: cannot write the standard output: %s\n",
                                    std::strerror(motivo != 0 ? motivo : EIO));
  return status == 0 ? 1 : status;
}
