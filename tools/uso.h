#pragma once
// What fonivar-cli and each of its commands print for --help (on standard
// output) and, their usage lines alone, after a usage error (on standard
// error).

struct UsoComando {
  const char* nome;     // the command, "" for fonivar-cli itself
  const char* uso;      // its usage lines, "usage: ..."
  const char* opzioni;  // the rest of its help
};

extern const UsoComando kUsoCli;
extern const UsoComando kUsoDump;
extern const UsoComando kUsoDevices;
extern const UsoComando kUsoPlay;
extern const UsoComando kUsoRender;
extern const UsoComando kUsoLog;

// The usage lines on standard error; 2, the status of a usage error.
int erroreUso(const UsoComando& comando);
// The whole help on standard output; the status to exit with (0, or 1 when
// it could not be written).
int aiuto(const UsoComando& comando);
// "fonivar-cli VERSION" and the same status.
int versione();
