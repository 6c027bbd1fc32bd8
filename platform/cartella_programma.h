#pragma once
// The folder of the running program, links resolved: the kernel's link when
// /proc is there, else the name it was started by (a chroot may lack /proc).
// Empty when neither names it. Inline, for the program's loader too, which
// runs before the core library is loaded.
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

inline std::string cartellaProgramma() {
  std::string programma;
  char percorso[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", percorso, sizeof percorso);
  if (n > 0 && n < ssize_t(sizeof percorso)) {
    programma.assign(percorso, size_t(n));
  } else if (const char* avviato = reinterpret_cast<const char*>(getauxval(AT_EXECFN))) {
    if (char* vero = realpath(avviato, nullptr)) {
      programma = vero;
      std::free(vero);
    }
  }
  size_t barra = programma.rfind('/');
  if (barra == std::string::npos) return std::string();
  return barra == 0 ? std::string("/") : programma.substr(0, barra);
}
