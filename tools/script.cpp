/*
 * Turns the text of a script into a list of commands and performs them on a song. leggiScript
 * checks each part between semicolons against the table of names and appends what passes;
 * programma schedules the list, and each scheduled call goes through esegui. Channels stay 1 to 16
 * up to esegui, which makes them indexes 0 to 15.
 */
#include "tools/script.h"

#include <sstream>

namespace {
// argomento says that a number must follow the word; canale, that this number is a channel and not
// seconds.
struct Nome {
  const char* nome;
  Comando::Tipo tipo;
  bool argomento;
  bool canale;
};
const Nome kNomi[] = {
    {"fw", Comando::kFw, true, false},       {"bw", Comando::kBw, true, false},
    {"mute", Comando::kMute, true, true},    {"unmute", Comando::kUnmute, true, true},
    {"solo", Comando::kSolo, true, true},    {"allon", Comando::kAllOn, false, false},
    {"alloff", Comando::kAllOff, false, false}, {"stop", Comando::kStop, false, false},
};
}  // namespace

// comandi is not cleared, and a failure leaves the commands of the earlier parts in it.
bool leggiScript(const std::string& testo, std::vector<Comando>& comandi, std::string& errore) {
  std::stringstream parti(testo);
  std::string parte;
  while (std::getline(parti, parte, ';')) {
    std::istringstream in(parte);
    std::string parola;
    long long ms;
    if (!(in >> ms)) {
      // A blank part is skipped, so a script may end with a semicolon.
      if (in.eof() && parte.find_first_not_of(" \t\n") == std::string::npos) continue;
      errore = "expected a time in ms: '" + parte + "'";
      return false;
    }
    if (ms < 0 || ms > 0xFFFFFFFFLL || !(in >> parola)) {
      errore = "expected a command: '" + parte + "'";
      return false;
    }
    const Nome* trovato = nullptr;
    for (const Nome& n : kNomi)
      if (parola == n.nome) trovato = &n;
    if (!trovato) {
      errore = "unknown command '" + parola + "'";
      return false;
    }
    int valore = 0;
    if (trovato->argomento && !(in >> valore)) {
      errore = "'" + parola + "' needs a number";
      return false;
    }
    if (trovato->canale && (valore < 1 || valore > 16)) {
      errore = "channels are 1 to 16: '" + parte + "'";
      return false;
    }
    if (!trovato->canale && trovato->argomento && valore < 0) {
      errore = "seconds must not be negative: '" + parte + "'";
      return false;
    }
    // Catches what the number left unread: "5000 fw 1.5" gives valore 1 and is refused for ".5".
    std::string resto;
    if (in >> resto) {
      errore = "unexpected '" + resto + "' in '" + parte + "'";
      return false;
    }
    comandi.push_back({static_cast<uint32_t>(ms), trovato->tipo, valore});
  }
  return true;
}

void esegui(const Comando& c, MidiSongWave& song) {
  switch (c.tipo) {
    case Comando::kFw:
      song.Forward(c.valore);
      break;
    case Comando::kBw:
      song.Backward(c.valore);
      break;
    case Comando::kMute:
      song.ToggleChan(static_cast<uint8_t>(c.valore - 1), 0);
      break;
    case Comando::kUnmute:
      song.ToggleChan(static_cast<uint8_t>(c.valore - 1), 1);
      break;
    case Comando::kSolo:
      // "solo 5" switches off indexes 0 to 3 and 5 to 15, then switches on 4, which may have been
      // muted.
      for (uint8_t i = 0; i < 16; ++i)
        if (i != c.valore - 1) song.ToggleChan(i, 0);
      song.ToggleChan(static_cast<uint8_t>(c.valore - 1), 1);
      break;
    case Comando::kAllOn:
    case Comando::kAllOff:
      for (uint8_t i = 0; i < 16; ++i) song.ToggleChan(i, c.tipo == Comando::kAllOn ? 1 : 0);
      break;
    case Comando::kStop:
      song.Smetti();
      song.StopSound();
      break;
  }
}

void programma(const std::vector<Comando>& comandi, SimTime& time, MidiSongWave& song) {
  // The command is copied into the callback, but song is held by reference and must outlive the
  // scheduled calls.
  for (const Comando& c : comandi) time.at(c.ms, [c, &song] { esegui(c, song); });
}
