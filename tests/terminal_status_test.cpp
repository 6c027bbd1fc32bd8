// The status line of a performance on a terminal.
#include <gtest/gtest.h>

#include "tools/terminal_status.h"

namespace {
StatoEsecuzione playing() {
  StatoEsecuzione s;
  s.secondi = 62;
  s.totale = 248;
  s.bpm = 120;
  s.uscita = "PC Speaker";
  for (uint8_t& c : s.canali) c = 1;
  return s;
}

TEST(TerminalStatus, ShowsTimeProgressTempoOutputMutedChannelsAndText) {
  StatoEsecuzione s = playing();
  s.canali[2] = 0;
  s.canali[10] = 0;
  s.testo = "Verse";
  EXPECT_EQ(rigaStato(s, 200), "1:02/4:08 [#####---------------] 120 bpm | PC Speaker | muted 3 11 | Verse");
  s = playing();
  s.secondi = 0;
  s.bpm = 0;
  s.attesaSolo = true;
  EXPECT_EQ(rigaStato(s, 200), "0:00/4:08 [--------------------] | PC Speaker | solo: channel?");
  s = playing();
  s.inPausa = true;
  s.canali[0] = 0;
  EXPECT_EQ(rigaStato(s, 200), "1:02/4:08 [#####---------------] 120 bpm | PC Speaker | paused | muted 1");
}

TEST(TerminalStatus, TheBarStaysInsideItsBrackets) {
  struct Case {
    int secondi, totale;
    const char* barra;
  } cases[] = {{0, 0, "--------------------"}, {300, 248, "####################"},
               {-5, 248, "--------------------"}, {248, 248, "####################"}};
  for (const Case& c : cases) {
    StatoEsecuzione s = playing();
    s.secondi = c.secondi;
    s.totale = c.totale;
    std::string riga = rigaStato(s, 200);
    EXPECT_EQ(riga.substr(riga.find('[') + 1, 20), c.barra) << c.secondi << "/" << c.totale;
    EXPECT_EQ(riga[riga.find('[') + 21], ']');
  }
}

// Texts read as the window reads them, and nothing in them can act on the
// terminal.
TEST(TerminalStatus, TextsAreDecodedAndTheirControlsMadeVisible) {
  struct Case {
    const char* testo;
    const char* shown;
  } cases[] = {
      {"citt\xC3\xA0", "citt\xC3\xA0"},                 // UTF-8
      {"citt\xE0 \x80", "citt\xC3\xA0 \xE2\x82\xAC"},   // Windows-1252
      {"\x1b[2Jhi\x07", "\\x1b[2Jhi\\x07"},
      {"uno\r\ndue\tx", "uno  due x"},
      {"\x81", "\\xc2\\x81"},                            // an undefined position is a C1 control
  };
  for (const Case& c : cases) {
    StatoEsecuzione s = playing();
    s.testo = c.testo;
    std::string riga = rigaStato(s, 200);
    EXPECT_EQ(riga.substr(riga.rfind(" | ") + 3), c.shown) << c.testo;
  }
  StatoEsecuzione s = playing();
  s.uscita = "Synth\x1b]0;x\x07";
  EXPECT_NE(rigaStato(s, 200).find("Synth\\x1b]0;x\\x07"), std::string::npos);
}

// Never as wide as the terminal, so it never wraps; characters stay whole and
// wide ones count twice.
TEST(TerminalStatus, FitsTheTerminalWidth) {
  StatoEsecuzione s = playing();
  s.testo = "\xE6\xAD\x8C\xE6\xAD\x8C";  // two wide characters
  std::string riga = rigaStato(s, 200);
  const size_t prima = riga.size() - 6;  // columns before the text
  EXPECT_EQ(rigaStato(s, 10), riga.substr(0, 9));
  EXPECT_EQ(rigaStato(s, int(prima) + 3), riga.substr(0, prima + 3)) << "room for one wide character";
  EXPECT_EQ(rigaStato(s, int(prima) + 2), riga.substr(0, prima)) << "no room: not half of it";
  EXPECT_EQ(rigaStato(s, int(prima) + 5), riga);
  EXPECT_EQ(rigaStato(s, 1), "");
}
}  // namespace
