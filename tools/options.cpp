/*
 * Turns a command's arguments into an Opzioni. leggiOpzioni walks them once, checks numbers and
 * times with strict parsers that refuse trailing text, and stops at the first bad argument with a
 * message on stderr, leaving what was already stored in o. cmdRender takes --threads out
 * beforehand, since here it would be an unknown option. ripeteSenzaFine and applicaOpzioni then
 * work on the filled result.
 */
#include "tools/options.h"

#include "play/riproduzione.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {
// Plain decimal: an optional sign, digits, and with fraction a point and
// digits after them; no blanks, no hexadecimal, no exponent.
bool decimaleSemplice(const char* testo, bool fraction) {
  const char* p = testo;
  if (*p == '+' || *p == '-') ++p;
  const char* cifre = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool intere = p != cifre;
  if (fraction && *p == '.') {
    const char* dopo = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    // Digits on one side of the point are enough: "5." and ".5" pass, while "." alone fails.
    intere = intere || p != dopo;
  }
  return intere && *p == '\0';
}

// A whole decimal number from lo to hi.
bool numero(const char* testo, int lo, int hi, int& valore) {
  if (!decimaleSemplice(testo, false)) return false;
  // std::from_chars accepts a minus sign but no plus, so a leading plus is skipped here.
  const char* inizio = testo + (*testo == '+' ? 1 : 0);
  const char* fine = inizio + std::strlen(inizio);
  long v = 0;
  auto [end, ec] = std::from_chars(inizio, fine, v);
  // A number too big for long sets ec, and valore is written only after the range check, so a
  // refused value leaves the caller's default as it was.
  if (ec != std::errc() || end != fine || v < lo || v > hi) return false;
  valore = static_cast<int>(v);
  return true;
}

// A decimal number, fractions allowed, from lo to hi.
bool decimale(const char* testo, float lo, float hi, float& valore) {
  if (!decimaleSemplice(testo, true)) return false;
  const char* inizio = testo + (*testo == '+' ? 1 : 0);
  const char* fine = inizio + std::strlen(inizio);
  double v = 0;
  auto [end, ec] = std::from_chars(inizio, fine, v, std::chars_format::fixed);
  if (ec != std::errc() || end != fine || !std::isfinite(v) || v < lo || v > hi) return false;
  valore = static_cast<float>(v);
  return true;
}
// Digits, then optionally a point and one to three digits, as milliseconds;
// false when the whole seconds pass limite.
bool secondiInMs(const char* p, const char* fine, uint64_t limite, uint64_t& ms) {
  const char* cifre = p;
  uint64_t intere = 0;
  while (p < fine && *p >= '0' && *p <= '9') {
    intere = intere * 10 + uint64_t(*p++ - '0');
    // Testing after each digit stops a long run of digits before intere can overflow.
    if (intere > limite) return false;
  }
  if (p == cifre) return false;
  uint64_t frazione = 0;
  if (p < fine && *p == '.') {
    const char* dopo = ++p;
    // The first digit weighs 100, so ".5" adds 500 and ".25" adds 250. A fourth digit is left
    // unread, which makes the final p == fine test fail.
    for (uint64_t peso = 100; p < fine && *p >= '0' && *p <= '9' && p - dopo < 3; ++p, peso /= 10)
      frazione += uint64_t(*p - '0') * peso;
    if (p == dopo) return false;
  }
  ms = intere * 1000 + frazione;
  return p == fine;
}
}  // namespace

bool leggiInizio(const char* testo, uint32_t& ms) {
  // The largest signed 32-bit value, in milliseconds, although the result is unsigned.
  const uint64_t kMassimo = 0x7FFFFFFFu;
  const char* fine = testo + std::strlen(testo);
  const char* duePunti = std::strchr(testo, ':');
  uint64_t v = 0;
  if (!duePunti) {
    if (!secondiInMs(testo, fine, kMassimo / 1000, v)) return false;
  } else {
    uint64_t minuti = 0, secondi = 0;
    // The minutes come back multiplied by 1000, so a remainder means a fraction: "1.5:00" is
    // refused. An empty minutes part, as in ":30", fails too.
    if (!secondiInMs(testo, duePunti, kMassimo / 60000, minuti) || minuti % 1000 != 0) return false;
    // Exactly two digits from 00 to 59 must follow the colon, so "1:5" is refused; the length test
    // comes first to keep the reads inside the text.
    if (fine - duePunti < 3 || duePunti[1] < '0' || duePunti[1] > '5' || duePunti[2] < '0' || duePunti[2] > '9')
      return false;
    if (!secondiInMs(duePunti + 1, fine, 59, secondi)) return false;
    // minuti is already in thousandths, so 60 is enough to reach milliseconds: "2:30.5" gives 2000
    // * 60 + 30500 = 150500.
    v = minuti * 60 + secondi;
  }
  // The limits above cover whole units only: "2147483.999" passes them but exceeds kMassimo by 352
  // ms.
  if (v > kMassimo) return false;
  ms = static_cast<uint32_t>(v);
  return true;
}

bool leggiOpzioni(int argc, char** argv, bool allowScript, Opzioni& o) {
  // valore also advances i, so a value isn't examined again as an option: "--tempo --loop" hands
  // "--loop" to numero, which refuses it.
  for (int i = 0; i < argc; ++i) {
    // The value of an option that takes one: "" when it is missing.
    auto valore = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (std::strcmp(argv[i], "--device") == 0) {
      const char* v = valore();
      if (!numero(v, 0, 127, o.device)) {
        std::fprintf(stderr, "fonivar-cli: --device takes an output number from 0 to 127, not '%s'\n", v);
        return false;
      }
    } else if (allowScript && std::strcmp(argv[i], "--script") == 0) {
      const char* v = valore();
      std::string errore;
      if (v[0] == '\0') {
        std::fprintf(stderr, "fonivar-cli: --script takes commands\n");
        return false;
      }
      if (!leggiScript(v, o.script, errore)) {
        std::fprintf(stderr, "fonivar-cli: bad script: %s\n", errore.c_str());
        return false;
      }
    } else if (std::strcmp(argv[i], "--tempo") == 0) {
      const char* v = valore();
      if (!numero(v, 25, 400, o.tempo)) {
        std::fprintf(stderr, "fonivar-cli: --tempo takes a percentage from 25 to 400, not '%s'\n", v);
        return false;
      }
    } else if (std::strcmp(argv[i], "--transpose") == 0) {
      const char* v = valore();
      if (!numero(v, -24, 24, o.transpose)) {
        std::fprintf(stderr, "fonivar-cli: --transpose takes semitones from -24 to 24, not '%s'\n", v);
        return false;
      }
    } else if (std::strcmp(argv[i], "--loop") == 0) {
      o.loop = true;
    } else if (std::strcmp(argv[i], "--soundfont") == 0) {
      const char* v = valore();
      if (v[0] == '\0') {
        std::fprintf(stderr, "fonivar-cli: --soundfont takes a file\n");
        return false;
      }
      // Repeated --soundfont options add up in the order given, whereas a repeated number such as
      // --gain keeps the last value.
      o.soundFonts.push_back(v);
    } else if (std::strcmp(argv[i], "--no-effects") == 0) {
      o.effects = false;
    } else if (std::strcmp(argv[i], "--gain") == 0) {
      const char* v = valore();
      if (!decimale(v, 0.0f, 10.0f, o.gain)) {
        std::fprintf(stderr, "fonivar-cli: --gain takes a number from 0 to 10, not '%s'\n", v);
        return false;
      }
    } else if (std::strcmp(argv[i], "--polyphony") == 0) {
      const char* v = valore();
      if (!numero(v, 16, 65535, o.polyphony)) {
        std::fprintf(stderr, "fonivar-cli: --polyphony takes a number of voices from 16 to 65535, not '%s'\n", v);
        return false;
      }
    } else if (std::strcmp(argv[i], "--start") == 0) {
      const char* v = valore();
      if (!leggiInizio(v, o.inizioMs)) {
        std::fprintf(stderr, "fonivar-cli: --start takes a time in seconds or M:SS, not '%s'\n", v);
        return false;
      }
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "fonivar-cli: unknown option '%s'\n", argv[i]);
      return false;
    } else {
      // A lone "-" and words with a single dash land here too, as only two dashes mark an option.
      o.posizionali.push_back(argv[i]);
    }
  }
  return true;
}

// One stop anywhere in the script is enough to return false, whatever its time. cmdRender refuses
// the options when this returns true.
bool ripeteSenzaFine(const Opzioni& o) {
  if (!o.loop) return false;
  for (const Comando& c : o.script)
    if (c.tipo == Comando::kStop) return false;
  return true;
}

// Passes on just these three settings. cmdRender calls it before loading the song, and applies the
// start time and the script separately once the song is loaded.
void applicaOpzioni(Riproduzione& riproduzione, const Opzioni& o) {
  riproduzione.impostaTempo(o.tempo);
  riproduzione.impostaTrasposizione(o.transpose);
  riproduzione.impostaRipeti(o.loop);
}
