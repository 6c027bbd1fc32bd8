/*
 * Turns key presses into actions on the song or on the playback it is loaded in. premi looks for a
 * channel key first, then for the seek and stop keys, then for the other characters; what a script
 * can also ask for goes through esegui. While paused, seeks and stops go to the playback instead
 * of the song.
 */
#include "tools/tasti_esecuzione.h"

#include "play/riproduzione.h"
#include "tools/script.h"

const char kAiutoTasti[] =
    "Keys while a song plays on a terminal:\n"
    "  Space               pause / resume\n"
    "  Left / Right        back / forward 10 seconds\n"
    "  PgDn / PgUp         back / forward 30 seconds\n"
    "  Down / Up           back / forward 60 seconds\n"
    "  1 ... 9, 0          mute or unmute channels 1 to 10\n"
    "  Shift+1 ... Shift+6 mute or unmute channels 11 to 16 (! @ # $ % ^)\n"
    "  s, then a channel   solo that channel\n"
    "  a                   all channels on\n"
    "  + / -               tempo up / down by 5 % (25 % to 400 %)\n"
    "  ] / [               transpose up / down a semitone (-24 to 24)\n"
    "  * / /               volume up / down by 10 % (the built-in synthesizer's)\n"
    "  n / p               next / previous song\n"
    "  q, Escape, Ctrl-C   stop\n"
    "While paused the seek keys move the point it resumes from.\n";

namespace {
// Channel 1 to 16 of a channel key, 0 for any other key. Shift+1 to Shift+6
// as US, UK, Italian, German and Spanish keyboards type them.
int canale(const Tasto& t) {
  if (t.tipo != Tasto::kCarattere) return 0;
  const std::string& c = t.carattere;
  if (c.size() == 1 && c[0] >= '1' && c[0] <= '9') return c[0] - '0';
  if (c == "0") return 10;
  struct Alto {
    const char* carattere;
    int canale;
  };
  // Compared as whole strings, since some of these characters take two bytes in UTF-8. Layouts
  // that differ share a channel: both "^" and "&" give 16.
  static const Alto kAlti[] = {{"!", 11}, {"@", 12},           {"\"", 12},          {"#", 13},  {"\xC2\xA3", 13},
                               {"\xC2\xA7", 13}, {"\xC2\xB7", 13}, {"$", 14}, {"%", 15}, {"^", 16},
                               {"&", 16}};
  for (const Alto& a : kAlti)
    if (c == a.carattere) return a.canale;
  return 0;
}

bool lettera(const Tasto& t, char l) {
  // Setting bit 0x20 makes an ASCII capital small, so "S" (0x53) matches 's' (0x73). l must be a
  // small letter.
  return t.tipo == Tasto::kCarattere && t.carattere.size() == 1 && (t.carattere[0] | 0x20) == l;
}
}  // namespace

void TastiEsecuzione::premi(const Tasto& tasto) {
  const int c = canale(tasto);
  const bool solo = solo_;
  // The wait for a channel lasts one key: after "s", a key that is no channel cancels the solo and
  // still does its own work below.
  solo_ = false;
  if (c != 0) {
    if (solo) {
      esegui({0, Comando::kSolo, c}, song_);
    } else {
      // As the channel's check box: its new state goes to the song.
      song_.ToggleChan(static_cast<uint8_t>(c - 1), song_.Canali[c - 1] ? 0 : 1);
    }
    return;
  }
  // True only with a playback, so the code that gets inPausa as true may use riproduzione_ without
  // checking it.
  const bool inPausa = riproduzione_ && riproduzione_->inPausa();
  switch (tasto.tipo) {
    case Tasto::kSinistra: salta(-10); return;
    case Tasto::kDestra: salta(10); return;
    case Tasto::kPaginaGiu: salta(-30); return;
    case Tasto::kPaginaSu: salta(30); return;
    case Tasto::kGiu: salta(-60); return;
    case Tasto::kSu: salta(60); return;
    case Tasto::kEsc:
      fermata_ = true;
      ferma(inPausa);
      return;
    case Tasto::kCarattere: break;
  }
  if (tasto.carattere == " " && riproduzione_) {
    // Only a request is noted here; the pause lasts until the front end acts on it.
    if (inPausa) ripresa_ = true;
    else riproduzione_->pausa();
    return;
  }
  // "=" counts as "+", which shares its key on a US keyboard, so Shift is not needed.
  if (tasto.carattere == "+" || tasto.carattere == "=") song_.CambiaTempo(song_.PercentoTempo + 5);
  else if (tasto.carattere == "-") song_.CambiaTempo(song_.PercentoTempo - 5);
  else if (tasto.carattere == "]") song_.Trasponi(song_.Semitoni + 1);
  else if (tasto.carattere == "[") song_.Trasponi(song_.Semitoni - 1);
  else if (riproduzione_ && (tasto.carattere == "*" || tasto.carattere == "/"))
    riproduzione_->impostaVolume(riproduzione_->volume() + (tasto.carattere == "*" ? 10 : -10));
  else if (lettera(tasto, 's')) solo_ = true;
  else if (lettera(tasto, 'a')) esegui({0, Comando::kAllOn, 0}, song_);
  else if (lettera(tasto, 'q')) {
    fermata_ = true;
    ferma(inPausa);
  } else if (riproduzione_ && (lettera(tasto, 'n') || lettera(tasto, 'p'))) {
    salto_ = lettera(tasto, 'n') ? 1 : -1;
    ferma(inPausa);
  }
}

void TastiEsecuzione::ferma(bool inPausa) {
  // A paused song is stopped through the playback, a running one by the same command as a script's
  // "stop".
  if (inPausa) riproduzione_->ferma();
  else esegui({0, Comando::kStop, 0}, song_);
}

void TastiEsecuzione::salta(int secondi) {
  if (riproduzione_ && riproduzione_->inPausa()) {
    // Signed 64-bit, so that going back past the start gives a negative number and not a huge
    // unsigned one: from 4000 ms, -10 seconds makes -6000, which becomes 0.
    const int64_t ms = int64_t(riproduzione_->posizione()) + int64_t(secondi) * 1000;
    riproduzione_->vaiA(static_cast<uint32_t>(ms < 0 ? 0 : ms));
    return;
  }
  // The direction is in the command and the seconds are positive: -30 becomes kBw with 30.
  esegui({0, secondi < 0 ? Comando::kBw : Comando::kFw, secondi < 0 ? -secondi : secondi}, song_);
}
