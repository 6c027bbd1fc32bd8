/*
 * Tries the requested languages in order, then each one's forms, then both folders, and keeps the
 * first catalogue that loads and installs.
 */
#include "ui/traduzioni.h"

#include <QCoreApplication>

#include "platform/catalogo.h"

std::unique_ptr<QTranslator> installaTraduzioni(const std::string& cartellaProgramma) {
  // Comes before the empty-folder return, so the core's call is made in either case.
  avviaTraduzioni(cartellaProgramma);
  if (cartellaProgramma.empty()) return nullptr;
  const QString cartella = QString::fromStdString(cartellaProgramma);
  const QString cartelle[] = {cartella + QStringLiteral("/translations"),
                              cartella + QStringLiteral("/../share/fonivar/translations")};
  auto traduttore = std::make_unique<QTranslator>();
  for (const std::string& lingua : lingueRichieste()) {
    for (const std::string& forma : formeLingua(lingua)) {
      for (const QString& c : cartelle) {
        // One translator serves all attempts, because load discards what it held before.
        if (traduttore->load(QStringLiteral("fonivar_") + QString::fromStdString(forma), c) &&
            QCoreApplication::installTranslator(traduttore.get()))
          return traduttore;
      }
    }
  }
  return nullptr;
}
