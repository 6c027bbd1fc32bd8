// The main dialog driven as a user drives it, by its items' object names, on
// the simulated machine: the state table, loading, output changes, the
// transport and channel commands during performances on both outputs, and
// closing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <functional>
#include <map>

#include "support/ambiente_lingua.h"
#include "support/stuck_notes.h"
#include "support/test_files.h"
#include "support/ui_dialog.h"
#include "support/wav_images.h"
#include "ui/fine_sessione.h"
#include "ui/finestra_coda.h"
#include "ui/finestra_parole.h"
#include "ui/interfaccia_qt.h"
#include "ui/layout.h"
#include "ui/spia.h"
#include "ui/traduzioni.h"

namespace {
using Texts = std::vector<std::string>;

// 120 beats per minute at 96 ticks a beat: a tick is 1/192 s.
constexpr uint32_t kTicksPerSecond = 192;

// A song of the given length: notes on channels 1, 2, 3 and 10 every quarter
// second, programs 5 on channel 1, 33 on channel 3 and 7 on channel 10, a
// volume and a pan, and a text each second.
Bytes songOf(int seconds) {
  std::vector<Timed> ev = {
      {0, {0xC0, 5}}, {0, {0xC2, 33}}, {0, {0xC9, 7}}, {0, {0xB1, 7, 90}}, {0, {0xB1, 10, 20}},
  };
  for (uint32_t t = 0; t < uint32_t(seconds) * kTicksPerSecond; t += kTicksPerSecond / 4) {
    for (uint8_t ch : {0, 1, 2, 9}) {
      ev.push_back({t, {uint8_t(0x90 | ch), uint8_t(60 + ch), 100}});
      ev.push_back({t + kTicksPerSecond / 8, {uint8_t(0x80 | ch), uint8_t(60 + ch), 0}});
    }
    if (t % kTicksPerSecond == 0) {
      std::string text = "riga " + std::to_string(t / kTicksPerSecond);
      Bytes meta = {0xFF, 0x01, uint8_t(text.size())};
      meta.insert(meta.end(), text.begin(), text.end());
      ev.push_back({t, meta});
    }
  }
  return smf(1, 96, {cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, timedTrack({})}), timedTrack(ev)});
}

std::string writeSong(const std::string& name, const Bytes& bytes) {
  return writeTempFile(name, bytes);
}

// A song in its own directory with count samples listed in its .suo file.
std::string writeSongWithSamples(const std::string& dir, int seconds, int count) {
  EXPECT_EQ(runCommand("mkdir -p '" + tempDir() + "/" + dir + "'", nullptr), 0);
  std::string list;
  for (int n = 1; n <= count; ++n) {
    std::string file = "s" + std::to_string(n) + ".wav";
    Bytes wav = wavtest::constantPcm(11025, 16, {0.25}, 1102);
    writeTempFile(dir + "/" + file, std::string(wav.begin(), wav.end()));
    list += std::to_string(n * 96) + " " + file + "\n";
  }
  writeTempFile(dir + "/brano.suo", list);
  return writeTempFile(dir + "/brano.mid", songOf(seconds));
}

std::vector<uint32_t> messages(const SimPlatform& sim) {
  std::vector<uint32_t> m;
  for (const auto& e : sim.midi.log) m.push_back(e.message);
  return m;
}

// Runs action at simulated time ms, inside the running performance.
void at(UiDialog& ui, uint32_t ms, std::function<void()> action) { ui.sim.time.at(ms, std::move(action)); }

void dropUrls(UiDialog& ui, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  QPoint p = ui.dialog->rect().center();
  QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ui.dialog, &enter);
  QDropEvent drop(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ui.dialog, &drop);
}

TEST(MainDialogStart, NoSongStateAndOutputList) {
  UiDialog ui({"Synth A", "Synth B"});
  EXPECT_EQ(ui.state(), statoNessunaCanzone());
  auto* list = ui.item<QComboBox>(600);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), "PC Speaker");
  EXPECT_EQ(list->itemText(1), "Synth A");
  EXPECT_EQ(list->itemText(2), "Synth B");
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(ui.frame->windowTitle(), "Fonivar for Windows");
  // The frame is as wide as the dialog; the menu bar and the bar below
  // make it taller, the dialog keeping its size.
  EXPECT_EQ(ui.frame->width(), ui.dialog->width());
  EXPECT_GT(ui.frame->height(), ui.dialog->height());
  EXPECT_EQ(ui.dialog->size(), QSize(ui.dialog->unita().x(kLarghezzaDialogo), ui.dialog->unita().y(kAltezzaDialogo)));
  // The template texts until the first load.
  EXPECT_EQ(ui.text(405), "File:");
  EXPECT_EQ(ui.text(401), "Memoria occupata:");
  EXPECT_EQ(ui.text(404), "Durata:");
}

// The window's captions and boxes, and the core's boxes it shows, in the
// language of the environment, as the program loads them from its folder:
// the Italian source texts where there is no catalogue.
TEST(MainDialogLanguage, CaptionsAndMessagesFollowTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> ambiente;
    bool inglese;
  } cases[] = {
      {{{"LANG", "C"}}, false},
      {{{"LANG", "it_IT.UTF-8"}}, false},
      {{{"LANG", "en_US.UTF-8"}}, true},
      {{{"LANG", "it_IT.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, true},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C"}}, false},
  };
  const std::string song = writeSong("lingua.mid", songOf(1));
  for (const Case& c : cases) {
    AmbienteLingua lingua(c.ambiente);
    const std::unique_ptr<QTranslator> traduzioni = installaTraduzioni(FONIVAR_BUILD_DIR);
    EXPECT_EQ(traduzioni != nullptr, c.inglese) << c.ambiente.begin()->second;
    auto t = [&c](const char* italiano, const char* inglese) { return QString::fromUtf8(c.inglese ? inglese : italiano); };
    UiDialog ui;
    QStringList headings;
    for (QLabel* l : ui.dialog->findChildren<QLabel*>()) headings << l->text();
    EXPECT_TRUE(headings.contains(t("Output Decice:", "Output Device:"))) << headings.join('|').toStdString();
    EXPECT_EQ(ui.text(401), t("Memoria occupata:", "Memory used:"));
    EXPECT_EQ(ui.text(404), t("Durata:", "Duration:"));
    EXPECT_EQ(ui.text(407), t("Drag and Drop disponibile", "Drag and Drop available"));
    EXPECT_EQ(ui.text(302), "Play");
    ui.dialog->PremutoBottonePlay();
    ui.dialog->FileOpen((tempDir() + "/none.mid").c_str());
    ASSERT_EQ(ui.boxes.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes.boxes[0].text, t("Non posso suonare: nessun file caricato", "Cannot play: no file loaded").toStdString());
    EXPECT_EQ(ui.boxes.boxes[1].text, t("Non esiste il file", "The file does not exist").toStdString());
    for (const auto& b : ui.boxes.boxes) EXPECT_EQ(b.caption, t("Errore", "Error").toStdString());
    ui.dialog->FileOpen(song.c_str());
    EXPECT_EQ(ui.text(401), t("Memoria occupata: 1 blocco", "Memory used: 1 block"));
    EXPECT_EQ(ui.text(403), t("Formato: 1", "Format: 1"));
    EXPECT_EQ(ui.text(404), t("Durata: 00:00", "Duration: 00:00"));
    FinestraParole parole(ui.dialog);
    EXPECT_EQ(parole.windowTitle(), t("Parole", "Lyrics"));
    // The output list's heading names it in either language.
    auto* lista = ui.item<QComboBox>(600);
    QLabel* titolo = nullptr;
    for (QLabel* l : ui.dialog->findChildren<QLabel*>())
      if (l->buddy() == lista) titolo = l;
    EXPECT_EQ((titolo ? titolo->text() : QStringLiteral("(no heading)")).toStdString(),
              t("Output Decice:", "Output Device:").toStdString());

    // The frame's menus and bar, and the queue's window, by object name:
    // a menu's title, an entry's text, a label's text, a window's title,
    // else the accessible name.
    FinestraCoda coda(ui.dialog);
    auto testo = [&](const char* nome) -> QString {
      QObject* o = ui.frame->findChild<QObject*>(QString::fromLatin1(nome));
      if (!o && coda.objectName() == QLatin1String(nome)) o = &coda;
      if (!o) return QStringLiteral("(none named %1)").arg(QLatin1String(nome));
      if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
      if (auto* a = qobject_cast<QAction*>(o)) return a->text();
      if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
      auto* w = qobject_cast<QWidget*>(o);
      return w->isWindow() ? w->windowTitle() : w->accessibleName();
    };
    const struct {
      const char* nome;
      const char* italiano;
      const char* inglese;
    } voci[] = {
        {"menuFile", "&File", "&File"},
        {"menuRiproduzione", "&Riproduzione", "&Playback"},
        {"menuSuono", "&Suono", "&Sound"},
        {"menuCoda", "&Coda", "&Queue"},
        {"menuApri", "Apri...", "Open..."},
        {"menuRecenti", "File recenti", "Recent files"},
        {"menuEsci", "Esci", "Quit"},
        {"menuPausa", "Pausa / Riprendi", "Pause / Resume"},
        {"menuIndietro10", "Indietro 10 sec.", "Back 10 sec."},
        {"menuAvanti60", "Avanti 60 sec.", "Forward 60 sec."},
        {"menuTempoNormale", "Tempo normale", "Normal tempo"},
        {"menuTrasponiGiu", "Trasponi giù", "Transpose down"},
        {"menuTonalitaOriginale", "Tonalità originale", "Original key"},
        {"azioneSuccessiva", "Successiva", "Next"},
        {"azionePrecedente", "Precedente", "Previous"},
        {"azioneRipetiBrano", "Ripeti brano", "Repeat song"},
        {"azioneRipetiTutto", "Ripeti tutto", "Repeat all"},
        {"azioneCasuale", "Casuale", "Shuffle"},
        {"azioneMostraCoda", "Mostra coda", "Show queue"},
        {"barraTempo", "Tempo: 100%   Trasposizione: 0", "Tempo: 100%   Transpose: 0"},
        {"barraPosizione", "Posizione", "Position"},
        {"finestraCoda", "Coda", "Queue"},
    };
    for (const auto& v : voci)
      EXPECT_EQ(testo(v.nome).toStdString(), t(v.italiano, v.inglese).toStdString()) << v.nome;
    // The queue window's buttons read as its entries.
    auto* bottone = coda.findChild<QToolButton*>(QStringLiteral("bottone_azioneCasuale"));
    ASSERT_NE(bottone, nullptr);
    EXPECT_EQ(bottone->text().toStdString(), t("Casuale", "Shuffle").toStdString());
  }
}

TEST(MainDialogStart, NoMidiDeviceListsOnlyTheSpeakerAndAtMost127Devices) {
  {
    UiDialog ui(std::vector<std::string>{});
    EXPECT_EQ(ui.item<QComboBox>(600)->count(), 1);
  }
  std::vector<std::string> many;
  for (int i = 0; i < 130; ++i) many.push_back("Dev " + std::to_string(i));
  UiDialog ui(many);
  auto* list = ui.item<QComboBox>(600);
  ASSERT_EQ(list->count(), 128);
  EXPECT_EQ(list->itemText(127), "Dev 126");
}

TEST(MainDialogLoad, ShowsTheSongFactsAndEntersIdle) {
  UiDialog ui;
  std::string path = writeSong("facts.mid", songOf(4));
  ui.dialog->FileOpen(path.c_str());
  EXPECT_TRUE(ui.boxes.boxes.empty()) << ui.boxes.texts()[0];
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_EQ(ui.text(401), "Memoria occupata: 1 blocco");
  EXPECT_EQ(ui.text(402), "Numero Files Wav: 0");
  EXPECT_EQ(ui.text(403), "Formato: 1");
  EXPECT_EQ(ui.text(404), "Durata: 00:03");  // the last note ends at 3.875 s
  EXPECT_EQ(ui.text(405), QString::fromStdString("File: " + path));
  EXPECT_EQ(ui.text(201), "5 Chorused Piano");
  EXPECT_EQ(ui.text(202), "");
  EXPECT_EQ(ui.text(203), "33 Electric Bass Fingered");
  EXPECT_EQ(ui.text(210), "Drums");  // even though the file sets a program there
  for (int c = 1; c <= 16; ++c) {
    EXPECT_TRUE(ui.checked(c)) << c;
    EXPECT_EQ(ui.text(900 + c), "0") << c;
    EXPECT_EQ(ui.text(700 + c), "110") << c;
  }
  EXPECT_EQ(ui.text(400), "");
}

TEST(MainDialogLoad, TestWavFollowsTheSamplesOfTheSong) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSongWithSamples("conwav", 2, 2).c_str());
  EXPECT_EQ(ui.state(), statoCaricata(true));
  EXPECT_EQ(ui.text(402), "Numero Files Wav: 2");
  ui.dialog->FileOpen(writeSong("senzawav.mid", songOf(2)).c_str());
  EXPECT_EQ(ui.state(), statoCaricata(false));
}

// A file whose second track ends early: the loader reports, then asks.
Bytes damaged() {
  Bytes b = songOf(2);
  b.resize(b.size() - 40);
  return b;
}

TEST(MainDialogLoadFailure, NoLeavesNoSongAndNothingOnScreen) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("good.mid", songOf(2)).c_str());
  ui.boxes.answers = {false};
  ui.dialog->FileOpen(writeSong("bad.mid", damaged()).c_str());
  ASSERT_GE(ui.boxes.boxes.size(), 2u);
  const auto& question = ui.boxes.boxes.back();
  EXPECT_EQ(question.text, "Vuoi provare a suonare lo stesso?");
  EXPECT_EQ(question.caption, "Incontrato errore");
  EXPECT_TRUE(question.question);
  EXPECT_FALSE(ui.boxes.boxes.front().question);  // the loader's own message first
  EXPECT_EQ(ui.state(), statoNessunaCanzone());
  EXPECT_EQ(ui.dialog->Caricato, 0);
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(ui.text(200 + c), "") << c;
  for (int id : {401, 402, 403, 404, 405, 400}) EXPECT_EQ(ui.text(id), "") << id;
}

TEST(MainDialogLoadFailure, YesLoadsTheSongAsRead) {
  UiDialog ui;
  ui.boxes.answers = {true};
  ui.dialog->FileOpen(writeSong("bad2.mid", damaged()).c_str());
  EXPECT_TRUE(ui.boxes.boxes.back().question);
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_EQ(ui.text(201), "5 Chorused Piano");
}

TEST(MainDialogLoadFailure, AFileThatCannotBeOpenedIsNotOfferedForPlaying) {
  UiDialog ui;
  ui.boxes.answers = {true};
  ui.dialog->FileOpen(QByteArray(tempDir().c_str()) + "/missing.mid");
  EXPECT_EQ(ui.boxes.texts(), Texts{"Non esiste il file"});
  EXPECT_EQ(ui.state(), statoNessunaCanzone());
  EXPECT_EQ(ui.text(210), "");

  ui.boxes.clear();
  dropUrls(ui, {QUrl("https://example.org/song.mid")});
  QApplication::processEvents();
  EXPECT_EQ(ui.boxes.texts(), Texts{"Non esiste il file"});
  EXPECT_EQ(ui.state(), statoNessunaCanzone());
}

TEST(MainDialogLoadFailure, AFifoIsAFileThatCannotBeOpenedAndATooLargeSampleOneThatCannotBeLoaded) {
  UiDialog ui;
  ui.boxes.answers = {true};
  std::string fifo = tempDir() + "/fifo.mid";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(30);  // ends the test should the open block
  ui.dialog->FileOpen(fifo.c_str());
  alarm(0);
  EXPECT_EQ(ui.boxes.texts(), Texts{"Non esiste il file"});
  EXPECT_EQ(ui.state(), statoNessunaCanzone());

  // The song's second sample: a header claiming the whole of a 64 GiB
  // sparse file.
  ui.boxes.clear();
  std::string song = writeSongWithSamples("enorme", 2, 2);
  Bytes huge = wavtest::image(1, 44100, 2, 16, {});
  for (int i = 0; i < 4; ++i) huge[huge.size() - 4 + size_t(i)] = 0xF0;
  std::string sample = writeTempFile("enorme/s2.wav", huge);
  ASSERT_EQ(truncate(sample.c_str(), off_t(64) << 30), 0);
  ui.dialog->FileOpen(song.c_str());
  EXPECT_EQ(ui.boxes.texts(), Texts{"Errore nella lettura di un file wav"});
  EXPECT_EQ(ui.state(), statoCaricata(false));  // the song plays without its samples
  EXPECT_EQ(ui.text(402), "Numero Files Wav: 0");
}

TEST(MainDialogDrop, OneLocalFileLoadsSeveralFilesAndFoldersMakeAQueue) {
  UiDialog ui;
  std::string path = writeSong("dropped.mid", songOf(2));
  dropUrls(ui, {QUrl::fromLocalFile(QString::fromStdString(path))});
  QApplication::processEvents();
  EXPECT_TRUE(ui.boxes.boxes.empty());
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_EQ(ui.text(405), QString::fromStdString("File: " + path));
  EXPECT_EQ(ui.dialog->coda().brani(), std::vector<std::string>{path});

  // Several, a folder among them: queued in order, the first loaded, and
  // nothing said of the song that is not there until its turn.
  ASSERT_EQ(runCommand("mkdir -p '" + tempDir() + "/cartella-drop'", nullptr), 0);
  const std::string b = writeSong("cartella-drop/b.mid", songOf(1));
  const std::string a = writeSong("cartella-drop/a.KAR", songOf(1));
  writeSong("cartella-drop/notes.txt", Bytes{'x'});
  dropUrls(ui, {QUrl::fromLocalFile(QString::fromStdString(path)),
                QUrl::fromLocalFile(QString::fromStdString(tempDir() + "/cartella-drop")),
                QUrl::fromLocalFile("/nowhere/x.mid")});
  QApplication::processEvents();
  EXPECT_TRUE(ui.boxes.boxes.empty()) << ui.boxes.texts().front();
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_EQ(ui.text(405), QString::fromStdString("File: " + path));
  EXPECT_EQ(ui.dialog->coda().brani(), (std::vector<std::string>{path, a, b, "/nowhere/x.mid"}));
  EXPECT_EQ(ui.dialog->coda().corrente(), 0);
}

// A song of seconds on one key, a note each half second.
Bytes oneKey(uint8_t key, int seconds) {
  std::vector<Timed> ev;
  for (uint32_t t = 0; t < uint32_t(seconds) * kTicksPerSecond; t += kTicksPerSecond / 2) {
    ev.push_back({t, {0x90, key, 100}});
    ev.push_back({t + kTicksPerSecond / 4, {0x80, key, 0}});
  }
  return smf(0, 96, {cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, timedTrack(ev)})});
}

// The keys played, each run of the same key once.
std::vector<int> keysPlayed(const SimPlatform& sim) {
  std::vector<int> k;
  for (uint32_t m : messages(sim))
    if ((m & 0xF0) == 0x90 && (m >> 16) != 0 && (k.empty() || k.back() != int(m >> 8 & 0x7F)))
      k.push_back(int(m >> 8 & 0x7F));
  return k;
}

// Lets the queue go on from the event loop, as long as it has songs to play.
void playOn() {
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
}

QList<QByteArray> queueOf(const std::vector<std::pair<std::string, Bytes>>& songs) {
  QList<QByteArray> paths;
  // A song without bytes is one that is not there.
  for (const auto& s : songs)
    paths.append(QByteArray::fromStdString(s.second.empty() ? tempDir() + "/" + s.first : writeSong(s.first, s.second)));
  return paths;
}

// The command line's files: at each song's end the next loads and plays; one
// that does not load is reported and skipped; the list's end leaves the last
// song loaded, or with repeat all starts the list again.
TEST(MainDialogQueue, AtASongsEndTheNextPlaysPastOneThatDoesNotLoad) {
  for (Coda::Ripetizione ripetizione : {Coda::Ripetizione::kNo, Coda::Ripetizione::kTutte}) {
    UiDialog ui;
    ui.chooseOutput(1);
    ui.dialog->impostaRipetizione(ripetizione);
    ui.dialog->ApriArgomenti(
        queueOf({{"coda-a.mid", oneKey(60, 2)}, {"coda-missing.mid", {}}, {"coda-b.mid", oneKey(62, 2)}}));
    EXPECT_EQ(ui.state(), statoCaricata(false));
    // With repeat all, stopped in the list's second round.
    if (ripetizione == Coda::Ripetizione::kTutte) at(ui, 6500, [&] { ui.click(302); });
    ui.click(302);
    playOn();
    const std::vector<int> atteso = ripetizione == Coda::Ripetizione::kNo ? std::vector<int>{60, 62}
                                                                          : std::vector<int>{60, 62, 60, 62};
    EXPECT_EQ(keysPlayed(ui.sim), atteso) << int(ripetizione);
    EXPECT_EQ(ui.boxes.texts(), (Texts(ripetizione == Coda::Ripetizione::kNo ? 1 : 2, "Non esiste il file")));
    EXPECT_EQ(ui.state(), statoCaricata(false));
    EXPECT_EQ(ui.text(405).toStdString(), "File: " + tempDir() + "/coda-b.mid");
    EXPECT_TRUE(stuckNotes(messages(ui.sim)).empty());
  }
}

// Next and Previous while playing go to that song and play it, Previous on
// the first song plays it again; while idle they load it; a song chosen
// plays at once.
TEST(MainDialogQueue, NextPreviousAndASongChosenDuringAndBetweenPerformances) {
  UiDialog ui;
  ui.chooseOutput(1);
  ui.dialog->ApriArgomenti(
      queueOf({{"np-a.mid", oneKey(60, 30)}, {"np-b.mid", oneKey(62, 30)}, {"np-c.mid", oneKey(64, 30)}}));
  EXPECT_FALSE(ui.dialog->puoPrecedente());
  EXPECT_TRUE(ui.dialog->puoSuccessiva());
  at(ui, 1000, [&] { ui.dialog->Successiva(); });
  at(ui, 3000, [&] { ui.dialog->Precedente(); });
  at(ui, 5000, [&] { ui.dialog->Precedente(); });  // the first song: again
  at(ui, 7000, [&] { ui.dialog->SuonaBrano(2); });
  at(ui, 9000, [&] {
    EXPECT_FALSE(ui.dialog->puoSuccessiva());
    ui.click(302);
  });
  ui.click(302);
  playOn();
  EXPECT_EQ(keysPlayed(ui.sim), (std::vector<int>{60, 62, 60, 64}));
  EXPECT_EQ(ui.dialog->coda().corrente(), 2);
  EXPECT_EQ(ui.state(), statoCaricata(false));

  // Idle: loaded, not played.
  const size_t sent = ui.sim.midi.log.size();
  ui.dialog->Precedente();
  playOn();
  EXPECT_EQ(ui.text(405).toStdString(), "File: " + tempDir() + "/np-b.mid");
  EXPECT_EQ(ui.state(), statoCaricata(false));
  ui.dialog->Successiva();
  ui.dialog->Successiva();  // none after the last: nothing
  playOn();
  EXPECT_EQ(ui.text(405).toStdString(), "File: " + tempDir() + "/np-c.mid");
  EXPECT_EQ(ui.sim.midi.log.size(), sent);
  EXPECT_TRUE(ui.boxes.boxes.empty());
  EXPECT_TRUE(stuckNotes(messages(ui.sim)).empty());
}

// Files handed over by a later start: where a drop would be taken they
// become the queue and play through; during a performance or under a modal
// window they join the queue behind it. No box either way.
TEST(MainDialogFromOutside, TheFilesBecomeTheQueueWhereADropWouldBeTakenAndJoinItElsewhere) {
  const std::string primo = writeSong("fuori-primo.mid", songOf(3));
  const std::string a = writeSong("fuori-a.mid", songOf(1));
  const std::string b = writeSong("fuori-b.mid", songOf(1));
  const QList<QByteArray> files = {QByteArray(a.c_str()), QByteArray(b.c_str())};
  struct Case {
    const char* name;
    // Sets the dialog up and calls hand() where the files come.
    std::function<void(UiDialog&, const std::function<void()>& hand)> when;
    std::vector<std::string> coda;  // the queue afterwards
    const std::string& shown;       // the song named by item 405 afterwards
  };
  const Case cases[] = {
      {"no song", [](UiDialog&, const auto& hand) { hand(); }, {a, b}, b},
      {"song loaded",
       [&](UiDialog& ui, const auto& hand) {
         ui.dialog->FileOpen(primo.c_str());
         hand();
       },
       {a, b},
       b},
      {"paused",
       [&](UiDialog& ui, const auto& hand) {
         ui.dialog->FileOpen(primo.c_str());
         at(ui, 500, [&] { ui.dialog->Pausa(); });
         ui.click(302);
         ASSERT_TRUE(ui.dialog->inPausa());
         hand();
         EXPECT_FALSE(ui.dialog->inPausa());
       },
       {a, b},
       b},
      // The song playing goes on, then the queue plays through.
      {"playing",
       [&](UiDialog& ui, const auto& hand) {
         ui.dialog->FileOpen(primo.c_str());
         at(ui, 500, hand);
         at(ui, 600, [&] { EXPECT_EQ(ui.text(405).toStdString(), "File: " + primo); });
         ui.click(302);
         EXPECT_GE(ui.sim.time.nowMs(), 2500u) << "the performance went on";
       },
       {primo, a, b},
       b},
      {"under a modal window",
       [&](UiDialog& ui, const auto& hand) {
         ui.dialog->FileOpen(primo.c_str());
         QDialog box(ui.frame.get());
         box.setModal(true);
         box.show();
         QApplication::processEvents();
         hand();
       },
       {primo, a, b},
       primo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiDialog ui;
    c.when(ui, [&] { ui.dialog->ApriDaFuori(files); });
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_TRUE(ui.boxes.boxes.empty()) << ui.boxes.texts().front();
    EXPECT_EQ(ui.state(), statoCaricata(false));
    EXPECT_EQ(ui.dialog->coda().brani(), c.coda);
    EXPECT_EQ(ui.text(405).toStdString(), "File: " + c.shown);
  }
}

TEST(MainDialogPaths, AnyBytesAndAnyLengthReachTheSongWhole) {
  UiDialog ui;
  // Not UTF-8, and longer than the original's 80-byte name buffer.
  std::string dir = "d" + std::string(90, 'x');
  ASSERT_EQ(runCommand("mkdir -p '" + tempDir() + "/" + dir + "'", nullptr), 0);
  std::string path = writeSong(dir + "/caf\xE9.mid", songOf(2));
  ui.dialog->FileOpen(QByteArray(path.c_str()));
  EXPECT_TRUE(ui.boxes.boxes.empty());
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_STREQ(ui.dialog->Canzone()->NomeFile, path.c_str());
  EXPECT_EQ(ui.text(405), "File: " + QFile::decodeName(QByteArray(path.c_str())));
  // Too long for its label: elided on screen, whole in the tooltip.
  EXPECT_EQ(ui.item(405)->toolTip(), ui.text(405));
}

TEST(MainDialogOutput, ChangesBetweenKindsUnloadWithTheirMessage) {
  UiDialog ui({"Synth A", "Synth B"});
  std::string path = writeSongWithSamples("cambio", 2, 1);
  ui.dialog->FileOpen(path.c_str());
  ASSERT_EQ(ui.state(), statoCaricata(true));

  ui.chooseOutput(1);
  ASSERT_EQ(ui.boxes.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes.boxes[0].text, "Passaggio da Speaker a Scheda: devi ricaricare");
  EXPECT_EQ(ui.boxes.boxes[0].caption, "Attenzione");
  EXPECT_EQ(ui.state(), statoNessunaCanzone());  // Test Wav disabled too
  EXPECT_EQ(ui.text(405), "");

  ui.boxes.clear();
  ui.dialog->FileOpen(path.c_str());
  ui.chooseOutput(2);  // another MIDI device: the song stays
  EXPECT_TRUE(ui.boxes.boxes.empty());
  EXPECT_EQ(ui.state(), statoCaricata(true));
  EXPECT_EQ(ui.dialog->Devicio, 2);

  ui.chooseOutput(0);
  ASSERT_EQ(ui.boxes.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes.boxes[0].text, "Passaggio da Scheda a Speaker: devi ricaricare");
  EXPECT_EQ(ui.state(), statoNessunaCanzone());
  EXPECT_EQ(ui.text(201), "");
}

TEST(MainDialogOutput, TheDeviceChosenBetweenPerformancesPlaysTheNext) {
  UiDialog ui({"Synth A", "Synth B"});
  ui.chooseOutput(1);
  ui.dialog->FileOpen(writeSong("two.mid", songOf(1)).c_str());
  ui.click(302);
  ASSERT_FALSE(ui.sim.midi.log.empty());
  EXPECT_EQ(ui.sim.midi.log.back().device, 0u);
  ui.chooseOutput(2);
  ui.sim.midi.log.clear();
  ui.click(302);
  ASSERT_FALSE(ui.sim.midi.log.empty());
  for (const auto& e : ui.sim.midi.log) ASSERT_EQ(e.device, 1u);
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

// One performance per output: 0 the speaker, 1 the recorded MIDI device.
class MainDialogPerformance : public ::testing::TestWithParam<int> {};

TEST_P(MainDialogPerformance, StateWhilePlayingAndIdleAfterTheSongEnds) {
  UiDialog ui;
  ui.chooseOutput(GetParam());
  ui.dialog->FileOpen(writeSongWithSamples("perf" + std::to_string(GetParam()), 2, 1).c_str());
  std::string during, tempo, tick;
  at(ui, 700, [&] {
    during = ui.state();
    tempo = ui.text(400).toStdString();
    ui.click(235);  // Show Tick
    tick = ui.text(411).toStdString();
  });
  ui.click(302);
  EXPECT_EQ(during, statoSuonando());
  EXPECT_EQ(tempo, "1) 120");  // the file's tempo at tick 0 is the map's entry 1
  EXPECT_GE(std::stoi(tick), 96);
  EXPECT_LE(std::stoi(tick), 144);
  EXPECT_EQ(ui.state(), statoCaricata(true));
  EXPECT_EQ(ui.text(406), "0:00");
  for (int id : {409, 410, 400}) EXPECT_EQ(ui.text(id), "") << id;
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(ui.dialog->Interf->spia(c)->colore(), InterfacciaQt::PennelloSpento);
  EXPECT_TRUE(ui.boxes.boxes.empty());
  EXPECT_TRUE(stuckNotes(messages(ui.sim)).empty());
}

TEST_P(MainDialogPerformance, StopSeekAndMuteClickedDuringThePerformance) {
  UiDialog ui;
  ui.chooseOutput(GetParam());
  ui.dialog->FileOpen(writeSong("seek" + std::to_string(GetParam()) + ".mid", songOf(30)).c_str());
  std::string afterSeek, textsBefore, upperAfter;
  size_t tonesAtMute = 0;
  at(ui, 1000, [&] {
    ui.click(202);  // channel 2 off
    tonesAtMute = ui.sim.tone.tones.size();
  });
  at(ui, 1990, [&] { textsBefore = ui.text(409).toStdString() + "|" + ui.text(410).toStdString(); });
  at(ui, 2000, [&] { ui.click(237); });  // >> 10 sec.
  at(ui, 2001, [&] { afterSeek = ui.text(406).toStdString(); });
  at(ui, 2600, [&] {
    upperAfter = ui.text(409).toStdString();
    ui.click(302);  // Stop
  });
  ui.click(302);
  EXPECT_EQ(afterSeek, "0:12");
  EXPECT_EQ(textsBefore, "riga 0|riga 1");
  EXPECT_EQ(upperAfter, "");  // the seek cleared both lines
  EXPECT_FALSE(ui.checked(2));
  EXPECT_EQ(ui.dialog->Canzone()->Canali[1], 0);
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_LT(ui.sim.time.nowMs(), 2700u);
  EXPECT_TRUE(ui.boxes.boxes.empty());
  if (GetParam() == 1) {
    for (const auto& e : ui.sim.midi.log) {
      if (e.ms > 1000) {
        EXPECT_NE(e.message & 0xFFFF, 0x3D91u) << "a note of muted channel 2 at " << e.ms;
      }
    }
    EXPECT_TRUE(stuckNotes(messages(ui.sim)).empty());
  } else {
    // The speaker sounds channel 2's note 61 (277 Hz) no more once it is off.
    for (size_t i = tonesAtMute + 2; i < ui.sim.tone.tones.size(); ++i)
      EXPECT_NE(ui.sim.tone.tones[i].frequency, 277) << "at " << ui.sim.tone.tones[i].startMs;
    ASSERT_FALSE(ui.sim.tone.tones.empty());
    EXPECT_LE(ui.sim.tone.tones.back().startMs, 2600u);
  }
}


// The machine's preparativi as the window's performances meet them: what had
// been sent when each ran, and on which pump the waits pump.
struct PreparativiRegistrati : Preparativi {
  std::function<size_t()> inviati;  // messages and tones so far
  std::function<void()> durante;    // inside the wait, as a user's click
  std::vector<std::string> fatti;
  Pump* pompa = nullptr;
  void prima(Pump& pump, const std::function<bool()>&) override {
    pompa = &pump;
    fatti.push_back("prima " + std::to_string(inviati()));
    pump.pumpOne();
    if (durante) durante();
  }
  void dopo() override { fatti.push_back("dopo " + std::to_string(inviati())); }
};

// Play waits and readies the thread as the terminal player does, through the
// platform, after the song's reset (what it leaves to draw is drawn then, not
// in the performance's first wait); the thread is put back once the song has
// ended. A Stop during the wait leaves nothing to play.
TEST_P(MainDialogPerformance, ThePlatformsPreparativiRunAroundThePerformance) {
  for (bool fermaPrima : {false, true}) {
    PreparativiRegistrati preparativi;
    UiDialog ui({"Registratore MIDI"}, nullptr, nullptr, nullptr, &preparativi);
    preparativi.inviati = [&ui] { return ui.sim.midi.log.size() + ui.sim.tone.tones.size(); };
    if (fermaPrima) preparativi.durante = [&ui] { ui.click(302); };
    ui.chooseOutput(GetParam());
    ui.dialog->FileOpen(writeSong("prep" + std::to_string(GetParam()) + ".mid", songOf(1)).c_str());
    ui.click(302);
    const size_t inviati = preparativi.inviati();
    const size_t reset = GetParam() == 0 ? 0 : 96;  // the MIDI device's reset messages
    EXPECT_EQ(preparativi.pompa, &ui.pump) << fermaPrima;
    if (fermaPrima) {
      ASSERT_EQ(preparativi.fatti.size(), 2u);
      EXPECT_EQ(preparativi.fatti[0], "prima " + std::to_string(reset));
      EXPECT_EQ(ui.sim.tone.tones.size(), 0u);
      for (const auto& e : ui.sim.midi.log) EXPECT_NE(e.message & 0xF0, 0x90u) << "a note after the stop";
    } else {
      EXPECT_GT(inviati, 8u);
      EXPECT_EQ(preparativi.fatti, (Texts{"prima " + std::to_string(reset), "dopo " + std::to_string(inviati)}));
    }
    EXPECT_EQ(ui.state(), statoCaricata(false)) << fermaPrima;
    EXPECT_TRUE(ui.boxes.boxes.empty()) << fermaPrima;
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, MainDialogPerformance, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Speaker" : "MidiDevice"; });

TEST(MainDialogChannels, SoloOnChannel3SilencesEveryOtherChannelInOrder) {
  UiDialog ui;
  ui.chooseOutput(1);
  ui.dialog->FileOpen(writeSong("solo.mid", songOf(3)).c_str());
  size_t from = 0, to = 0;
  at(ui, 1010, [&] {
    from = ui.sim.midi.log.size();
    ui.click(219);  // Solo, channel 3
    to = ui.sim.midi.log.size();
  });
  ui.click(302);
  Texts sent, expected;
  for (size_t i = from; i < to; ++i) {
    char line[16];
    uint32_t m = ui.sim.midi.log[i].message;
    std::snprintf(line, sizeof line, "%02x %02x %02x", m & 0xFF, (m >> 8) & 0xFF, (m >> 16) & 0xFF);
    sent.push_back(line);
  }
  for (int c = 0; c < 16; ++c) {
    if (c == 2) continue;
    char a[16], b[16];
    std::snprintf(a, sizeof a, "%02x 40 00", 0xB0 + c);
    std::snprintf(b, sizeof b, "%02x 7b 00", 0xB0 + c);
    expected.push_back(a);
    expected.push_back(b);
  }
  EXPECT_EQ(sent, expected);
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(ui.checked(c), c == 3) << c;
  for (int c = 0; c < 16; ++c) EXPECT_EQ(ui.dialog->Canzone()->Canali[c], c == 2 ? 1 : 0) << c;
  EXPECT_TRUE(stuckNotes(messages(ui.sim)).empty());
}

TEST(MainDialogChannels, WithoutASongSoloChangesNothingAndAllOffOnlyTheBoxes) {
  UiDialog ui;
  ui.click(219);
  for (int c = 1; c <= 16; ++c) EXPECT_FALSE(ui.checked(c)) << c;  // unticked at start
  ui.click(304);  // All ON
  for (int c = 1; c <= 16; ++c) EXPECT_TRUE(ui.checked(c)) << c;
  ui.click(219);
  for (int c = 1; c <= 16; ++c) EXPECT_TRUE(ui.checked(c)) << c;
  ui.click(305);  // All OFF
  for (int c = 1; c <= 16; ++c) EXPECT_FALSE(ui.checked(c)) << c;
  EXPECT_TRUE(ui.sim.midi.log.empty());
  EXPECT_TRUE(ui.boxes.boxes.empty());
  ui.dialog->FileOpen(writeSong("allon.mid", songOf(1)).c_str());
  for (int c = 1; c <= 16; ++c) EXPECT_TRUE(ui.checked(c)) << c;
}

TEST(MainDialogChannels, CheckBoxClickMutesAndUnmutesOnce) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("check.mid", songOf(1)).c_str());
  ui.click(205);
  EXPECT_EQ(ui.dialog->Canzone()->Canali[4], 0);
  ui.click(205);
  EXPECT_EQ(ui.dialog->Canzone()->Canali[4], 1);
  // A change made by the program is no command.
  ui.item<QCheckBox>(205)->setChecked(false);
  EXPECT_EQ(ui.dialog->Canzone()->Canali[4], 1);
}

// A sample player that notes the information line at each sample.
struct NotingSamples : SamplePlayer {
  UiDialog* ui = nullptr;
  std::vector<std::pair<std::string, bool>> shown;
  std::shared_ptr<const PreparedSample> prepare(const uint8_t*, uint32_t) override {
    return std::make_shared<PreparedSample>();
  }
  bool play(const std::shared_ptr<const PreparedSample>&, bool wait) override {
    shown.push_back({ui->text(405).toStdString(), wait});
    return true;
  }
  void stop() override {}
};

TEST(MainDialogTestWav, PlaysEverySampleToItsEndThenShowsTheFileAgain) {
  NotingSamples samples;  // outlives the dialog, whose song stops it
  UiDialog ui({"Registratore MIDI"}, nullptr, &samples);
  samples.ui = &ui;
  std::string path = writeSongWithSamples("testwav", 1, 3);
  ui.dialog->FileOpen(path.c_str());
  samples.shown.clear();
  ui.click(234);
  std::string dir = tempDir() + "/testwav/";
  ASSERT_EQ(samples.shown.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(samples.shown[n - 1].first, "Playing wav " + std::to_string(n) + " (" + dir + "s" +
                                              std::to_string(n) + ".wav)");
    EXPECT_TRUE(samples.shown[n - 1].second);
  }
  EXPECT_EQ(ui.text(405).toStdString(), "File: " + path);
}

// Stop, then within the same pump call one command that the running
// performance must survive: no nested performance, no message box, the song
// untouched, and the dialog idle once the performance has returned.
struct AfterStop {
  const char* name;
  std::function<void(UiDialog&, const std::string& other)> command;
};

class MainDialogAfterStop : public ::testing::TestWithParam<std::tuple<int, int>> {};

const AfterStop kAfterStop[] = {
    {"Play", [](UiDialog& ui, const std::string&) { ui.click(302); }},
    {"Open", [](UiDialog& ui, const std::string&) { ui.click(301); }},
    {"Drop",
     [](UiDialog& ui, const std::string& other) {
       dropUrls(ui, {QUrl::fromLocalFile(QString::fromStdString(other))});
     }},
    {"Quit", [](UiDialog& ui, const std::string&) { ui.click(300); }},
    {"TestWav", [](UiDialog& ui, const std::string&) { ui.click(234); }},
    {"Output", [](UiDialog& ui, const std::string&) { ui.chooseOutput(ui.dialog->Devicio == 0 ? 1 : 0); }},
    {"Escape", [](UiDialog& ui, const std::string&) { QTest::keyClick(ui.dialog, Qt::Key_Escape); }},
};

TEST_P(MainDialogAfterStop, ACommandRightAfterStopIsIgnoredUntilThePerformanceReturns) {
  const int output = std::get<0>(GetParam());
  const AfterStop& next = kAfterStop[std::get<1>(GetParam())];
  UiDialog ui({"Synth A", "Synth B"});
  ui.chooseOutput(output);
  std::string name = std::string("after") + next.name + std::to_string(output);
  ui.dialog->FileOpen(writeSongWithSamples(name, 20, 1).c_str());
  std::string other = writeSong(name + "-other.mid", songOf(1));
  MidiSongWave* song = ui.dialog->Canzone();
  // Open must not show its file dialog: close any that opens.
  bool fileDialog = false;
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      fileDialog = true;
      m->close();
    }
  });
  guard.start(10);
  uint32_t stopMs = 1505;
  at(ui, stopMs, [&] {
    ui.click(302);
    next.command(ui, other);
  });
  ui.click(302);
  QApplication::processEvents();  // what the follow-up left queued
  EXPECT_FALSE(fileDialog);
  EXPECT_TRUE(ui.boxes.boxes.empty()) << ui.boxes.texts()[0];
  EXPECT_EQ(ui.dialog->Canzone(), song);
  EXPECT_EQ(ui.dialog->Caricato, 1);
  EXPECT_FALSE(ui.dialog->inEsecuzione());
  EXPECT_EQ(ui.state(), statoCaricata(true));
  EXPECT_TRUE(ui.frame->isVisible());
  EXPECT_LT(ui.sim.time.nowMs(), stopMs + 600);
  for (const auto& c : ui.sim.samples.calls) EXPECT_FALSE(c.wait) << "Test Wav ran inside the performance";
  if (output == 0) {
    ASSERT_FALSE(ui.sim.tone.tones.empty());
    EXPECT_LE(ui.sim.tone.tones.back().startMs, stopMs + 20);
  } else {
    EXPECT_EQ(ui.sim.midi.opens, 2);  // Reset and one performance
    EXPECT_EQ(ui.sim.midi.closes, 2);
    EXPECT_TRUE(stuckNotes(messages(ui.sim)).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, MainDialogAfterStop,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Range(0, 7)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == 0 ? "Speaker" : "MidiDevice") +
                                  kAfterStop[std::get<1>(info.param)].name;
                         });

TEST(MainDialogRefusals, CommandsWhilePlayingShowTheirMessages) {
  UiDialog ui({"Synth A", "Synth B"});
  ui.dialog->FileOpen(writeSong("refuse.mid", songOf(3)).c_str());
  std::string other = writeSong("refuse-other.mid", songOf(1));
  at(ui, 500, [&] {
    ui.dialog->MenuOpen();
    ui.dialog->EvDropFiles({QUrl::fromLocalFile(QString::fromStdString(other))});
    ui.dialog->FileOpen(other.c_str());
    ui.dialog->ListaDevice->setCurrentIndex(1);
    ui.dialog->Cambio();
    ui.dialog->PremutoBottonePlay();
  });
  at(ui, 600, [&] { ui.click(302); });
  ui.click(302);
  EXPECT_EQ(ui.boxes.texts(), (Texts{"Non posso cambiare il file: sto suonando. Premi Stop",
                                     "Non posso fare il drag and drop: sto suonando. Premi Stop",
                                     "Non posso caricare il file: sto suonando. Premi Stop",
                                     "Non posso cambiare l'output: sto suonando. Premi Stop", "Sto già suonando"}));
  for (const auto& b : ui.boxes.boxes) EXPECT_EQ(b.caption, "Errore");
  EXPECT_EQ(ui.item<QComboBox>(600)->currentIndex(), 0);
  EXPECT_EQ(ui.dialog->Devicio, 0);
  EXPECT_EQ(ui.state(), statoCaricata(false));
}

constexpr const char* kSenzaAudio = "Nessuna uscita audio disponibile (prova): si suona in silenzio.";

// A presenter that notes what the outputs had been sent when each box came.
struct SentUnderBoxes : RecordingPresenter {
  UiDialog* ui = nullptr;
  std::vector<size_t> sent;
  int show(const std::string& text, const std::string& caption) override {
    sent.push_back(ui->sim.midi.log.size() + ui->sim.tone.tones.size());
    return RecordingPresenter::show(text, caption);
  }
};

// On a machine without an audio output the first performance of the run
// says so in a box before it starts, on either output; later ones say
// nothing.
TEST(MainDialogNoAudio, TheFirstPerformanceShowsTheNoticeOnce) {
  for (int output : {0, 1}) {
    UiDialog ui({"Registratore MIDI"}, nullptr, nullptr, kSenzaAudio);
    SentUnderBoxes boxes;
    boxes.ui = &ui;
    ui.chooseOutput(output);
    ui.dialog->FileOpen(writeSong("silenzio" + std::to_string(output) + ".mid", songOf(1)).c_str());
    ui.click(302);
    ASSERT_EQ(boxes.boxes.size(), 1u) << output;
    EXPECT_EQ(boxes.boxes[0].text, kSenzaAudio);
    EXPECT_EQ(boxes.boxes[0].caption, "Errore");
    EXPECT_FALSE(boxes.boxes[0].question);
    EXPECT_EQ(boxes.sent, std::vector<size_t>{0}) << output;
    EXPECT_GE(ui.sim.time.nowMs(), 875u) << output;  // the song played all the same
    EXPECT_EQ(ui.state(), statoCaricata(false));
    ui.dialog->FileOpen(writeSong("silenzio-altra.mid", songOf(1)).c_str());
    ui.click(302);
    ui.dialog->PremutoBottonePlayStop();  // as a media key does
    EXPECT_EQ(boxes.boxes.size(), 1u) << output;
  }
}

// A presenter under whose box the desktop session ends.
struct SessionEndsUnderTheBox : RecordingPresenter {
  TMainDialog* dialog = nullptr;
  int show(const std::string& text, const std::string& caption) override {
    dialog->FineSessione();
    return RecordingPresenter::show(text, caption);
  }
};

TEST(MainDialogNoAudio, AWindowClosedUnderTheNoticePlaysNothing) {
  UiDialog ui({"Registratore MIDI"}, nullptr, nullptr, kSenzaAudio);
  SessionEndsUnderTheBox boxes;
  boxes.dialog = ui.dialog;
  ui.chooseOutput(1);
  ui.dialog->FileOpen(writeSong("silenzio-fine.mid", songOf(1)).c_str());
  ui.click(302);
  EXPECT_EQ(boxes.texts(), Texts{kSenzaAudio});
  EXPECT_FALSE(ui.frame->isVisible());
  EXPECT_EQ(ui.dialog->Caricato, 0);
  EXPECT_TRUE(ui.sim.midi.log.empty());
  EXPECT_FALSE(ui.dialog->inEsecuzione());
}

TEST(MainDialogTimer, ElapsedTimeIsWrittenOnlyWhilePlaying) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("timer.mid", songOf(3)).c_str());
  std::string during;
  at(ui, 2100, [&] {
    ui.dialog->EvTimer(1);
    during = ui.text(406).toStdString();
  });
  ui.click(302);
  EXPECT_EQ(during, "0:02");
  ui.dialog->EvTimer(1);
  EXPECT_EQ(ui.text(406), "0:00");
}

// A presenter that lets timer 1 fire while each box is up, as a real modal
// box's loop does.
struct TimerUnderBoxes : RecordingPresenter {
  TMainDialog* dialog = nullptr;
  std::vector<std::string> elapsed;
  int show(const std::string& text, const std::string& caption) override {
    dialog->EvTimer(1);
    elapsed.push_back(dialog->Etichetta[6]->text().toStdString());
    return RecordingPresenter::show(text, caption);
  }
};

TEST(MainDialogTimer, AnOutputThatFailsToOpenShowsNoTimeUnderItsMessages) {
  UiDialog ui;
  TimerUnderBoxes boxes;
  boxes.dialog = ui.dialog;
  ui.chooseOutput(1);
  ui.dialog->FileOpen(writeSong("noopen.mid", songOf(2)).c_str());
  ui.sim.midi.failOpen(0, MidiOutputs::kAllocated);
  ui.sim.time.advanceMs(100000);  // a clock far from any start time
  ui.click(302);
  ASSERT_FALSE(boxes.elapsed.empty());
  EXPECT_EQ(boxes.boxes.back().text, "Errore mentre stavo suonando");
  for (const std::string& e : boxes.elapsed) EXPECT_EQ(e, "0:00");
  EXPECT_EQ(ui.state(), statoCaricata(false));
}

// A control that loses its focus because it is disabled hands the focus to
// Play/Stop, never to the next control in the tab order: at the song's end
// the seek buttons and Show Tick, at a remote control's Play the output
// list, Open and Quit. A Space then plays the song again.
TEST(MainDialogFocus, ADisabledControlHandsTheFocusToPlayStop) {
  struct Case {
    int focused;
    bool atTheEnd;  // disabled at the song's end, else when Play starts
  } cases[] = {{241, true}, {240, true}, {239, true}, {237, true}, {238, true}, {236, true}, {235, true},
               {600, false}, {301, false}, {300, false}};
  for (const Case& c : cases) {
    UiDialog ui;
    ui.chooseOutput(1);
    ui.dialog->FileOpen(writeSong("focus" + std::to_string(c.focused) + ".mid", songOf(2)).c_str());
    ui.frame->activateWindow();
    QApplication::setActiveWindow(ui.frame.get());
    std::string during;
    if (c.atTheEnd) {
      at(ui, 500, [&] { ui.item(c.focused)->setFocus(Qt::TabFocusReason); });
    } else {
      ui.item(c.focused)->setFocus(Qt::TabFocusReason);
    }
    at(ui, 600, [&] {
      if (QWidget* f = QApplication::focusWidget()) during = f->objectName().toStdString();
    });
    ui.dialog->PremutoBottonePlayStop();  // as a media key does
    EXPECT_EQ(during, c.atTheEnd ? "item" + std::to_string(c.focused) : "item302") << c.focused;
    ASSERT_NE(QApplication::focusWidget(), nullptr) << c.focused;
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "item302") << c.focused;
    ui.sim.midi.log.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    int checked = 0;
    for (int ch = 1; ch <= 16; ++ch) checked += ui.checked(ch);
    EXPECT_EQ(checked, 16) << c.focused;
    bool channel2 = false;
    for (const auto& e : ui.sim.midi.log) channel2 = channel2 || (e.message & 0xFF) == 0x91;
    EXPECT_TRUE(channel2) << c.focused << ": the song played again with channel 2";
    EXPECT_TRUE(ui.boxes.boxes.empty()) << c.focused;
  }
  // Play itself disabled, by a load that fails: the focus goes to the list.
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("focus-good.mid", songOf(1)).c_str());
  ui.frame->activateWindow();
  QApplication::setActiveWindow(ui.frame.get());
  ui.item(302)->setFocus(Qt::TabFocusReason);
  ui.boxes.answers = {false};
  ui.dialog->FileOpen(writeSong("focus-bad.mid", damaged()).c_str());
  ASSERT_EQ(ui.state(), statoNessunaCanzone());
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "item600");
}

// The focused control shows its focus frame however the focus came to it
// (Fusion draws it only after a Tab, and a mouse click clears that).
TEST(MainDialogFocus, TheFocusFrameIsDrawnWhateverMovedTheFocus) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("frame.mid", songOf(1)).c_str());
  ui.frame->activateWindow();
  QApplication::setActiveWindow(ui.frame.get());
  for (int id : {302, 201, 600, 304}) {
    for (Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::MouseFocusReason}) {
      QWidget* w = ui.item(id);
      ui.item(id == 304 ? 305 : 304)->setFocus(Qt::MouseFocusReason);
      const QImage senza = w->grab().toImage();
      w->setFocus(reason);
      ASSERT_TRUE(w->hasFocus()) << id;
      const QImage con = w->grab().toImage();
      EXPECT_NE(con, senza) << "item " << id << ", focus reason " << reason;
    }
  }
}

TEST(MainDialogClose, EscapeDuringAPerformanceIsRefusedAndClosesAfterwards) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("escape.mid", songOf(2)).c_str());
  bool visible = false, dialogVisible = false;
  at(ui, 500, [&] {
    QTest::keyClick(ui.dialog, Qt::Key_Escape);
    ui.frame->close();  // the frame's close button
    visible = ui.frame->isVisible();
    dialogVisible = ui.dialog->isVisible();
  });
  ui.click(302);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(dialogVisible);
  EXPECT_GE(ui.sim.time.nowMs(), 1875u);  // the song played to its end
  EXPECT_EQ(ui.dialog->Caricato, 1);
  QTest::keyClick(ui.dialog, Qt::Key_Escape);
  EXPECT_FALSE(ui.frame->isVisible());
  EXPECT_EQ(ui.dialog->Caricato, 0);  // CanClose released the song
  EXPECT_FALSE(ui.dialog->DatiFile.has_value());
}

TEST(MainDialogClose, EnterClosesWhenNoButtonHasTheFocusAndPressesOneThatHas) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("enter.mid", songOf(1)).c_str());
  ui.item(304)->setFocus();
  ui.click(305);
  ui.item(304)->setFocus();
  QTest::keyClick(ui.dialog, Qt::Key_Return);  // All ON has the focus
  EXPECT_TRUE(ui.checked(1));
  EXPECT_TRUE(ui.frame->isVisible());
  ui.item(600)->setFocus();
  QTest::keyClick(ui.dialog, Qt::Key_Return);
  EXPECT_FALSE(ui.frame->isVisible());
}

TEST(MainDialogClose, QuitClosesThroughCanClose) {
  UiDialog ui;
  ui.dialog->FileOpen(writeSong("quit.mid", songOf(1)).c_str());
  ui.click(300);
  EXPECT_FALSE(ui.frame->isVisible());
  EXPECT_EQ(ui.dialog->Caricato, 0);
}

class MainDialogSessionEnd : public ::testing::TestWithParam<int> {};

// Each signal that ends a session stops the performance as Stop does, then
// closes, and is kept for the exit status.
TEST_P(MainDialogSessionEnd, ASignalDuringAPerformanceStopsItThenCloses) {
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    UiDialog ui;
    ui.chooseOutput(GetParam());
    ui.dialog->FileOpen(writeSong("term" + std::to_string(GetParam()) + ".mid", songOf(20)).c_str());
    SegnaliFineSessione segnali([&] { ui.dialog->FineSessione(); });
    EXPECT_EQ(segnali.segnale(), 0);
    at(ui, 1200, [signal] { std::raise(signal); });
    ui.click(302);
    QApplication::processEvents();
    EXPECT_LT(ui.sim.time.nowMs(), 1800u) << signal;
    EXPECT_FALSE(ui.frame->isVisible()) << signal;
    EXPECT_EQ(ui.dialog->Caricato, 0) << signal;
    EXPECT_TRUE(ui.boxes.boxes.empty()) << signal;
    EXPECT_TRUE(stuckNotes(messages(ui.sim)).empty()) << signal;
    EXPECT_EQ(segnali.segnale(), signal);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, MainDialogSessionEnd, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Speaker" : "MidiDevice"; });

TEST(MainDialogSessionEnd, WhenIdleClosesAtOnce) {
  UiDialog ui;
  ui.dialog->FineSessione();
  EXPECT_FALSE(ui.frame->isVisible());
}

TEST(MainDialogFileDialog, FiltersMidiFilesInAnyCaseAndRemembersTheLastName) {
  UiDialog ui;
  ASSERT_EQ(runCommand("mkdir -p '" + tempDir() + "/scelta'", nullptr), 0);
  std::string upper = writeSong("scelta/LOUD.MID", songOf(1));
  writeSong("scelta/notes.txt", Bytes{'x'});
  QStringList filters, seen, startedAt;
  // Drives the file dialog once it is up; never leaves it open.
  // Steps the file dialog every 20 ms once it is up, until step says done;
  // the directory is read in the background.
  std::function<void(std::function<bool(QFileDialog*)>, int)> drive = [&](std::function<bool(QFileDialog*)> step,
                                                                           int tries) {
    QTimer::singleShot(20, [&, step, tries] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (d && (step(d) || tries == 0)) {
        if (d->isVisible()) d->close();
        return;
      }
      drive(step, tries - 1);
    });
  };
  auto choose = [&](bool accept, bool remembered, int tries) {
    drive(
        [&, accept, remembered](QFileDialog* d) {
          if (remembered && d->selectedFiles().isEmpty()) return false;
          filters = d->nameFilters();
          startedAt = d->selectedFiles();
          if (!accept) {
            QMetaObject::invokeMethod(d, "reject");
            return true;
          }
          // The name field, as typing leaves it (without the completer's popup).
          auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          if (!name) return false;
          name->setText(QString::fromStdString(upper));
          if (d->selectedFiles() != QStringList{QString::fromStdString(upper)}) return false;
          QMetaObject::invokeMethod(d, "accept");
          return !d->isVisible();
        },
        tries);
  };
  choose(true, false, 250);
  ui.click(301);
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_EQ(ui.text(405).toStdString(), "File: " + upper);
  ASSERT_EQ(filters.size(), 2);
  auto isMidi = [&](const QString& name) {
    for (const QString& pattern : filters[0].section('(', 1).section(')', 0, 0).split(' '))
      if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
        return true;
    return false;
  };
  for (const char* name : {"a.mid", "B.MID", "c.Mid", "d.midi", "E.KAR", "f.rmi", "G.Rmi"})
    EXPECT_TRUE(isMidi(name)) << name;
  for (const char* name : {"notes.txt", "song.mid.txt", "a.wav"}) EXPECT_FALSE(isMidi(name)) << name;
  EXPECT_EQ(filters[1], "All Files (*)");

  choose(false, true, 250);  // cancelled: nothing changes
  ui.click(301);
  ASSERT_EQ(startedAt.size(), 1);
  EXPECT_EQ(startedAt[0].toStdString(), upper);
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

}  // namespace
