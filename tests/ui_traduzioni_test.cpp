// The window's translations: which locales install them, that they go with
// their owner, and that every entry of the Qt catalogue's source is in the
// built one as the window asks for it, by its context.
#include "ui/traduzioni.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include "support/ambiente_lingua.h"

namespace {
const std::string kBuild = FONIVAR_BUILD_DIR;

// Qt gives back the source text when no installed translator has the entry, so an unchanged text
// means that no translation was found.
QString tradotto(const char* contesto, const char* testo) { return QCoreApplication::translate(contesto, testo); }

TEST(Traduzioni, OnlyAnEnglishLocaleInstallsThemAndOnlyWhileTheyLive) {
  struct Caso {
    // LC_ALL overrides LANG, so the last row stays untranslated; in the row before it, the
    // LANGUAGE list reaches English after German.
    std::map<std::string, std::string> ambiente;
    bool installate;
  } casi[] = {
      {{{"LANG", "C"}}, false},
      {{{"LANG", "POSIX"}}, false},
      {{{"LANG", "it_IT.UTF-8"}}, false},
      {{{"LANG", "de_DE.UTF-8"}}, false},
      {{{"LANG", "en_US.UTF-8"}}, true},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:en_GB"}}, true},
      {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, false},
  };
  for (const Caso& c : casi) {
    AmbienteLingua lingua(c.ambiente);
    // A map is sorted by key, so the label shows the last variable: LC_ALL=C for the last row,
    // LANGUAGE=de:en_GB for the one before.
    const std::string nome = c.ambiente.rbegin()->first + "=" + c.ambiente.rbegin()->second;
    {
      // The inner block ends this owner's life: a QTranslator leaves the application when
      // destroyed, which the check after the block relies on.
      const std::unique_ptr<QTranslator> t = installaTraduzioni(kBuild);
      EXPECT_EQ(t != nullptr, c.installate) << nome;
      EXPECT_EQ(tradotto("Layout", "Output Decice:"), c.installate ? "Output Device:" : "Output Decice:") << nome;
      EXPECT_STREQ(traduci("Errore"), c.installate ? "Error" : "Errore") << nome;
    }
    EXPECT_EQ(tradotto("Layout", "Output Decice:"), "Output Decice:") << nome;
  }
  // No folder, or one without catalogues: the source texts.
  AmbienteLingua lingua("LANG", "en_US.UTF-8");
  // The locale is English here, so only the folder can be the reason for the null.
  EXPECT_EQ(installaTraduzioni(""), nullptr);
  EXPECT_EQ(installaTraduzioni(kBuild + "/tests"), nullptr);
  EXPECT_EQ(tradotto("Layout", "Output Decice:"), "Output Decice:");
}

TEST(Traduzioni, EveryEntryOfTheSourceIsInTheBuiltCatalogue) {
  QFile ts(QStringLiteral(FONIVAR_SOURCE_DIR "/translations/fonivar_en.ts"));
  ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
  AmbienteLingua lingua("LANG", "en_US.UTF-8");
  const std::unique_ptr<QTranslator> t = installaTraduzioni(kBuild);
  ASSERT_NE(t, nullptr);
  QXmlStreamReader xml(&ts);
  // A context's name comes once, before its messages, and each source before its translation, so
  // both values are kept from one element to the next.
  QString contesto, sorgente;
  int voci = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("name")) {
      contesto = xml.readElementText();
    } else if (xml.name() == QLatin1String("source")) {
      sorgente = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      // Qt marks a translation that is not finished with a type attribute; a finished one has
      // none.
      const bool finita = xml.attributes().value(QLatin1String("type")).isEmpty();
      const QString attesa = xml.readElementText();
      EXPECT_TRUE(finita && !attesa.isEmpty()) << sorgente.toStdString();
      EXPECT_EQ(QCoreApplication::translate(contesto.toUtf8().constData(), sorgente.toUtf8().constData()), attesa)
          << contesto.toStdString() << ": " << sorgente.toStdString();
      ++voci;
    }
  }
  // Malformed XML also ends the loop, so without this check a file cut short could pass.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  // Guards against a loop that matched few entries or none and so compared almost nothing.
  EXPECT_GT(voci, 50);
}
}  // namespace
