#include "ui/soundfont_ricordati.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

namespace {
const char kChiave[] = "soundfonts";
}

bool togliSoundFont(QList<QByteArray>& argomenti, std::vector<std::string>& soundFonts) {
  QList<QByteArray> resto;
  for (qsizetype i = 0; i < argomenti.size(); ++i) {
    if (argomenti[i] != "--soundfont") {
      resto.append(argomenti[i]);
      continue;
    }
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
  if (!daVariabile.empty()) return daVariabile;
  std::vector<std::string> ricordati;
  for (const QString& p : impostazioni.value(kChiave).toStringList())
    ricordati.push_back(QFile::encodeName(p).toStdString());
  return ricordati;
}
