// What the window remembers from one start to the next, across two windows
// on the simulated machine that share a settings file: the output, tempo,
// transposition, volume, recent files, the file dialog's folder and the
// frame's position; the recent files' menu; values that no longer fit.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "support/test_files.h"
#include "support/ui_dialog.h"
#include "ui/comandi_frame.h"
#include "ui/impostazioni_finestra.h"

namespace {
// 120 beats per minute at 96 ticks a beat: one note a second.
std::string writeSong(const std::string& name, int seconds) {
  std::vector<Timed> ev;
  for (uint32_t s = 0; s < uint32_t(seconds); ++s) {
    ev.push_back({s * 192, {0x90, 60, 100}});
    ev.push_back({s * 192 + 96, {0x80, 60, 0}});
  }
  return writeTempFile(name, smf(0, 96, {timedTrack(ev)}));
}

// A settings file of its own for each test.
std::unique_ptr<QSettings> impostazioni(const std::string& nome) {
  const QString file = QString::fromStdString(tempDir() + "/" + nome + ".ini");
  QFile::remove(file);
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

void premi(const UiDialog& ui, QKeyCombination tasto, int volte = 1) {
  ui.frame->activateWindow();
  for (int i = 0; i < volte; ++i) QTest::keyClick(ui.frame.get(), tasto.key(), tasto.keyboardModifiers());
}

// The recent files' entries, as one line.
std::string vociRecenti(const UiDialog& ui) {
  QStringList out;
  for (QAction* a : ui.frame->menu()->menuRecenti()->actions()) out.append(a->text());
  return out.join(" | ").toStdString();
}
std::string riga(const QStringList& voci) { return voci.join(" | ").toStdString(); }

// The folder the file dialog opens in; the dialog is cancelled.
QString cartellaDelDialogo(UiDialog& ui) {
  QString vista;
  std::function<void(int)> guarda = [&](int prove) {
    QTimer::singleShot(20, [&, prove] {
      if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        vista = d->directory().absolutePath();
        QMetaObject::invokeMethod(d, "reject");
      } else if (prove > 0) {
        guarda(prove - 1);
      }
    });
  };
  guarda(250);
  ui.dialog->MenuOpen();
  return vista;
}

TEST(ImpostazioniFinestra, ASecondWindowStartsWithWhatTheFirstLeft) {
  const std::string file = tempDir() + "/ricordate.ini";
  std::remove(file.c_str());
  ASSERT_EQ(runCommand("mkdir -p '" + tempDir() + "/cartella'", nullptr), 0);
  const std::string a = writeSong("ricordata_a.mid", 2), b = writeSong("cartella/ricordata_b.mid", 2);
  {
    QSettings s(QString::fromStdString(file), QSettings::IniFormat);
    UiDialog ui({"Synth A", "Synth B"}, nullptr, nullptr, nullptr, nullptr, &s);
    // Nothing remembered yet: the dialog's own start.
    EXPECT_EQ(ui.text(600), "PC Speaker");
    EXPECT_EQ(vociRecenti(ui), "");
    ui.chooseOutput(2);
    premi(ui, Qt::CTRL | Qt::Key_Plus, 4);
    premi(ui, Qt::CTRL | Qt::SHIFT | Qt::Key_Left, 2);
    premi(ui, Qt::CTRL | Qt::SHIFT | Qt::Key_Down, 3);
    ui.dialog->FileOpen(a.c_str());
    // As the file dialog leaves it after a choice.
    ui.dialog->DatiFile->nome = QString::fromStdString(b);
    ui.dialog->FileOpen(b.c_str());
    ui.frame->move(37, 41);
    ui.frame->close();
    EXPECT_TRUE(ui.boxes.boxes.empty());
  }
  QSettings s(QString::fromStdString(file), QSettings::IniFormat);
  UiDialog ui({"Synth A", "Synth B"}, nullptr, nullptr, nullptr, nullptr, &s);
  EXPECT_EQ(ui.text(600), "Synth B");
  EXPECT_EQ(ui.dialog->Devicio, 2);
  EXPECT_EQ(ui.dialog->percentoTempo(), 120);
  EXPECT_EQ(ui.dialog->trasposizione(), -2);
  EXPECT_EQ(ui.dialog->volume(), 70);
  EXPECT_FLOAT_EQ(ui.sim.midi.volume, 0.7f);
  EXPECT_EQ(ui.frame->barra()->tempoTrasposizione()->text(), "Tempo: 120%   Trasposizione: -2");
  EXPECT_EQ(ui.frame->barra()->volume()->value(), 70);
  EXPECT_EQ(vociRecenti(ui), "1 ricordata_b.mid | 2 ricordata_a.mid");
  EXPECT_EQ(ui.frame->pos(), QPoint(37, 41));
  EXPECT_EQ(cartellaDelDialogo(ui).toStdString(), tempDir() + "/cartella");
  // A song loaded now takes them, on the output remembered.
  ui.frame->menu()->menuRecenti()->actions().at(1)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(ui.dialog->Caricato, 1);
  EXPECT_EQ(ui.dialog->percorsoCanzone().toStdString(), a);
  EXPECT_EQ(ui.dialog->Canzone()->PercentoTempo, 120);
  EXPECT_EQ(ui.dialog->Canzone()->Semitoni, -2);
  EXPECT_EQ(vociRecenti(ui), "1 ricordata_a.mid | 2 ricordata_b.mid");
  ui.click(302);
  ASSERT_FALSE(ui.sim.midi.log.empty());
  for (const auto& e : ui.sim.midi.log) EXPECT_EQ(e.device, 1u);  // "Synth B"
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

// The last ten, the latest first and each once; one that has gone is taken
// out when chosen, with the loader's usual message.
TEST(ImpostazioniFinestra, RecentFilesKeepTheLastTenAndDropOneThatHasGone) {
  auto s = impostazioni("recenti");
  UiDialog ui({"Synth A"}, nullptr, nullptr, nullptr, nullptr, s.get());
  std::vector<std::string> canzoni;
  for (int i = 0; i < 12; ++i) canzoni.push_back(writeSong("recente" + std::to_string(i) + ".mid", 1));
  for (const std::string& c : canzoni) ui.dialog->FileOpen(c.c_str());
  ui.dialog->FileOpen(canzoni[5].c_str());
  QStringList attesi{"1 recente5.mid"};
  for (int i = 11, n = 2; i >= 2; --i)
    if (i != 5) attesi.append(QStringLiteral("%1 recente%2.mid").arg(n++).arg(i));
  EXPECT_EQ(vociRecenti(ui), riga(attesi));
  QAction* decima = ui.frame->menu()->menuRecenti()->actions().at(9);
  EXPECT_EQ(decima->shortcut(), QKeySequence(Qt::ALT | Qt::Key_0));
  EXPECT_EQ(ui.frame->impostazioni().recenti().at(0).toStdString(), canzoni[5]);
  // While playing the entries are disabled, as Open is.
  bool abilitateSuonando = true;
  ui.sim.time.at(300, [&] {
    abilitateSuonando = ui.frame->menu()->menuRecenti()->menuAction()->isEnabled() ||
                        ui.frame->menu()->menuRecenti()->actions().at(1)->isEnabled();
    ui.click(302);
  });
  ui.click(302);
  EXPECT_FALSE(abilitateSuonando);
  // recente11.mid is gone.
  ASSERT_EQ(std::remove(canzoni[11].c_str()), 0);
  premi(ui, Qt::ALT | Qt::Key_2);
  QApplication::processEvents();
  ASSERT_EQ(ui.boxes.texts(), std::vector<std::string>{"Non esiste il file"});
  EXPECT_EQ(ui.dialog->Caricato, 0);
  attesi.removeAt(1);
  for (qsizetype i = 1; i < attesi.size(); ++i) attesi[i] = QString::number(i + 1) + attesi[i].mid(attesi[i].indexOf(' '));
  EXPECT_EQ(vociRecenti(ui), riga(attesi));
  EXPECT_EQ(ui.frame->impostazioni().recenti().size(), 9);
}

// What no longer fits is left: an output that is not listed, a value that
// is not a number; numbers out of range are brought within it.
TEST(ImpostazioniFinestra, ValuesThatNoLongerFitAreLeftOrBroughtWithinRange) {
  auto s = impostazioni("fuori");
  const struct {
    const char* uscita;
    QVariant tempo, trasposizione, volume;
    const char* mostrata;
    int percento, semitoni, vol;
  } casi[] = {
      {"Synth sparito", 9999, -99, -4, "PC Speaker", 400, -24, 0},
      {"Synth A", "veloce", "su", "forte", "Synth A", 100, 0, 100},
      {"Synth A", 10, 24, 250, "Synth A", 25, 24, 100},
  };
  for (const auto& c : casi) {
    s->setValue("output", c.uscita);
    s->setValue("tempo", c.tempo);
    s->setValue("transposition", c.trasposizione);
    s->setValue("volume", c.volume);
    UiDialog ui({"Synth A"}, nullptr, nullptr, nullptr, nullptr, s.get());
    EXPECT_EQ(ui.text(600).toStdString(), c.mostrata) << c.uscita;
    EXPECT_EQ(ui.dialog->percentoTempo(), c.percento) << c.uscita;
    EXPECT_EQ(ui.dialog->trasposizione(), c.semitoni) << c.uscita;
    EXPECT_EQ(ui.dialog->volume(), c.vol) << c.uscita;
    EXPECT_TRUE(ui.boxes.boxes.empty());
  }
}

}  // namespace
