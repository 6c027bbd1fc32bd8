/*
 * Settles the synthesizer options of a run in two steps: the togli functions strip them from the
 * arguments, then pilaSoundFont and polifoniaScelta store what was named or fall back to what the
 * settings hold. A polyphony from either source passes through voci, so an edited setting meets
 * the same limits as the command line.
 */
#include "ui/soundfont_ricordati.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <cstdlib>

namespace {
const char kChiave[] = "soundfonts";
const char kChiavePolifonia[] = "polyphony";

// A whole decimal number of voices within the limits, read as fonivar-cli
// reads it; 0 otherwise.
int voci(const QByteArray& testo) {
  const std::string t = testo.toStdString();
  char* end = nullptr;
  const long n = std::strtol(t.c_str(), &end, 10);
  // "64" gives 64; "64x" stops before the end, "" has no digits and "8" is below the minimum, so
  // each gives 0. A number too big for long is clamped to its limit and fails the range test.
  return end != t.c_str() && *end == '\0' && n >= kPolifoniaMinima && n <= kPolifoniaMassima ? int(n) : 0;
}
}  // namespace

bool togliSoundFont(QList<QByteArray>& argomenti, std::vector<std::string>& soundFonts) {
  QList<QByteArray> resto;
  for (qsizetype i = 0; i < argomenti.size(); ++i) {
    if (argomenti[i] != "--soundfont") {
      resto.append(argomenti[i]);
      continue;
    }
    // On failure argomenti is unchanged, but soundFonts keeps the files already read.
    if (i + 1 >= argomenti.size() || argomenti[i + 1].isEmpty()) return false;
    soundFonts.push_back(argomenti[++i].toStdString());
  }
  argomenti = resto;
  return true;
}

std::vector<std::string> pilaSoundFont(const std::vector<std::string>& nominati,
                                       const std::vector<std::string>& daVariabile, QSettings& impostazioni) {
  if (!nominati.empty()) {
    // Paths are bytes: kept through the file-name encoding, as the files opened.
    QStringList pila;
    for (const std::string& p : nominati) pila.append(QFile::decodeName(QByteArray::fromStdString(p)));
    impostazioni.setValue(kChiave, pila);
    impostazioni.sync();
    return nominati;
  }
  // Used for this run only: the remembered stack is not replaced.
  if (!daVariabile.empty()) return daVariabile;
  std::vector<std::string> ricordati;
  for (const QString& p : impostazioni.value(kChiave).toStringList())
    ricordati.push_back(QFile::encodeName(p).toStdString());
  return ricordati;
}

bool togliPolifonia(QList<QByteArray>& argomenti, int& polifonia) {
  QList<QByteArray> resto;
  for (qsizetype i = 0; i < argomenti.size(); ++i) {
    if (argomenti[i] != "--polyphony") {
      resto.append(argomenti[i]);
      continue;
    }
    if (i + 1 >= argomenti.size()) return false;
    const int n = voci(argomenti[++i]);
    if (n == 0) return false;
    polifonia = n;
  }
  argomenti = resto;
  return true;
}

int polifoniaScelta(int nominata, QSettings& impostazioni) {
  if (nominata > 0) {
    impostazioni.setValue(kChiavePolifonia, nominata);
    impostazioni.sync();
    return nominata;
  }
  // Read as text because an INI file returns a stored number as a string. A missing key gives an
  // empty text, hence 0.
  return voci(impostazioni.value(kChiavePolifonia).toString().toLatin1());
}
