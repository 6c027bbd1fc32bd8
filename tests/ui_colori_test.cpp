// The window's palette: which one a desktop setting and the user's request
// choose, and what the grey and dark ones hold.
#include <gtest/gtest.h>

#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <utility>

#include "support/tavolozze.h"
#include "support/test_files.h"
#include "ui/colori.h"

namespace {

QPalette diQt() {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  return fusion->standardPalette();
}

TEST(ColoriScelta, ByDesktopSettingAndRequest) {
  enum Avvio { Nessuna, Chiara, Scura };
  struct Case {
    Avvio avvio;  // the palette Qt found at start
    int schema;   // the desktop's colour scheme
    const char* richiesta;
    Tavolozza attesa;
  } cases[] = {
      {Nessuna, 0, "", Tavolozza::Grigia},  // plain X or offscreen, no theme: the grey dialog
      {Nessuna, 2, "", Tavolozza::Grigia},
      {Nessuna, 1, "", Tavolozza::Scura},  // GNOME's dark preference, which gives Qt no palette
      {Chiara, 0, "", Tavolozza::Desktop},
      {Scura, 0, "", Tavolozza::Desktop},
      {Chiara, 1, "", Tavolozza::Desktop},  // a palette the desktop sets wins over its preference
      {Chiara, 0, "dark", Tavolozza::Scura},
      {Scura, 0, "grey", Tavolozza::Grigia},
      {Scura, 1, "light", Tavolozza::Grigia},
      {Nessuna, 0, " Dark\n", Tavolozza::Scura},
      {Nessuna, 1, "desktop", Tavolozza::Scura},
      {Scura, 0, "desktop", Tavolozza::Desktop},
      {Nessuna, 0, "purple", Tavolozza::Grigia},  // unknown requests as none
      {Scura, 0, "purple", Tavolozza::Desktop},
  };
  const QPalette avvii[] = {diQt(), breeze(), breezeScuro()};
  for (const Case& c : cases) {
    AmbienteColori a;
    a.avvio = avvii[c.avvio];
    a.predefinita = diQt();
    a.schema = c.schema;
    a.richiesta = QString::fromLatin1(c.richiesta);
    EXPECT_EQ(sceltaTavolozza(a), c.attesa) << c.avvio << " " << c.schema << " '" << c.richiesta << "'";
  }
}

TEST(ColoriScelta, TheDesktopPaletteIsTakenWholeAndOnlyARealOneCounts) {
  AmbienteColori a;
  a.predefinita = diQt();
  a.avvio = breezeScuro();
  EXPECT_EQ(tavolozza(Tavolozza::Desktop, a), breezeScuro());
  // One role of the theme's is enough: a desktop that only changes the selection.
  QPalette selezione = diQt();
  selezione.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 0, 0));
  EXPECT_TRUE(tavolozzaDelDesktop(selezione, diQt()));
  EXPECT_FALSE(tavolozzaDelDesktop(diQt(), diQt()));
  EXPECT_TRUE(tavolozzaDelDesktop(tavolozzaGrigia(), diQt()));
}

// Every text stands out from what it is written on, in each palette but the
// desktop's, which is the desktop's business.
TEST(ColoriTavolozze, GreyAndDarkTextsAreLegible) {
  struct Case {
    const char* nome;
    QPalette p;
    bool scura;
  } cases[] = {{"grey", tavolozzaGrigia(), false}, {"dark", tavolozzaScura(), true}};
  for (const Case& c : cases) {
    const QPalette& p = c.p;
    EXPECT_EQ(rapportoContrasto(p.color(QPalette::Window), Qt::black) < rapportoContrasto(p.color(QPalette::Window), Qt::white),
              c.scura)
        << c.nome;
    for (auto [testo, fondo] : {std::pair{QPalette::WindowText, QPalette::Window}, {QPalette::Text, QPalette::Base},
                                {QPalette::ButtonText, QPalette::Button},
                                {QPalette::HighlightedText, QPalette::Highlight},
                                {QPalette::ToolTipText, QPalette::ToolTipBase}})
      EXPECT_GE(rapportoContrasto(p.color(testo), p.color(fondo)), 4.5) << c.nome << " " << testo;
    // Disabled texts are dimmer than enabled ones, yet still readable.
    const double spento = rapportoContrasto(p.color(QPalette::Disabled, QPalette::ButtonText), p.color(QPalette::Button));
    EXPECT_LT(spento, rapportoContrasto(p.color(QPalette::ButtonText), p.color(QPalette::Button))) << c.nome;
    EXPECT_GE(spento, 2.0) << c.nome;
  }
  EXPECT_EQ(tavolozzaGrigia().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_EQ(tavolozzaGrigia().color(QPalette::Button), QColor(192, 192, 192));
}

std::string fonivar() {
  std::string cli = FONIVAR_CLI;
  return cli.substr(0, cli.rfind('/')) + "/fonivar";
}

// The real window on its own X server under each desktop setting: the
// background it paints (the About box's, which opens first). The portal's
// cases run on a private session bus where the script answers for it.
TEST(ColoriFinestra, TheWindowPaintsThePaletteEachSettingChooses) {
  for (const char* tool : {"Xvfb", "xdotool", "import", "dbus-run-session"})
    if (runCommand(std::string("command -v ") + tool + " >/dev/null", nullptr) != 0)
      GTEST_SKIP() << tool << " is not installed";
  if (runCommand("test -x '" + fonivar() + "'", nullptr) != 0) GTEST_SKIP() << "no window in this build";
  std::string py;
  for (const char* p : {"python3", "/usr/bin/python3"})
    if (py.empty() && runCommand(std::string(p) + " -c 'from gi.repository import Gio' 2>/dev/null", nullptr) == 0)
      py = p;
  if (py.empty()) GTEST_SKIP() << "no Python with gi (python3-gi)";
  const std::string breezeScuro = "'KDE=49,54,59;239,240,241'", breeze = "'KDE=239,240,241;35,38,41'";
  struct Case {
    std::string setting;
    const char* background;
  } cases[] = {
      {"", "192,192,192"},  // no theme, no preference: the grey dialog
      {breezeScuro, "49,54,59"},
      {breeze, "239,240,241"},
      {"FONIVAR_PALETTE=dark", "53,53,53"},
      {breezeScuro + " FONIVAR_PALETTE=grey", "192,192,192"},
      {"GTK_THEME=Adwaita:dark", "53,53,53"},
      {"PORTAL=1", "53,53,53"},
      {"PORTAL=2", "192,192,192"},
      {breeze + " PORTAL=1", "239,240,241"},
  };
  for (const Case& c : cases) {
    std::string out;
    runCommand("dbus-run-session -- " + py + " '" FONIVAR_SOURCE_DIR "/tests/window_colours.py' '" + fonivar() +
                   "' " + c.setting + " 2>/dev/null",
               &out);
    EXPECT_EQ(out, std::string(c.background) + "\n") << c.setting;
  }
}

}  // namespace
