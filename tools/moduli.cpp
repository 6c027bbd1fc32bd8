// The sound modules as the commands reach them, loaded by the program's
// loader, and the subcommands that run in one.
#include "tools/commands.h"
#include "tools/sound_modules.h"

namespace {
CaricaOggetto caricatore = nullptr;

template <class Tabella>
const Tabella* carica(const char* file, const char* entrata) {
  return caricatore ? static_cast<const Tabella*>(caricatore(file, entrata)) : nullptr;
}
}  // namespace

void usaCaricatore(CaricaOggetto carica) { caricatore = carica; }

const ModuloSuono* moduloSuono() {
  static const ModuloSuono* modulo = carica<ModuloSuono>("fonivar-sound.so", "fonivar_sound_module");
  return modulo;
}

const ModuloPorte* moduloPorte() {
  static const ModuloPorte* modulo = carica<ModuloPorte>("fonivar-ports.so", "fonivar_ports_module");
  return modulo;
}

// In fonivar-cli these two run in fonivar-sound, which has their own
// definitions.
int cmdPlay(int argc, char** argv) {
  const ModuloSuono* m = moduloSuono();
  return m ? m->play(argc, argv) : 1;
}

int cmdRender(int argc, char** argv) {
  const ModuloSuono* m = moduloSuono();
  return m ? m->render(argc, argv) : 1;
}
