#pragma once
// Translations of the texts the core and fonivar-cli show: the gettext
// catalogue (fonivar.mo) of the user's language, read by the program itself,
// so that a language needs no locale of the system. The source texts are the
// catalogue's keys and what shows where no catalogue holds a text. The
// window's own texts are Qt's (ui/traduzioni.h); both follow lingueRichieste.
#include <string>
#include <vector>

// Marks a text for the catalogue where it is written, when it is shown
// later; the text itself is unchanged. ErroreMsg's, ErroriMsg's and
// ChiediSiNo's literal arguments are marked by the call.
#define N_(testo) testo

// testo in the catalogue in use, else testo itself. The result lives as long
// as the catalogue: until the next load.
const char* traduci(const char* testo);

// The languages the environment asks for, as gettext reads it: the locale is
// LC_ALL, else LC_MESSAGES, else LANG; none when it is unset, C or POSIX
// (C.UTF-8 too); else LANGUAGE's list when it names one, else the locale.
std::vector<std::string> lingueRichieste();

// The names a catalogue of lingua is looked for under, the most precise
// first: "en_US.UTF-8@euro", "en_US.UTF-8", "en_US@euro", "en_US", "en".
std::vector<std::string> formeLingua(const std::string& lingua);

// modello in the catalogue's language with its one "%s" replaced by valore.
std::string traduciCon(const char* modello, const std::string& valore);

// Uses the catalogue in file (a .mo); false, using none, when it cannot be
// read or is not a well-formed catalogue.
bool caricaCatalogo(const std::string& file);

// Uses no catalogue: the source texts.
void nessunCatalogo();

// The folder of the running program, links resolved; empty when unknown.
std::string cartellaEseguibile();

// Loads the first fonivar.mo of lingue (each in its formeLingua) found as
// CARTELLA/NAME/LC_MESSAGES/fonivar.mo in one of cartelle, else none. The
// name it loaded, or empty.
std::string caricaCatalogoPer(const std::vector<std::string>& lingue, const std::vector<std::string>& cartelle);

// The catalogue of the environment's language for a program in
// cartellaProgramma: in locale/ beside it in a build tree, else in
// ../share/locale from it, as installed. The name it loaded, or empty.
std::string avviaTraduzioni(const std::string& cartellaProgramma);
