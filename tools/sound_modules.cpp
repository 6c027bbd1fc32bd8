// fonivar-cli itself: it loads its core library, and for it the sound
// modules, and runs the command in the core.
#include "tools/sound_modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// The folder of the running program, links resolved: the kernel's link when
// /proc is there, else the name it was started by (a chroot may lack /proc).
// Empty when neither names it.
std::string cartellaProgramma() {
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

// cartella followed by relativa, each leading "../" taken off its end.
std::string unisci(std::string cartella, std::string relativa) {
  while (relativa.rfind("../", 0) == 0 && cartella.find('/') != std::string::npos) {
    cartella.erase(cartella.rfind('/'));
    relativa.erase(0, 3);
  }
  return cartella + "/" + relativa;
}

// Whether the file at path holds every segment its ELF header lists. The
// dynamic loader maps them without looking, and a page past the end of a cut
// file would kill the program with SIGBUS.
bool intero(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // dlopen says why
  struct stat st;
  ElfW(Ehdr) testa;
  bool ok = fstat(fd, &st) == 0 && pread(fd, &testa, sizeof testa, 0) == ssize_t(sizeof testa) &&
            std::memcmp(testa.e_ident, ELFMAG, SELFMAG) == 0 && testa.e_phentsize == sizeof(ElfW(Phdr));
  const uint64_t fine = ok ? uint64_t(st.st_size) : 0;
  for (unsigned i = 0; ok && i < testa.e_phnum; ++i) {
    ElfW(Phdr) p;
    ok = pread(fd, &p, sizeof p, off_t(testa.e_phoff + i * sizeof p)) == ssize_t(sizeof p) &&
         (p.p_type != PT_LOAD || (p.p_offset <= fine && p.p_filesz <= fine - p.p_offset));
  }
  close(fd);
  return ok;
}

// The table of file through its entry point, or nullptr after saying why.
// Every table begins with its firma.
const void* caricaOggetto(const char* file, const char* entrata) {
  std::string cartella = cartellaProgramma();
  if (cartella.empty()) {
    std::fprintf(stderr, "fonivar-cli: cannot find its own folder, where %s is looked for\n", file);
    return nullptr;
  }
  // The build tree keeps the modules next to the program; an installation in
  // their own folder under the library folder.
  const std::string candidati[] = {cartella + "/" + file, unisci(cartella, FONIVAR_MODULE_DIR) + "/" + file};
  for (const std::string& percorso : candidati) {
    if (access(percorso.c_str(), F_OK) != 0) continue;
    if (!intero(percorso)) {
      std::fprintf(stderr, "fonivar-cli: cannot load %s: not a whole shared object\n", percorso.c_str());
      return nullptr;
    }
    void* modulo = dlopen(percorso.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!modulo) {
      std::fprintf(stderr, "fonivar-cli: cannot load %s: %s\n", percorso.c_str(), dlerror());
      return nullptr;
    }
    auto tabella = reinterpret_cast<const void* (*)()>(dlsym(modulo, entrata));
    const void* t = tabella ? tabella() : nullptr;
    if (!t || std::strcmp(*static_cast<const char* const*>(t), kFirmaModuli) != 0) {
      std::fprintf(stderr, "fonivar-cli: %s is not the module of this fonivar-cli (%s)\n", percorso.c_str(),
                   kFirmaModuli);
      return nullptr;
    }
    return t;  // loaded for the rest of the run
  }
  std::fprintf(stderr, "fonivar-cli: %s is missing: it is looked for in %s and in %s\n", file,
               cartella.c_str(), unisci(cartella, FONIVAR_MODULE_DIR).c_str());
  return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  auto core = static_cast<const BibliotecaCore*>(caricaOggetto(kBibliotecaCore, "fonivar_core_library"));
  return core ? core->main(argc, argv, caricaOggetto) : 1;
}
