// One window per session, on a private session bus (the test runs under
// dbus-run-session): the program started again hands its files to the
// window that has the name and ends; of two started together one is the
// window; without a bus, or with an owner that does not answer, each start
// is a window of its own. The later starts are the real program.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <functional>
#include <memory>

#include "support/test_files.h"
#include "support/ui_dialog.h"
#include "ui/istanza_unica.h"

namespace {
using Esito = IstanzaUnica::Esito;
using Ricevuti = std::vector<QList<QByteArray>>;

QString programma() {
  const QString cli = QStringLiteral(FONIVAR_CLI);
  return cli.left(cli.lastIndexOf('/')) + "/fonivar";
}

// A working folder of the tests' own, as the file system names it.
QString cartella(const QString& nome) {
  const QString c = QString::fromStdString(tempDir()) + "/" + nome;
  QDir().mkpath(c);
  return QDir(c).canonicalPath();
}

// The program started in folder with args; killed at the end if still there.
struct Avvio {
  QProcess p;
  Avvio(const QStringList& args, const QString& folder) {
    p.setProgram(programma());
    p.setArguments(args);
    p.setWorkingDirectory(folder);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    EXPECT_TRUE(p.waitForStarted()) << programma().toStdString();
  }
  ~Avvio() {
    if (p.state() == QProcess::NotRunning) return;
    p.kill();
    p.waitForFinished();
  }
  bool finito() const { return p.state() == QProcess::NotRunning; }
  bool uscitoBene() const { return finito() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0; }
};

// Runs the event loop until fatto(); false if 30 s go by first (a hang).
bool finche(const std::function<bool()>& fatto) {
  QDeadlineTimer scadenza(30000);
  while (!fatto()) {
    if (scadenza.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QDBusConnection nessunBus() {
  return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/fonivar-bus"), "nessun-bus");
}

bool nomePreso() {
  return QDBusConnection::sessionBus().interface()->isServiceRegistered(IstanzaUnica::kNome).value();
}

TEST(IstanzaUnica, ASecondStartHandsItsFilesToTheWindowRaisesItAndEnds) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
  UiDialog ui;
  IstanzaUnica prima;
  ASSERT_EQ(prima.avvia({}), Esito::kPrima);
  Ricevuti ricevuti;
  prima.consegnaA(ui.frame.get(), [&](const QList<QByteArray>& p) { ricevuti.push_back(p); });
  const QString qui = cartella("seconda");
  const QByteArray quiBytes = QFile::encodeName(qui);

  struct Case {
    QStringList args;
    QList<QByteArray> files;  // as the window receives them
  };
  const Case cases[] = {
      // Named from the later start's folder; its options are not files.
      {{"--polyphony", "64", "uno.mid", "/altrove/due.mid", "sotto/tre.mid"},
       {quiBytes + "/uno.mid", "/altrove/due.mid", quiBytes + "/sotto/tre.mid"}},
      // No file: the window is only raised.
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    ricevuti.clear();
    ui.frame->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(ui.frame->isMinimized());
    Avvio seconda(c.args, qui);
    ASSERT_TRUE(finche([&] { return seconda.finito() && !ricevuti.empty(); }))
        << "ended: " << seconda.finito() << ", files received: " << ricevuti.size();
    EXPECT_TRUE(seconda.uscitoBene()) << seconda.p.exitCode();
    EXPECT_EQ(ricevuti, Ricevuti{c.files});
    EXPECT_FALSE(ui.frame->isMinimized());
  }
  // Given up, the name is free for the next window.
  prima.rilascia();
  EXPECT_FALSE(nomePreso());
}

TEST(IstanzaUnica, OfTwoStartedTogetherOneIsTheWindowAndTheOtherHandsOverToIt) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  ASSERT_FALSE(nomePreso());
  const QString qui = cartella("insieme");
  for (int giro = 0; giro < 5; ++giro) {
    SCOPED_TRACE(giro);
    auto a = std::make_unique<Avvio>(QStringList{"uno.mid"}, qui);
    auto b = std::make_unique<Avvio>(QStringList{"due.mid", "tre.mid"}, qui);
    ASSERT_TRUE(finche([&] { return a->finito() || b->finito(); })) << "both are windows";
    if (a->finito()) std::swap(a, b);
    // b handed over and ended; a, at its About box, is the window.
    EXPECT_TRUE(b->uscitoBene()) << b->p.exitCode();
    EXPECT_FALSE(a->finito());
    EXPECT_EQ(QDBusConnection::sessionBus().interface()->servicePid(IstanzaUnica::kNome).value(),
              uint(a->p.processId()));
    a.reset();
    ASSERT_TRUE(finche([] { return !nomePreso(); }));
  }
}

TEST(IstanzaUnica, WithoutABusOrWithAnOwnerThatDoesNotAnswerTheStartIsAWindowOfItsOwn) {
  {
    QDBusConnection nessuno = nessunBus();
    ASSERT_FALSE(nessuno.isConnected());
    IstanzaUnica a(nessuno), b(nessuno);
    EXPECT_EQ(a.avvia({"/tmp/a.mid"}), Esito::kDaSola);
    EXPECT_EQ(b.avvia({"/tmp/a.mid"}), Esito::kDaSola);
  }
  QDBusConnection::disconnectFromBus("nessun-bus");

  // Something else holds the name, without the method.
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  QDBusConnection altro = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "altro");
  ASSERT_TRUE(altro.registerService(IstanzaUnica::kNome));
  {
    IstanzaUnica dopo;
    EXPECT_EQ(dopo.avvia({"/tmp/a.mid"}), Esito::kDaSola);
  }
  altro.unregisterService(IstanzaUnica::kNome);
  QDBusConnection::disconnectFromBus("altro");
}

TEST(IstanzaUnica, PathsReachTheWindowAsTheirBytesAndThoseBeforeItComeOnceItIsThere) {
  struct Case {
    QByteArray arg, folder, path;
  };
  const Case cases[] = {
      {"a.mid", "/home/u", "/home/u/a.mid"},
      {"/x/a.mid", "/home/u", "/x/a.mid"},
      {"sotto/a.mid", "/", "/sotto/a.mid"},
      {"../a.mid", "/home/u/", "/home/u/../a.mid"},
      // Not UTF-8, and the characters a URI gives a meaning of its own.
      {"caf\xE9 #1?%20&.mid", "/home/\xFF\xFE", "/home/\xFF\xFE/caf\xE9 #1?%20&.mid"},
  };
  QList<QByteArray> attesi;
  QStringList uris;
  for (const Case& c : cases) {
    const QByteArray assoluto = IstanzaUnica::assoluto(c.arg, c.folder);
    EXPECT_EQ(assoluto, c.path) << c.arg.toStdString();
    uris << IstanzaUnica::uri(assoluto);
    attesi << c.path;
  }
  IstanzaUnica finestra(nessunBus());
  // Before the window is there (the About box): kept for it.
  finestra.Apri(uris);
  finestra.Apri({IstanzaUnica::uri("/b.mid")});
  QApplication::processEvents();
  Ricevuti ricevuti;
  finestra.consegnaA(nullptr, [&](const QList<QByteArray>& p) { ricevuti.push_back(p); });
  QApplication::processEvents();
  EXPECT_EQ(ricevuti, (Ricevuti{attesi, {"/b.mid"}}));

  // What is not a file URI of this host is not handed on.
  ricevuti.clear();
  finestra.Apri({IstanzaUnica::uri("/c.mid"), "http://example.org/a.mid"});
  finestra.Apri({"file:a.mid"});
  finestra.Apri({IstanzaUnica::uri("/d.mid")});
  QApplication::processEvents();
  EXPECT_EQ(ricevuti, Ricevuti{{"/d.mid"}});
  QDBusConnection::disconnectFromBus("nessun-bus");
}
}  // namespace
