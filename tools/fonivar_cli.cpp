// fonivar-cli: the player's command-line front end, run by the program once
// it has loaded the core library.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/catalogo.h"
#include "song/file_generico.h"
#include "tools/commands.h"
#include "tools/sound_modules.h"
#include "tools/uso.h"

namespace {
struct Command {
  const UsoComando& uso;
  int (*run)(int, char**);
};

const Command kCommands[] = {
    {kUsoDump, cmdDump}, {kUsoDevices, cmdDevices}, {kUsoPlay, cmdPlay}, {kUsoRender, cmdRender}, {kUsoLog, cmdLog},
};

int usage() {
  std::fprintf(stderr, "usage:\n");
  for (const Command& c : kCommands) {
    // Each command's first usage line, without its "usage: ".
    const char* riga = c.uso.uso + std::strlen("usage: ");
    std::fprintf(stderr, "  %.*s\n", int(std::strcspn(riga, "\n")), riga);
  }
  std::fprintf(stderr, "  fonivar-cli --help | --version\n");
  return 2;
}

bool chiedeAiuto(const char* argomento) {
  return std::strcmp(argomento, "--help") == 0 || std::strcmp(argomento, "-h") == 0;
}

int avvia(int argc, char** argv, CaricaOggetto carica) {
  usaCaricatore(carica);
  avviaTraduzioni(cartellaEseguibile());
  // A reader that goes away is a write error (EPIPE), which each command
  // handles; play takes SIGPIPE over while it listens for signals.
  std::signal(SIGPIPE, SIG_IGN);
  FileGenerico::TrattinoIngresso = true;
  if (argc < 2) return usage();
  if (chiedeAiuto(argv[1])) return aiuto(kUsoCli);
  if (std::strcmp(argv[1], "--version") == 0) return versione();
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.uso.nome) != 0) continue;
    // --help anywhere among a command's arguments, before any usage error.
    for (int i = 2; i < argc; ++i)
      if (chiedeAiuto(argv[i])) return aiuto(c.uso);
    return c.run(argc - 2, argv + 2);
  }
  return usage();
}

const BibliotecaCore kBiblioteca{kFirmaModuli, avvia};
}  // namespace

extern "C" const BibliotecaCore* fonivar_core_library() { return &kBiblioteca; }
