#include "tools/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool leggiOpzioni(int argc, char** argv, bool allowScript, Opzioni& o) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long d = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || d < 0 || d > 127) {
        std::fprintf(stderr, "fonivar-cli: bad device number '%s'\n", argv[i]);
        return false;
      }
      o.device = static_cast<int>(d);
    } else if (allowScript && std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      std::string errore;
      if (!leggiScript(argv[++i], o.script, errore)) {
        std::fprintf(stderr, "fonivar-cli: bad script: %s\n", errore.c_str());
        return false;
      }
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "fonivar-cli: unknown option '%s'\n", argv[i]);
      return false;
    } else {
      o.posizionali.push_back(argv[i]);
    }
  }
  return true;
}
