#pragma once
// Command-line options shared by the performing subcommands.
#include <string>
#include <vector>

#include "tools/script.h"

struct Opzioni {
  std::vector<std::string> posizionali;
  int device = -1;  // -1: the subcommand's default
  std::vector<Comando> script;
};

// Reads "--device K" and "--script S" among positional arguments; false
// after printing the reason on standard error. allowScript: whether
// --script is accepted.
bool leggiOpzioni(int argc, char** argv, bool allowScript, Opzioni& o);
