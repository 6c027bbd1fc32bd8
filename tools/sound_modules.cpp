// fonivar-cli itself: it loads its core library, and for it the sound
// modules, and runs the command in the core.
#include "tools/sound_modules.h"

#include "platform/cartella_programma.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// cartella followed by relativa, each leading "../" taken off its end.
std::string unisci(std::string cartella, std::string relativa) {
  while (relativa.rfind("../", 0) == 0 && cartella.find('/') != std::string::npos) {
    cartella.erase(cartella.rfind('/'));
    relativa.erase(0, 3);
  }
  return cartella + "/" + relativa;
}

struct Segmento {
  uint64_t indirizzo, file, inFile, inMemoria;  // p_vaddr, p_offset, p_filesz, p_memsz
};

// Whether [da, da + n) lies in the memory of one of segmenti (in the part
// read from the file, with soloFile); the segment itself, or nullptr.
const Segmento* dentro(const std::vector<Segmento>& segmenti, uint64_t da, uint64_t n, bool soloFile) {
  for (const Segmento& s : segmenti) {
    uint64_t lunghezza = soloFile ? s.inFile : s.inMemoria;
    if (da >= s.indirizzo && da - s.indirizzo <= lunghezza && n <= lunghezza - (da - s.indirizzo)) return &s;
  }
  return nullptr;
}

// Whether the dynamic section, as the loader will see it at its address,
// lies in the file and in a loaded segment, ends within it, and points only
// into the segments: the loader follows it without looking.
bool dinamicaIntera(int fd, uint64_t fine, const ElfW(Phdr)& d, const std::vector<Segmento>& caricati) {
  if (d.p_offset > fine || d.p_filesz > fine - d.p_offset) return false;
  const Segmento* s = dentro(caricati, d.p_vaddr, d.p_memsz, true);
  if (!s) return false;
  const uint64_t da = s->file + (d.p_vaddr - s->indirizzo);
  const uint64_t voci = d.p_memsz / sizeof(ElfW(Dyn));
  std::vector<ElfW(Dyn)> dinamica;
  for (uint64_t i = 0;; ++i) {
    if (i == voci) return false;  // no DT_NULL: the loader would read on past it
    ElfW(Dyn) voce;
    if (pread(fd, &voce, sizeof voce, off_t(da + i * sizeof voce)) != ssize_t(sizeof voce)) return false;
    if (voce.d_tag == DT_NULL) break;
    dinamica.push_back(voce);
  }
  auto valore = [&dinamica](ElfW(Sxword) tag) -> uint64_t {
    for (const ElfW(Dyn)& v : dinamica)
      if (v.d_tag == tag) return v.d_un.d_val;
    return 0;
  };
  // Each table with the entry that gives its size (DT_NULL: none).
  const ElfW(Sxword) tabelle[][2] = {{DT_STRTAB, DT_STRSZ},     {DT_RELA, DT_RELASZ},
                                     {DT_REL, DT_RELSZ},         {DT_JMPREL, DT_PLTRELSZ},
                                     {DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
                                     {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}, {DT_SYMTAB, DT_NULL},
                                     {DT_HASH, DT_NULL},         {DT_GNU_HASH, DT_NULL},
                                     {DT_PLTGOT, DT_NULL},       {DT_INIT, DT_NULL},
                                     {DT_FINI, DT_NULL},         {DT_VERSYM, DT_NULL},
                                     {DT_VERDEF, DT_NULL},       {DT_VERNEED, DT_NULL}};
  for (const ElfW(Dyn)& v : dinamica)
    for (const auto& t : tabelle)
      if (v.d_tag == t[0] && !dentro(caricati, v.d_un.d_ptr, t[1] == DT_NULL ? 1 : valore(t[1]), false))
        return false;
  // Names are offsets into the string table.
  const uint64_t stringhe = valore(DT_STRSZ);
  for (const ElfW(Dyn)& v : dinamica)
    if ((v.d_tag == DT_NEEDED || v.d_tag == DT_SONAME || v.d_tag == DT_RPATH || v.d_tag == DT_RUNPATH) &&
        v.d_un.d_val >= stringhe)
      return false;
  return true;
}

// Whether the file open in fd holds every segment its ELF header lists, and
// a dynamic section that stays within them. The dynamic loader maps them
// without looking: a page past the end of a cut file would kill the program
// with SIGBUS, a damaged dynamic section with SIGSEGV.
bool intero(int fd) {
  struct stat st;
  ElfW(Ehdr) testa;
  bool ok = fstat(fd, &st) == 0 && pread(fd, &testa, sizeof testa, 0) == ssize_t(sizeof testa) &&
            std::memcmp(testa.e_ident, ELFMAG, SELFMAG) == 0 && testa.e_phentsize == sizeof(ElfW(Phdr));
  const uint64_t fine = ok ? uint64_t(st.st_size) : 0;
  std::vector<Segmento> caricati;
  std::vector<ElfW(Phdr)> dinamiche;
  for (unsigned i = 0; ok && i < testa.e_phnum; ++i) {
    ElfW(Phdr) p;
    ok = pread(fd, &p, sizeof p, off_t(testa.e_phoff + i * sizeof p)) == ssize_t(sizeof p) &&
         (p.p_type != PT_LOAD || (p.p_offset <= fine && p.p_filesz <= fine - p.p_offset));
    if (ok && p.p_type == PT_LOAD) caricati.push_back({p.p_vaddr, p.p_offset, p.p_filesz, p.p_memsz});
    if (ok && p.p_type == PT_DYNAMIC) dinamiche.push_back(p);
  }
  for (const ElfW(Phdr)& d : dinamiche) ok = ok && dinamicaIntera(fd, fine, d, caricati);
  return ok;
}

// path opened for reading without blocking: its descriptor, or -1 with errno
// set (EINVAL for anything but a regular file, which a module must be).
int apriModulo(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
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
    // Checked before dlopen, which would block on a FIFO.
    int fd = apriModulo(percorso.c_str());
    if (fd < 0) {
      std::fprintf(stderr, "fonivar-cli: cannot load %s: %s\n", percorso.c_str(),
                   errno == EINVAL ? "not a regular file" : std::strerror(errno));
      return nullptr;
    }
    bool ok = intero(fd);
    close(fd);
    if (!ok) {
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
