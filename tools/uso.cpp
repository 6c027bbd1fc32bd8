/*
 * Holds the help texts of the program and its commands and prints them. Each UsoComando has the
 * command's name, its usage lines, and a description with the options; erroreUso() prints only the
 * usage, aiuto() both. Options that commands share are macros of string literals, which the
 * compiler joins with the literals around them. The printers return the exit status for the caller
 * to pass on.
 */
#include "tools/uso.h"

#include <cstdio>

#include "tools/tasti_esecuzione.h"
#include "tools/uscita.h"

// The options of the commands that perform a song.
#define FONIVAR_OPZIONI_ESECUZIONE                                                            \
  "  --tempo PERCENT     play at PERCENT of the song's tempo (25 to 400)\n"                   \
  "  --transpose N       move every note but channel 10's N semitones (-24 to 24)\n"          \
  "  --loop              start the song again at its end, until stopped\n"                    \
  "  --start TIME        start at TIME of the song: seconds (75, 75.5) or M:SS (1:15)\n"     \
  "  --soundfont FILE    a SoundFont of the synthesizer's stack, the first named first;\n"   \
  "                      repeatable (default: FONIVAR_SOUNDFONT, then the system's)\n"       \
  "  --no-effects        no reverb and no chorus on the synthesizer\n"                       \
  "  --gain G            the synthesizer's gain (0 to 10)\n"                                  \
  "  --polyphony N       voices the synthesizer sounds at once (16 to 65535)\n"

// For render and log, which run on a simulated clock. play describes its own --device, because
// there the number is an entry of the output list and the default is 0, not 1.
#define FONIVAR_OPZIONI_SIMULATE                                                              \
  "  --device 0|1        0 the PC speaker, 1 the MIDI output (the default)\n"                 \
  "  --script S          commands at simulated milliseconds, as the window's buttons:\n"     \
  "                      '5000 fw 10; 9000 bw 30; 12000 mute 3; 13000 unmute 3;\n"           \
  "                      15000 solo 5; 16000 allon; 17000 alloff; 20000 stop'\n"

// Goes last in a command's text: its final line is about FILE and not an option, so options placed
// after it would read as detached.
#define FONIVAR_OPZIONI_COMUNI                                                                \
  "  -h, --help          show this help and exit\n"                                           \
  "FILE '-' reads the song from standard input.\n"

// The text for the program as a whole, hence the empty name. It writes out its own help line,
// since --version has to follow it, and repeats the note on standard input for the same reason.
const UsoComando kUsoCli = {
    "",
    "usage: fonivar-cli COMMAND [ARGUMENT]...\n"
    "       fonivar-cli --help | --version\n",
    "Plays, renders and inspects Standard MIDI Files (and RMI files).\n"
    "\n"
    "Commands:\n"
    "  dump FILE           print the song as loaded, one item a line\n"
    "  devices             list the outputs, as the window does\n"
    "  play FILE           play the song in real time\n"
    "  render FILE OUT     write the performance to OUT.wav, .flac or .ogg\n"
    "  log FILE            list what the performance sends, on a simulated clock\n"
    "\n"
    "Options:\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "'fonivar-cli COMMAND --help' describes a command's options. FILE '-' reads\n"
    "the song from standard input.\n"};

// A macro here must stay next to a literal with no comma between them; a comma would end the
// string and begin another field.
const UsoComando kUsoDump = {
    "dump",
    "usage: fonivar-cli dump FILE\n",
    "Loads FILE as the player does and prints what was loaded, one item a line.\n"
    "\n"
    "Options:\n" FONIVAR_OPZIONI_COMUNI};

// Does not use the common options, whose last line speaks of a FILE that this command does not
// take.
const UsoComando kUsoDevices = {
    "devices",
    "usage: fonivar-cli devices [--soundfonts] [--soundfont FILE]...\n",
    "Lists the outputs: PC Speaker, the built-in synthesizer, then each ALSA port.\n"
    "\n"
    "Options:\n"
    "  --soundfonts        list the SoundFonts the synthesizer loads after it\n"
    "  --soundfont FILE    a SoundFont of the stack, repeatable (implies --soundfonts)\n"
    "  -h, --help          show this help and exit\n"};

// The shared performance options sit between --device and the options that only play has, so a
// change to the macro also shows in render and log.
const UsoComando kUsoPlay = {
    "play",
    "usage: fonivar-cli play FILE... [--device K] [--tempo PERCENT] [--transpose N] [--loop] [--shuffle]\n"
    "       [--start TIME] [--soundfont FILE]... [--no-effects] [--gain G] [--polyphony N] [--trace OUT]\n"
    "       [--trace-start START] [--midi-log LOG]\n",
    "Plays the FILEs in real time, one after another; a folder adds its songs in\n"
    "name order. --loop repeats the whole list when there are several.\n"
    "\n"
    "Options:\n"
    "  --device K          entry K of the output list (fonivar-cli devices): 0 the PC\n"
    "                      speaker (the default), 1 the built-in synthesizer, then ALSA ports\n"
    FONIVAR_OPZIONI_ESECUZIONE
    "  --shuffle           play the songs in random order, each once a round\n"
    "  --trace OUT         write the performance's timing to OUT afterwards (one song)\n"
    "  --trace-start START write the trace's zero on CLOCK_MONOTONIC to START\n"
    "  --midi-log LOG      one recording MIDI output (entry 1) that writes what it is\n"
    "                      sent to LOG\n"
    FONIVAR_OPZIONI_COMUNI};

// Both option groups are shared with log; --threads is added here alone, so it belongs in this
// text and not in a macro.
const UsoComando kUsoRender = {
    "render",
    "usage: fonivar-cli render FILE OUT.wav|.flac|.ogg [--device 0|1] [--script S]\n"
    "       [--tempo PERCENT] [--transpose N] [--loop] [--start TIME]\n"
    "       [--soundfont FILE]... [--no-effects] [--gain G] [--polyphony N]\n"
    "       [--threads N]\n",
    "Writes the performance, on a simulated clock, to a 44100 Hz stereo sound file\n"
    "whose format OUT's extension names.\n"
    "\n"
    "Options:\n" FONIVAR_OPZIONI_SIMULATE FONIVAR_OPZIONI_ESECUZIONE
    "  --threads N         the synthesizer renders on N threads (1 to 16); by default\n"
    "                      as many as the song's density repays, up to the cores\n" FONIVAR_OPZIONI_COMUNI};

// Lists the synthesizer's options although they have no effect here, so that the arguments of a
// render can be given to log unchanged, except --threads and the output file.
const UsoComando kUsoLog = {
    "log",
    "usage: fonivar-cli log FILE [--device 0|1] [--script S]\n"
    "       [--tempo PERCENT] [--transpose N] [--loop] [--start TIME]\n"
    "       [--soundfont FILE]... [--no-effects] [--gain G] [--polyphony N]\n",
    "Lists what the performance sends, on a simulated clock, one line each. The\n"
    "synthesizer's options are accepted and change nothing.\n"
    "\n"
    "Options:\n" FONIVAR_OPZIONI_SIMULATE FONIVAR_OPZIONI_ESECUZIONE FONIVAR_OPZIONI_COMUNI};

// Goes to standard error, so that the usage does not mix with a command's result on standard
// output. The status 2 sets a wrong command line apart from the 1 that esitoUscita() gives for a
// failed write.
int erroreUso(const UsoComando& comando) {
  std::fputs(comando.uso, stderr);
  return 2;
}

int aiuto(const UsoComando& comando) {
  // The usage ends with a line break of its own, so the one in the format leaves a blank line
  // before the description. The texts are passed as arguments and not as the format, so a percent
  // sign in them would print as it is.
  std::printf("%s\n%s", comando.uso, comando.opzioni);
  // Told by address and not by name: the caller must pass kUsoPlay itself, as a copy of it would
  // print without the keys.
  if (&comando == &kUsoPlay) std::printf("\n%s", kAiutoTasti);
  // Help is the command's result here, so a failed write turns the status from 0 into 1, as for
  // other output.
  return esitoUscita(0);
}

// Like aiuto(), ends through esitoUscita(), which flushes the line and reports a failure to write
// it.
int versione() {
  std::printf("fonivar-cli %s\n", FONIVAR_VERSION);
  return esitoUscita(0);
}
