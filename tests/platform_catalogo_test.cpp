// The catalogue of the core's texts: which language the environment asks
// for, where its catalogue is found, how a .mo file is read, and the
// loader's messages shown in Italian and in English.
#include "platform/catalogo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/errore.h"
#include "support/ambiente_lingua.h"
#include "support/recording_presenter.h"
#include "support/test_files.h"
#include "support/test_song.h"

namespace {
// The build folder, fixed at compile time by a macro. The built English catalogue is searched for
// from here, and the test program itself is expected in the tests folder below it.
const std::string kBuild = FONIVAR_BUILD_DIR;

TEST(Catalogo, TheEnvironmentNamesTheLanguagesAsGettextReadsIt) {
  struct Caso {
    std::map<std::string, std::string> ambiente;
    std::vector<std::string> lingue;
  };
  // An empty list means that no translation is wanted. A variable set to nothing counts as unset,
  // so empty LC_ALL and LC_MESSAGES let LANG=en_US decide. Empty names in LANGUAGE are dropped:
  // "fr::en_GB:" gives two languages, and ":" gives none, which brings LANG back. LANGUAGE on its
  // own, with no locale set, asks for nothing.
  const Caso casi[] = {
      {{}, {}},
      {{{"LANG", "C"}}, {}},
      {{{"LANG", "POSIX"}}, {}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{{"LANG", ""}}, {}},
      {{{"LANG", "it_IT.UTF-8"}}, {"it_IT.UTF-8"}},
      {{{"LANG", "en_US.UTF-8"}}, {"en_US.UTF-8"}},
      // LC_ALL, then LC_MESSAGES, then LANG.
      {{{"LANG", "it_IT.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, {"en_GB.UTF-8"}},
      {{{"LC_ALL", "it_IT.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "en_US"}}, {"it_IT.UTF-8"}},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "en_US"}}, {"en_US"}},
      // LANGUAGE's list, but not for the C locale.
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr::en_GB:"}}, {"fr", "en_GB"}},
      {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en"}}, {}},
      {{{"LANGUAGE", "en"}}, {}},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":"}}, {"en_US.UTF-8"}},
  };
  for (const Caso& c : casi) {
    AmbienteLingua a(c.ambiente);
    // The whole environment goes into the failure message, since the rows have no names of their
    // own.
    std::string descritto;
    for (const auto& [n, v] : c.ambiente) descritto += n + "=" + v + " ";
    EXPECT_EQ(lingueRichieste(), c.lingue) << descritto;
  }
}

TEST(Catalogo, ALanguageIsLookedForFromItsMostPreciseName) {
  // The modifier is dropped first, then the codeset with the modifier kept, then both, and the
  // territory last. A part the name lacks adds no repeated form, so "en" gives a single one.
  EXPECT_EQ(formeLingua("en_US.UTF-8@euro"),
            (std::vector<std::string>{"en_US.UTF-8@euro", "en_US.UTF-8", "en_US@euro", "en_US", "en"}));
  EXPECT_EQ(formeLingua("en_GB"), (std::vector<std::string>{"en_GB", "en"}));
  EXPECT_EQ(formeLingua("en"), (std::vector<std::string>{"en"}));
  // A name that would leave the folder is none.
  EXPECT_EQ(formeLingua("../../tmp"), (std::vector<std::string>{}));
  // This name has no slash, so looking for slashes alone would let it through to the parent
  // folder.
  EXPECT_EQ(formeLingua(".."), (std::vector<std::string>{}));
}

// The built catalogues, found as the programs find them from their folder.
TEST(Catalogo, EnglishLocalesGetTheEnglishCatalogueAndOthersTheSourceTexts) {
  struct Caso {
    std::map<std::string, std::string> ambiente;
    std::string caricata;
    const char* mostrato;
  };
  // An empty second field means that no catalogue was loaded and texts come back as they are in
  // the source. "fr:en" ends at English because French has no catalogue. The last row follows one
  // that loaded English, so it also shows that a new start drops the catalogue in use.
  const Caso casi[] = {
      {{{"LANG", "C"}}, "", "Non esiste il file"},
      {{{"LANG", "POSIX"}}, "", "Non esiste il file"},
      {{{"LANG", "it_IT.UTF-8"}}, "", "Non esiste il file"},
      {{{"LANG", "de_DE.UTF-8"}}, "", "Non esiste il file"},
      {{{"LANG", "en_US.UTF-8"}}, "en", "The file does not exist"},
      {{{"LANG", "en_GB"}}, "en", "The file does not exist"},
      {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "fr:en"}}, "en", "The file does not exist"},
      {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, "", "Non esiste il file"},
  };
  for (const Caso& c : casi) {
    AmbienteLingua a(c.ambiente);
    // The map is sorted by name, so only the first variable is shown: the last row appears as
    // LANG=en_US.UTF-8, without the LC_ALL=C that decides it.
    const std::string descritto = c.ambiente.begin()->first + "=" + c.ambiente.begin()->second;
    EXPECT_EQ(avviaTraduzioni(kBuild), c.caricata) << descritto;
    EXPECT_STREQ(traduci("Non esiste il file"), c.mostrato) << descritto;
    EXPECT_STREQ(traduci("a text of no catalogue"), "a text of no catalogue") << descritto;
  }
  // English is asked for here so that an empty result can only come from the folder, not from a
  // language that needs no catalogue.
  AmbienteLingua a("LANG", "en_US.UTF-8");
  // This program's folder, which holds no catalogue, and none.
  char* qui = realpath((kBuild + "/tests").c_str(), nullptr);
  ASSERT_NE(qui, nullptr);
  // realpath has resolved any symbolic links, so the program's folder must be reported in its
  // resolved form too.
  EXPECT_EQ(cartellaEseguibile(), qui);
  std::free(qui);
  EXPECT_EQ(avviaTraduzioni(cartellaEseguibile()), "");
  EXPECT_EQ(avviaTraduzioni(""), "");
  EXPECT_EQ(avviaTraduzioni(tempDir()), "");
}

// A .mo file of entries, in either byte order.
Bytes mo(const std::vector<std::pair<std::string, std::string>>& voci, bool bigEndian) {
  // Appends a 32-bit word byte by byte, whatever the byte order of the machine. The magic number
  // 0x950412de becomes de 12 04 95, or 95 04 12 de when bigEndian is set.
  auto parola = [bigEndian](Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
  };
  const uint32_t n = uint32_t(voci.size());
  // The header is seven words, 28 bytes, and each table takes 8 bytes per entry for a length and
  // an offset. With two entries the originals' table is at 28, the translations' at 44 and the
  // texts start at 60.
  const uint32_t originali = 28, traduzioni = originali + 8 * n;
  uint32_t dati = traduzioni + 8 * n;
  Bytes b, testi;
  parola(b, 0x950412de);
  parola(b, 0);
  parola(b, n);
  parola(b, originali);
  parola(b, traduzioni);
  // The last two header words describe the optional hash table; zeros say there is none.
  parola(b, 0);
  parola(b, 0);
  // The first pass writes the table of the originals and the second that of the translations. The
  // texts are gathered apart meanwhile, because both tables must be complete before the first
  // text.
  for (int lato = 0; lato < 2; ++lato) {
    for (const auto& v : voci) {
      const std::string& s = lato == 0 ? v.first : v.second;
      // The length leaves out the closing zero, but the next offset counts it: after the 13 bytes
      // of "Memoria vuota" the following text starts 14 bytes further on.
      parola(b, uint32_t(s.size()));
      parola(b, dati + uint32_t(testi.size()));
      testi.insert(testi.end(), s.begin(), s.end());
      testi.push_back(0);
    }
  }
  b.insert(b.end(), testi.begin(), testi.end());
  return b;
}

TEST(Catalogo, ReadsBothByteOrdersAndSkipsWhatIsNotAPlainTranslation) {
  // Besides two plain entries there are the header under the empty text, an entry with a context
  // before \004, a plural pair and an untranslated entry. The plural needs its explicit length of
  // 7, since a plain C string would end at the inner zero.
  const std::vector<std::pair<std::string, std::string>> voci = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"Memoria vuota", "Memory empty"},
      {"Sto già suonando", "Already playing"},
      {"ctx\004Memoria vuota", "with a context"},
      {std::string("Uno\0Due", 7), std::string("One\0Two", 7)},
      {"Non tradotto", ""},
  };
  for (bool bigEndian : {false, true}) {
    ASSERT_TRUE(caricaCatalogo(writeTempFile("voci.mo", mo(voci, bigEndian)))) << bigEndian;
    EXPECT_STREQ(traduci("Memoria vuota"), "Memory empty");
    EXPECT_STREQ(traduci("Sto già suonando"), "Already playing");
    // The empty text must not bring up the catalogue's header, which is stored under it.
    EXPECT_STREQ(traduci(""), "");
    EXPECT_STREQ(traduci("Uno"), "Uno");
    EXPECT_STREQ(traduci("Non tradotto"), "Non tradotto");
    EXPECT_STREQ(traduci(nullptr), nullptr);
  }
  nessunCatalogo();
  EXPECT_STREQ(traduci("Memoria vuota"), "Memoria vuota");
}

TEST(Catalogo, ADamagedFileIsNoCatalogue) {
  // The cases below damage this little-endian file of two entries: header in bytes 0 to 27,
  // originals' table from 28, translations' table from 44, texts from 60.
  const Bytes buono = mo({{"Memoria vuota", "Memory empty"}, {"Fine File Prematura", "Premature end of file"}}, false);
  // Works on a copy, so each case has a single fault, and writes the low byte first to match the
  // file's byte order.
  auto conParola = [&buono](size_t offset, uint32_t v) {
    Bytes b = buono;
    for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(v >> (8 * i));
    return b;
  };
  struct Caso {
    const char* nome;
    Bytes dati;
  };
  // Cutting at 14 ends inside the fourth header word, and at 40 inside the second entry of the
  // originals' table. Word 28 is the first text's length and word 32 its offset. With the offset
  // at 60, a length of 0xFFFFFFFF sums to 59 in 32 bits, which would look as if it were inside the
  // file.
  const Caso casi[] = {
      {"empty", {}},
      {"header cut short", Bytes(buono.begin(), buono.begin() + 14)},
      {"tables cut short", Bytes(buono.begin(), buono.begin() + 40)},
      {"texts cut short", Bytes(buono.begin(), buono.end() - 3)},
      {"another magic number", conParola(0, 0x12345678)},
      {"a later major revision", conParola(4, 0x00020000)},
      {"more entries than tables", conParola(8, 1000000)},
      {"tables past the end", conParola(12, 0xFFFFFFF0)},
      {"a text past the end", conParola(28 + 4, 0xFFFFFFFF)},
      {"a length that wraps past the end", conParola(28, 0xFFFFFFFF)},
  };
  for (const Caso& c : casi) {
    // A good catalogue is loaded before each damaged one, so the lookup below proves that a failed
    // load leaves none in use, not the earlier one.
    ASSERT_TRUE(caricaCatalogo(writeTempFile("buono.mo", buono)));
    EXPECT_FALSE(caricaCatalogo(writeTempFile("guasto.mo", c.dati))) << c.nome;
    EXPECT_STREQ(traduci("Memoria vuota"), "Memoria vuota") << c.nome;
  }
  EXPECT_FALSE(caricaCatalogo(tempDir() + "/none.mo"));
  EXPECT_FALSE(caricaCatalogo(tempDir()));
}

// The boxes the loader shows for a file, in the catalogue of the environment.
std::vector<RecordingPresenter::Box> boxesOf(const std::string& path, const std::map<std::string, std::string>& ambiente) {
  // The order matters: the environment is set before the catalogue is chosen from it, and the
  // recorder is in place before the song is built, because the loader reports during construction.
  AmbienteLingua a(ambiente);
  avviaTraduzioni(kBuild);
  RecordingPresenter boxes;
  int8_t errore = 0;
  TestSong song(path.c_str(), errore, nullptr);
  return boxes.boxes;
}

TEST(Catalogo, TheLoadersMessagesShowInItalianAndInEnglish) {
  struct Caso {
    const char* nome;
    std::string path;
  };
  // The cut tracks declare more bytes than follow. In the delta time, 0x81 has its top bit set and
  // promises another byte; the note lacks its velocity; the sysex and the meta event announce 5
  // bytes and bring one. In "running status first", 0x3C is a data byte with no status before it
  // to repeat.
  const Caso casi[] = {
      {"missing", tempDir() + "/missing.mid"},
      {"not a MIDI file", writeTempFile("riff.mid", std::string("RIFF....WAVEfmt "))},
      {"format 2", writeTempFile("f2.mid", smf(2, 96, {{0x00, 0xFF, 0x2F, 0x00}}))},
      {"cut in a delta time", writeTempFile("dt.mid", cat({header(0, 1, 96), be32(0x4D54726B), be32(8), {0x81}}))},
      {"cut in a note", writeTempFile("nota.mid", cat({header(0, 1, 96), be32(0x4D54726B), be32(8), {0x00, 0x90, 0x3C}}))},
      {"running status first", writeTempFile("rs.mid", smf(0, 96, {{0x00, 0x3C, 0x40}}))},
      {"cut in a sysex", writeTempFile("sx.mid", cat({header(0, 1, 96), be32(0x4D54726B), be32(9), {0x00, 0xF0, 0x05, 0x41}}))},
      {"cut in a meta event", writeTempFile("meta.mid", cat({header(0, 1, 96), be32(0x4D54726B), be32(9), {0x00, 0xFF, 0x03, 0x05, 'T'}}))},
      {"a meta event with no type", writeTempFile("tipo.mid", cat({header(0, 1, 96), be32(0x4D54726B), be32(9), {0x00, 0xFF}}))},
  };
  for (const Caso& c : casi) {
    const auto italiano = boxesOf(c.path, {{"LANG", "C"}});
    ASSERT_FALSE(italiano.empty()) << c.nome;
    // The Italian locale has no catalogue: the source texts, as in C.
    const auto it = boxesOf(c.path, {{"LANG", "it_IT.UTF-8"}});
    const auto inglese = boxesOf(c.path, {{"LANG", "en_US.UTF-8"}});
    // Equal counts are required before the loop, which uses one index for all three lists.
    ASSERT_EQ(it.size(), italiano.size()) << c.nome;
    ASSERT_EQ(inglese.size(), italiano.size()) << c.nome;
    for (size_t i = 0; i < italiano.size(); ++i) {
      EXPECT_EQ(it[i].text, italiano[i].text) << c.nome;
      EXPECT_EQ(it[i].caption, italiano[i].caption) << c.nome;
      EXPECT_EQ(italiano[i].caption, "Errore") << c.nome;
      EXPECT_EQ(inglese[i].caption, "Error") << c.nome;
      // This only shows that the text changed; whether it is the right translation is checked
      // against the catalogue's source in the next test.
      EXPECT_NE(inglese[i].text, italiano[i].text) << c.nome << ": " << italiano[i].text;
    }
  }
}

// Every entry of the catalogue's source made it into the built one, with its
// translation; none is left as its Italian text.
TEST(Catalogo, TheBuiltEnglishCatalogueHoldsEveryEntryOfItsSource) {
  std::ifstream po(std::string(FONIVAR_SOURCE_DIR) + "/translations/en.po");
  ASSERT_TRUE(po);
  // msgid and msgstr, each on one or more quoted lines.
  std::vector<std::pair<std::string, std::string>> voci;
  // Points to the string that continuation lines extend. It points into the vector, which may move
  // its elements when it grows, so it is set again right after each new entry.
  std::string riga, *corrente = nullptr;
  auto stringa = [](const std::string& r) {
    // Takes what lies between the first and the last quote, so escaped quotes inside are kept, and
    // then undoes the escapes.
    std::string s, q = r.substr(r.find('"') + 1, r.rfind('"') - r.find('"') - 1);
    for (size_t i = 0; i < q.size(); ++i) {
      if (q[i] == '\\' && i + 1 < q.size()) {
        char e = q[++i];
        s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        s += q[i];
      }
    }
    return s;
  };
  while (std::getline(po, riga)) {
    // The space after the keyword matters: a msgid_plural line does not match and, like comments
    // and blank lines, ends the current string.
    if (riga.rfind("msgid ", 0) == 0) {
      voci.emplace_back(stringa(riga), "");
      corrente = &voci.back().first;
    } else if (riga.rfind("msgstr ", 0) == 0) {
      corrente = &voci.back().second;
      *corrente = stringa(riga);
    } else if (riga.rfind("\"", 0) == 0 && corrente) {
      *corrente += stringa(riga);
    } else {
      corrente = nullptr;
    }
  }
  AmbienteLingua a("LANG", "en_US.UTF-8");
  ASSERT_EQ(avviaTraduzioni(kBuild), "en");
  size_t provate = 0;
  for (const auto& [originale, tradotto] : voci) {
    // The entry with the empty original is the catalogue's header, not a text to show.
    if (originale.empty()) continue;
    ++provate;
    EXPECT_FALSE(tradotto.empty()) << originale;
    EXPECT_EQ(traduci(originale.c_str()), tradotto) << originale;
  }
  // Guards against a parser that finds few entries or none, with which the loop above would pass
  // without testing much.
  EXPECT_GT(provate, 60u);
}
}  // namespace
