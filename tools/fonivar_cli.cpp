// fonivar-cli: the player's command-line front end, run by the program once
// it has loaded the core library.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/catalogo.h"
#include "tools/commands.h"
#include "tools/sound_modules.h"

namespace {
struct Command {
  const char* name;
  int (*run)(int, char**);
  const char* usage;
};

const Command kCommands[] = {
    {"dump", cmdDump, "dump FILE"},
    {"devices", cmdDevices, "devices"},
    {"play", cmdPlay, "play FILE [--device K] [--tempo PERCENT] [--transpose N] [--loop]  (play --help: its keys)"},
    {"render", cmdRender, "render FILE OUT.wav|.flac|.ogg [--device 0|1] [--script S] [--tempo PERCENT] [--transpose N] [--loop]"},
    {"log", cmdLog, "log FILE [--device 0|1] [--script S] [--tempo PERCENT] [--transpose N] [--loop]"},
};

int usage() {
  std::fprintf(stderr, "usage:\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  fonivar-cli %s\n", c.usage);
  return 2;
}

int avvia(int argc, char** argv, CaricaOggetto carica) {
  usaCaricatore(carica);
  avviaTraduzioni(cartellaEseguibile());
  // A reader that goes away is a write error (EPIPE), which each command
  // handles; play takes SIGPIPE over while it listens for signals.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2) return usage();
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  return usage();
}

const BibliotecaCore kBiblioteca{kFirmaModuli, avvia};
}  // namespace

extern "C" const BibliotecaCore* fonivar_core_library() { return &kBiblioteca; }
