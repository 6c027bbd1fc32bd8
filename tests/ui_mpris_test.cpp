// The window as a media player of the desktop: the player and root
// interfaces driven as their callers drive them, on the simulated machine,
// first by direct calls and then over a private session bus (the test runs
// under dbus-run-session).
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <functional>
#include <optional>

#include "support/test_files.h"
#include "support/ui_dialog.h"
#include "ui/mpris_lettore.h"
#include "ui/mpris_radice.h"
#include "ui/mpris_servizio.h"

namespace {
using Texts = std::vector<std::string>;

// 120 beats per minute at 96 ticks a beat: a tick is 1/192 s.
constexpr uint32_t kTicksPerSecond = 192;

// Notes on channel 1 every quarter second, each an eighth long: a song of
// seconds - 0.125 s.
std::string writeSong(const std::string& name, int seconds) {
  // Starts step by 48 ticks (192 / 4) and each note ends 24 ticks later. For 4 seconds the last
  // note starts at tick 720 and ends at tick 744, that is 744 / 192 = 3.875 s; the tests take
  // their lengths from this.
  std::vector<Timed> ev;
  for (uint32_t t = 0; t < uint32_t(seconds) * kTicksPerSecond; t += kTicksPerSecond / 4) {
    ev.push_back({t, {0x90, 60, 100}});
    ev.push_back({t + kTicksPerSecond / 8, {0x80, 60, 0}});
  }
  // The first track carries only the set-tempo event: 0x07A120 is 500,000 microseconds a beat, or
  // 120 beats per minute. With 96 ticks a beat this is what makes kTicksPerSecond true, so tempo,
  // division and that constant must change together.
  return writeTempFile(name, smf(1, 96, {cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, timedTrack({})}),
                                         timedTrack(ev)}));
}

// Runs the action when the simulated clock reaches ms, from inside the performance that moves the
// clock. It has to be scheduled before the click or the processEvents() that plays, because that
// call returns only once the performance is over.
void at(UiDialog& ui, uint32_t ms, std::function<void()> action) { ui.sim.time.at(ms, std::move(action)); }

// The interfaces on the dialog, without a bus.
struct Mpris {
  // Members are destroyed in reverse order, so both interfaces go before the object they are built
  // on and before the dialog they hold a reference to. Keep them declared last.
  UiDialog ui;
  QObject oggetto;
  MprisRadice radice{&oggetto, *ui.dialog};
  MprisLettore lettore{&oggetto, *ui.dialog};
};

QString titolo(const MprisLettore& l) { return l.metadata().value("xesam:title").toString(); }
// The id travels as a D-Bus object path inside the variant, not as a string, so it has to be
// unwrapped; a missing key would give an empty path.
QString traccia(const MprisLettore& l) {
  return l.metadata().value("mpris:trackid").value<QDBusObjectPath>().path();
}

TEST(MprisUri, AFileUriOfThisHostGivesItsPathsBytesAndAnythingElseIsRefused) {
  struct Case {
    const char* uri;
    QByteArray path;  // empty: refused
    QDBusError::ErrorType error;
  };
  // The error kind tells two refusals apart: InvalidArgs is for a file URI whose path cannot be
  // used (relative, empty, with a zero byte, a query or a fragment), NotSupported for another
  // scheme, another host or a bare path. A zero byte matters because a C string would end there,
  // turning "demo.mid%00.txt" into "demo.mid".
  const Case cases[] = {
      {"file:///tmp/a.mid", "/tmp/a.mid", QDBusError::NoError},
      {"file://localhost/tmp/a.mid", "/tmp/a.mid", QDBusError::NoError},
      {"file://LocalHost/tmp/a.mid", "/tmp/a.mid", QDBusError::NoError},
      {"file:/tmp/a.mid", "/tmp/a.mid", QDBusError::NoError},
      // Bytes, whether UTF-8 or not; a raw non-ASCII character is its UTF-8.
      {"file:///tmp/%FF%FE.mid", "/tmp/\xFF\xFE.mid", QDBusError::NoError},
      {"file:///tmp/citt%C3%A0.mid", "/tmp/citt\xC3\xA0.mid", QDBusError::NoError},
      {"file:///tmp/citt\u00e0 a.mid", "/tmp/citt\xC3\xA0 a.mid", QDBusError::NoError},
      {"file:///tmp/a%20b%23c%3F.mid", "/tmp/a b#c?.mid", QDBusError::NoError},
      {"file:///tmp/demo.mid%00.txt", {}, QDBusError::InvalidArgs},
      {"file:///tmp/%00", {}, QDBusError::InvalidArgs},
      {"file:other.mid", {}, QDBusError::InvalidArgs},
      {"file:", {}, QDBusError::InvalidArgs},
      {"file:///tmp/a.mid#b", {}, QDBusError::InvalidArgs},
      {"file:///tmp/a.mid?b", {}, QDBusError::InvalidArgs},
      {"file://otherhost/tmp/a.mid", {}, QDBusError::NotSupported},
      {"http://localhost/tmp/a.mid", {}, QDBusError::NotSupported},
      {"/tmp/a.mid", {}, QDBusError::NotSupported},
  };
  // Paths are compared as byte arrays: a name such as FF FE is not valid UTF-8 and would not
  // survive a trip through QString.
  for (const Case& c : cases) {
    const MprisLettore::FileUri f = MprisLettore::fileDaUri(QString::fromUtf8(c.uri));
    EXPECT_EQ(f.percorso, c.path) << c.uri;
    EXPECT_EQ(f.errore, c.error) << c.uri;
    // The reason text must be there exactly when the URI is refused: neither a refusal without
    // words nor words beside an accepted path.
    EXPECT_EQ(f.perche.isEmpty(), c.error == QDBusError::NoError) << c.uri;
  }
}

// The line of the installed file that starts with key, without it.
QString riga(const char* file, const QString& key) {
  // Reads from the source tree given at build time, so the test compares against the very file
  // that gets installed. Only the first matching line counts, and no match gives an empty string,
  // which the callers' comparisons then report.
  QFile f(QStringLiteral(FONIVAR_SOURCE_DIR "/") + file);
  // EXPECT and not ASSERT, because an ASSERT can only leave a function that returns void.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
  for (const QString& r : QString::fromUtf8(f.readAll()).split('\n'))
    if (r.startsWith(key)) return r.mid(key.size());
  return QString();
}

TEST(MprisRoot, NamesThePlayerAndItsFilesAsTheDesktopEntryDoes) {
  Mpris m;
  EXPECT_EQ(m.radice.identity(), "Fonivar");
  EXPECT_EQ(m.radice.desktopEntry(), "fonivar");
  EXPECT_EQ(m.radice.supportedUriSchemes(), QStringList{"file"});
  // Every type the desktop entry opens, the RMI files' own among them.
  const QStringList tipi = riga("ui/fonivar.desktop", "MimeType=").split(';', Qt::SkipEmptyParts);
  // Lists are compared whole, so the order of the types in the desktop entry counts too.
  EXPECT_EQ(m.radice.supportedMimeTypes(), tipi);
  // The key ends just after the opening quote of the attribute, so what is left begins with the
  // type itself; section() cuts it at the closing quote. The key's two leading spaces must match
  // the file's indentation.
  const QString rmi = riga("packaging/fonivar-mime.xml", "  <mime-type type=\"").section('"', 0, 0);
  EXPECT_EQ(rmi, "audio/x-rmid");
  EXPECT_TRUE(tipi.contains(rmi)) << tipi.join(' ').toStdString();
  EXPECT_TRUE(tipi.contains("audio/midi"));
}

TEST(MprisPlayer, WithoutASongNothingCanPlayAndNothingHappens) {
  Mpris m;
  // Even with no song the track id is present, holding the standard "no track" path, and it is the
  // only key.
  EXPECT_EQ(m.lettore.metadata().keys(), QStringList{"mpris:trackid"});
  EXPECT_EQ(traccia(m.lettore), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
  EXPECT_FALSE(m.lettore.canPlay());
  EXPECT_FALSE(m.lettore.canSeek());
  m.lettore.Play();
  m.lettore.PlayPause();
  m.lettore.Stop();
  // Times in this interface are microseconds: this asks for 10 s forward.
  m.lettore.Seek(10'000'000);
  // Commands may leave their work in the event queue, so the queue is emptied before checking that
  // nothing came of them.
  QApplication::processEvents();
  // The Play button is disabled: no "Non posso suonare" box either.
  EXPECT_TRUE(m.ui.boxes.boxes.empty());
  EXPECT_EQ(m.ui.state(), statoNessunaCanzone());
  EXPECT_EQ(m.lettore.playbackStatus(), "Stopped");
}

TEST(MprisPlayer, MetadataNamesTheLoadedSongAndANewLoadIsANewTrack) {
  Mpris m;
  const std::string path = writeSong("metadati.mid", 4);
  m.ui.dialog->FileOpen(path.c_str());
  const QVariantMap md = m.lettore.metadata();
  EXPECT_EQ(titolo(m.lettore), "metadati.mid");
  EXPECT_EQ(md.value("mpris:length").toLongLong(), 3'875'000);  // the last note ends at 3.875 s
  // toLongLong() above would convert from a plain int as well, so the stored type is checked
  // apart: it decides the type sent over the bus.
  EXPECT_EQ(md.value("mpris:length").userType(), QMetaType::LongLong);
  EXPECT_EQ(md.value("xesam:url").toString(), QUrl::fromLocalFile(QString::fromStdString(path)).toString());
  EXPECT_TRUE(m.lettore.canPlay());
  const QString prima = traccia(m.lettore);
  EXPECT_TRUE(prima.startsWith("/org/fonivar/Track/")) << prima.toStdString();

  // The same file again is another track; it is not known without the
  // dialog's signal, which the service forwards.
  QObject::connect(m.ui.dialog, &TMainDialog::canzoneCambiata, &m.oggetto, [&] { m.lettore.nuovaTraccia(); });
  // Path and title stay the same here, so only the id can tell the two loads apart. It has to
  // change, since SetPosition ignores a request that carries another track's id and a caller may
  // still hold the old one.
  m.ui.dialog->FileOpen(path.c_str());
  EXPECT_NE(traccia(m.lettore), prima);
  EXPECT_EQ(titolo(m.lettore), "metadati.mid");
}

TEST(MprisPlayer, RateAndLoopStatusSetTheTempoAndRepetitionOfEverySong) {
  Mpris m;
  EXPECT_EQ(m.lettore.rate(), 1.0);
  EXPECT_EQ(m.lettore.loopStatus(), "None");
  EXPECT_EQ(m.lettore.minimumRate(), 0.25);
  EXPECT_EQ(m.lettore.maximumRate(), 4.0);
  m.ui.dialog->FileOpen(writeSong("ritmo.mid", 4).c_str());
  struct Case {
    double rate;
    int percento;  // of the song loaded
  } cases[] = {{0.5, 50}, {1.25, 125}, {10.0, 400}, {0.1, 25}, {0.0, 25}, {-1.0, 25}};  // 0 and below: refused
  // Each case starts from what the one before it left, so the order matters: 10.0 is held to the
  // maximum (400 percent), 0.1 to the minimum (25), and the last two expect the 25 that 0.1 has
  // already set.
  for (const Case& c : cases) {
    m.lettore.setRate(c.rate);
    EXPECT_EQ(m.ui.dialog->Canzone()->PercentoTempo, c.percento) << c.rate;
    // What reads back is the rate in force, not the one asked for: after 10.0 it is 4.0.
    EXPECT_DOUBLE_EQ(m.lettore.rate(), c.percento / 100.0) << c.rate;
  }
  m.lettore.setLoopStatus("Track");
  EXPECT_EQ(m.ui.dialog->Canzone()->Ripeti, 1);
  EXPECT_EQ(m.lettore.loopStatus(), "Track");
  // A song loaded later takes both.
  m.lettore.setRate(2.0);
  m.ui.dialog->FileOpen(writeSong("ritmo2.mid", 4).c_str());
  EXPECT_EQ(m.ui.dialog->Canzone()->PercentoTempo, 200);
  EXPECT_EQ(m.ui.dialog->Canzone()->Ripeti, 1);
  m.lettore.setLoopStatus("None");
  EXPECT_EQ(m.ui.dialog->Canzone()->Ripeti, 0);
  // The status is "None" at this point, so an unknown word that switched repetition on would show.
  m.lettore.setLoopStatus("Shuffle");  // not a loop status: nothing changes
  EXPECT_EQ(m.lettore.loopStatus(), "None");
}

TEST(MprisPlayer, PlayAnswersFirstThenThePerformanceRunsAsFromTheButton) {
  Mpris m;
  m.ui.dialog->FileOpen(writeSong("play.mid", 4).c_str());
  m.lettore.Play();
  // Returned without playing a note.
  EXPECT_EQ(m.ui.state(), statoCaricata(false));
  // Simulated time moves only while a performance runs, so a clock still at 0 shows that Play
  // merely queued its work.
  EXPECT_EQ(m.ui.sim.time.nowMs(), 0u);
  EXPECT_EQ(m.lettore.playbackStatus(), "Stopped");

  std::string during;
  QString status;
  bool canSeek = false, canPause = false;
  // The values are copied out while the song sounds, because processEvents() below returns only
  // after the last note, when the controls are back to those of a loaded song.
  at(m.ui, 1500, [&] {
    during = m.ui.state();
    status = m.lettore.playbackStatus();
    canSeek = m.lettore.canSeek();
    canPause = m.lettore.canPause();
  });
  QApplication::processEvents();  // the queued Play: the whole performance
  EXPECT_EQ(during, statoSuonando());
  EXPECT_EQ(status, "Playing");
  EXPECT_TRUE(canSeek);
  EXPECT_TRUE(canPause);
  // The 4 second song ends its last note at 3.875 s, so a clock at or past 3875 ms means that
  // nothing cut it short.
  EXPECT_GE(m.ui.sim.time.nowMs(), 3875u);  // played to its end
  EXPECT_EQ(m.ui.state(), statoCaricata(false));
  EXPECT_EQ(m.lettore.playbackStatus(), "Stopped");
  EXPECT_FALSE(m.lettore.canSeek());
  EXPECT_TRUE(m.ui.boxes.boxes.empty());
}

// Which call stops a running performance, and when.
struct StopCase {
  const char* name;
  // Takes the player as an argument because every test builds its own; the case itself holds no
  // state and can be shared by both suites below.
  std::function<void(MprisLettore&)> call;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of StopCase. Without it
// a failing case would be printed as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class MprisStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(MprisStop, StopsThePerformanceAsTheStopButtonDoes) {
  Mpris m;
  m.ui.dialog->FileOpen(writeSong("stop.mid", 20).c_str());
  std::string after;
  QString status;
  // State and status are read inside the action, right after the call, to catch the controls
  // before the performance has had time to return.
  at(m.ui, 1000, [&] {
    GetParam().call(m.lettore);
    after = m.ui.state();
    status = m.lettore.playbackStatus();
  });
  // This click starts the performance and does not return until it ends, so the Stop has to be on
  // the schedule already.
  m.ui.click(302);
  EXPECT_EQ(after, statoCaricata(false));  // the controls at once
  EXPECT_EQ(status, "Stopped");
  // The song would last 19.875 s; ending before 2 s leaves the Stop at 1 s as the only cause.
  EXPECT_LT(m.ui.sim.time.nowMs(), 2000u);
  EXPECT_TRUE(m.ui.boxes.boxes.empty());
}

// The generator turns the case's name into the suffix of the test's name, so names must be made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, MprisStop, ::testing::Values(StopCase{"Stop", [](MprisLettore& l) { l.Stop(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A suite of its own, although the parameter type is the same, since each suite is instantiated
// with its own list of calls.
class MprisPause : public ::testing::TestWithParam<StopCase> {};

// Pause (and PlayPause while playing) pause: the controls are those of a
// loaded song at once, but for the elapsed time, which holds the position;
// a seek while paused moves it, to the exact time; Play resumes from there,
// and Stop forgets it.
TEST_P(MprisPause, PausesAndPlayResumesFromThePositionStopForgetsIt) {
  Mpris m;
  m.ui.dialog->FileOpen(writeSong("pausa.mid", 20).c_str());
  std::string after;
  QString status;
  qlonglong inPausa = 0;
  at(m.ui, 2600, [&] {
    // Read just before the call, as the reference: the position must stay frozen at this value
    // after the performance has returned.
    inPausa = m.lettore.position();
    GetParam().call(m.lettore);
    after = m.ui.state();
    status = m.lettore.playbackStatus();
  });
  m.ui.click(302);
  EXPECT_EQ(after, statoCaricata(false));
  EXPECT_EQ(status, "Paused");
  // A pause really ends the performance and lets the click return; only the position is kept.
  // Within 100 ms of the call the clock has stopped.
  EXPECT_LT(m.ui.sim.time.nowMs(), 2700u);
  EXPECT_EQ(m.ui.state(), statoCaricata(false));
  // The elapsed time drops the fraction: 2.6 s shows as 0:02.
  EXPECT_EQ(m.ui.text(406), "0:02");
  // A lower bound, because the action may run a little after the time it was set for; the exact
  // value is compared in the next check.
  EXPECT_GE(inPausa, 2'600'000);
  EXPECT_EQ(m.lettore.position(), inPausa);
  EXPECT_EQ(m.lettore.playbackStatus(), "Paused");
  EXPECT_TRUE(m.lettore.canPlay());
  EXPECT_FALSE(m.lettore.canPause());
  EXPECT_TRUE(m.lettore.canSeek());

  // Paused, a seek moves the point it resumes from, nothing sounds.
  const size_t sent = m.ui.sim.tone.tones.size();
  // An absolute position, accepted only together with the id of the track now loaded.
  m.lettore.SetPosition(m.lettore.idTraccia(), 7'125'000);
  EXPECT_EQ(m.lettore.position(), 7'125'000);
  EXPECT_EQ(m.ui.text(406), "0:07");
  // Relative to the paused point and not to where the pause began: 7.125 s less 1 s is 6.125 s.
  m.lettore.Seek(-1'000'000);
  EXPECT_EQ(m.lettore.position(), 6'125'000);
  // The count of tones sent is the same as before the two seeks, so neither of them made a sound.
  EXPECT_EQ(m.ui.sim.tone.tones.size(), sent);

  // Play resumes there: the next note, due at 6.25 s, sounds 125 ms after.
  const uint32_t ripresa = m.ui.sim.time.nowMs();
  qlonglong durante = 0, atteso = 0;
  // The position expected is the resume point plus the simulated time since then, turned from
  // milliseconds into microseconds: 1000 ms after resuming from 6.125 s it is 7.125 s. The same
  // call then pauses again, for the checks that follow.
  at(m.ui, ripresa + 1000, [&] {
    durante = m.lettore.position();
    atteso = 6'125'000 + qlonglong(m.ui.sim.time.nowMs() - ripresa) * 1000;
    GetParam().call(m.lettore);
  });
  m.lettore.Play();
  QApplication::processEvents();
  EXPECT_EQ(durante, atteso);
  // ASSERT, because the next line indexes the first tone sent after the resume and would read past
  // the end if there were none.
  ASSERT_GT(m.ui.sim.tone.tones.size(), sent);
  EXPECT_EQ(m.ui.sim.tone.tones[sent].startMs - ripresa, 125u);
  EXPECT_EQ(m.lettore.playbackStatus(), "Paused");
  EXPECT_EQ(m.lettore.position(), durante);

  // Stop is called while paused, with no performance running: its whole effect is to drop the kept
  // position, and with it the ability to seek.
  m.lettore.Stop();
  EXPECT_EQ(m.lettore.playbackStatus(), "Stopped");
  EXPECT_EQ(m.lettore.position(), 0);
  EXPECT_EQ(m.ui.text(406), "0:00");
  EXPECT_FALSE(m.lettore.canSeek());
  // Play then starts from the beginning.
  const uint32_t daccapo = m.ui.sim.time.nowMs();
  // Same reckoning as for the resume, but from zero. A position that had survived the Stop would
  // show up as a constant surplus in durante.
  at(m.ui, daccapo + 500, [&] {
    durante = m.lettore.position();
    atteso = qlonglong(m.ui.sim.time.nowMs() - daccapo) * 1000;
    m.lettore.Stop();
  });
  m.lettore.Play();
  QApplication::processEvents();
  EXPECT_EQ(durante, atteso);
  EXPECT_EQ(m.lettore.playbackStatus(), "Stopped");

  // A song loaded while paused starts afresh.
  at(m.ui, m.ui.sim.time.nowMs() + 1500, [&] { GetParam().call(m.lettore); });
  m.lettore.Play();
  QApplication::processEvents();
  // The part below means something only if the song is paused when the next one is loaded, so the
  // test ends here otherwise.
  ASSERT_EQ(m.lettore.playbackStatus(), "Paused");
  m.ui.dialog->FileOpen(writeSong("pausa2.mid", 20).c_str());
  EXPECT_EQ(m.lettore.playbackStatus(), "Stopped");
  EXPECT_EQ(m.lettore.position(), 0);
  EXPECT_EQ(m.ui.text(406), "") << "cleared, as by any load";
  const uint32_t nuova = m.ui.sim.time.nowMs();
  // Third use of the same measure: at 500 ms the new song must be at 500,000 microseconds, with
  // nothing added from the pause in the old one.
  at(m.ui, nuova + 500, [&] {
    durante = m.lettore.position();
    atteso = qlonglong(m.ui.sim.time.nowMs() - nuova) * 1000;
    m.lettore.Stop();
  });
  m.lettore.Play();
  QApplication::processEvents();
  EXPECT_EQ(durante, atteso) << "the new song starts from its beginning";
  EXPECT_TRUE(m.ui.boxes.boxes.empty());
}

// PlayPause fits the same test because each scheduled call finds the song playing, where it acts
// as Pause. Called while paused or idle it would ask for playing instead.
INSTANTIATE_TEST_SUITE_P(Calls, MprisPause,
                         ::testing::Values(StopCase{"Pause", [](MprisLettore& l) { l.Pause(); }},
                                           StopCase{"PlayPause", [](MprisLettore& l) { l.PlayPause(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MprisPlayer, PlayWhilePlayingAndStopWhenStoppedChangeNothing) {
  Mpris m;
  m.ui.dialog->FileOpen(writeSong("twice.mid", 3).c_str());
  // Play queues its work, which is then handled while the song still sounds; the checks below tell
  // whether it was dropped or started something.
  at(m.ui, 500, [&] { m.lettore.Play(); });
  m.ui.click(302);
  // Taken before the queue is emptied: a Play still waiting there would start a second performance
  // and move the clock beyond this value.
  const uint32_t end = m.ui.sim.time.nowMs();
  EXPECT_GE(end, 2875u);
  QApplication::processEvents();
  // The queued Play ran during the performance and did nothing: no
  // "Sto già suonando", no second performance.
  EXPECT_EQ(m.ui.sim.time.nowMs(), end);
  // Both find nothing to end. They must leave the controls as they are and open no message box.
  m.lettore.Stop();
  m.lettore.Pause();
  QApplication::processEvents();
  EXPECT_TRUE(m.ui.boxes.boxes.empty());
  EXPECT_EQ(m.ui.state(), statoCaricata(false));
}

// Seek and SetPosition go to the exact time asked, within the song.
TEST(MprisPlayer, SeekAndSetPositionGoToTheTimeAskedAndPositionFollows) {
  Mpris m;
  m.ui.dialog->FileOpen(writeSong("seek.mid", 200).c_str());
  std::vector<qlonglong> positions, seeked;
  // A connection without a context object is direct, so each Seeked is recorded before the Seek or
  // SetPosition that caused it returns, and the list keeps the order of the calls.
  QObject::connect(&m.lettore, &MprisLettore::Seeked, [&](qlonglong p) { seeked.push_back(p); });
  // All the moves happen in one action, while the simulated clock stands still, so the positions
  // are exact sums: 2 s, + 25 = 27, + 70.5 = 97.5, - 12 = 85.5, then 50.123 as set, then 0.
  at(m.ui, 2000, [&] {
    positions.push_back(m.lettore.position());
    m.lettore.Seek(25'000'000);
    positions.push_back(m.lettore.position());
    m.lettore.Seek(70'500'000);
    positions.push_back(m.lettore.position());
    m.lettore.Seek(-12'000'000);
    positions.push_back(m.lettore.position());
    m.lettore.SetPosition(m.lettore.idTraccia(), 50'123'000);
    positions.push_back(m.lettore.position());
    // Before the start: the start.
    m.lettore.Seek(-600'000'000);
    positions.push_back(m.lettore.position());
    // Another track's id, or a place past the end: ignored.
    m.lettore.SetPosition(QDBusObjectPath("/org/fonivar/Track/999"), 0);
    m.lettore.SetPosition(m.lettore.idTraccia(), 500'000'000);
    positions.push_back(m.lettore.position());
    m.lettore.Stop();
  });
  m.ui.click(302);
  EXPECT_EQ(positions, (std::vector<qlonglong>{2'000'000, 27'000'000, 97'500'000, 85'500'000, 50'123'000, 0, 0}));
  // Five signals for seven requests: one for each move that took effect, carrying the new
  // position, also when it was held to the start.
  EXPECT_EQ(seeked, (std::vector<qlonglong>{27'000'000, 97'500'000, 85'500'000, 50'123'000, 0}));
  EXPECT_EQ(m.lettore.position(), 0);
  // Idle, there is nothing to seek in: nothing is sent.
  m.lettore.Seek(10'000'000);
  EXPECT_EQ(seeked.size(), 5u);
}

TEST(MprisPlayer, OpenUriLoadsAFileAsADropDoes) {
  Mpris m;
  const std::string path = writeSong("aperto.mid", 2);
  m.lettore.OpenUri(QUrl::fromLocalFile(QString::fromStdString(path)).toString());
  EXPECT_EQ(m.ui.state(), statoNessunaCanzone());  // answered before loading
  QApplication::processEvents();
  EXPECT_EQ(m.ui.state(), statoCaricata(false));
  EXPECT_EQ(titolo(m.lettore), "aperto.mid");

  // A file that is not there: the drop's messages.
  m.lettore.OpenUri("file:///nonexistent/dir/missing.mid");
  QApplication::processEvents();
  EXPECT_EQ(m.ui.boxes.texts(), Texts{"Non esiste il file"});
  // The failed load does not bring back the song that was loaded before it: the dialog is left
  // with none.
  EXPECT_EQ(m.ui.state(), statoNessunaCanzone());

  // Only file URIs are taken.
  m.ui.boxes.clear();
  // Called directly there is no caller to answer with an error, so the refusal is seen only in
  // that nothing happens; the box list was emptied just before for this check.
  m.lettore.OpenUri("https://example.org/song.mid");
  QApplication::processEvents();
  EXPECT_TRUE(m.ui.boxes.boxes.empty());
}

TEST(MprisPlayer, OpenUriDuringAPerformanceIsRefusedAsADropIs) {
  Mpris m;
  m.ui.dialog->FileOpen(writeSong("primo.mid", 3).c_str());
  const std::string other = writeSong("secondo.mid", 2);
  at(m.ui, 500, [&] {
    m.lettore.OpenUri(QUrl::fromLocalFile(QString::fromStdString(other)).toString());
    // The queue is emptied during the performance, so that a load put there would be carried out
    // while the first song is still playing.
    QApplication::processEvents();
  });
  m.ui.click(302);
  // And once more after the end, in case the request had merely been put off.
  QApplication::processEvents();
  EXPECT_TRUE(m.ui.boxes.boxes.empty());
  EXPECT_EQ(titolo(m.lettore), "primo.mid");
}

TEST(MprisRoot, QuitStopsAPerformanceThenClosesTheWindow) {
  Mpris m;
  m.ui.dialog->FileOpen(writeSong("esci.mid", 20).c_str());
  bool visible = false, canQuit = false;
  // Quit is called in the middle of a performance, which cannot be unwound from inside; it asks
  // for the stop, and the window closes only after the click below has returned.
  at(m.ui, 500, [&] {
    canQuit = m.radice.canQuit();
    m.radice.Quit();
    visible = m.ui.frame->isVisible();  // answered before anything changes
  });
  m.ui.click(302);  // returns when the performance ends
  EXPECT_TRUE(canQuit);
  EXPECT_TRUE(visible);
  EXPECT_LT(m.ui.sim.time.nowMs(), 1500u) << "stopped at the Quit, not at the song's end";
  QApplication::processEvents();
  EXPECT_FALSE(m.ui.frame->isVisible());
  EXPECT_EQ(m.ui.dialog->Caricato, 0);  // through CanClose
  EXPECT_TRUE(m.ui.boxes.boxes.empty());
}

TEST(MprisRoot, QuitClosesAnIdleWindowAfterAnswering) {
  Mpris m;
  m.ui.dialog->FileOpen(writeSong("esci.mid", 2).c_str());
  m.radice.Quit();
  // On return the window is still there: the close waits in the event queue, so that a caller on
  // the bus gets its answer first.
  EXPECT_TRUE(m.ui.frame->isVisible());
  QApplication::processEvents();
  EXPECT_FALSE(m.ui.frame->isVisible());
  EXPECT_EQ(m.ui.dialog->Caricato, 0);
}

TEST(MprisRoot, RaiseBringsBackAMinimizedWindow) {
  Mpris m;
  m.ui.frame->showMinimized();
  QApplication::processEvents();
  // Without a window that is really minimized, the checks after Raise would hold whatever it did.
  ASSERT_TRUE(m.ui.frame->isMinimized());
  m.radice.Raise();
  QApplication::processEvents();
  EXPECT_FALSE(m.ui.frame->isMinimized());
  EXPECT_TRUE(m.ui.frame->isVisible());
}

TEST(MprisPlayer, AModalWindowKeepsEveryCommandFromTheDialog) {
  Mpris m;
  const std::string path = writeSong("modale.mid", 2);
  m.ui.dialog->FileOpen(path.c_str());
  // Declared after m so that it is destroyed first: the frame is its parent and would otherwise
  // delete an object that lives on the stack.
  QDialog box(m.ui.frame.get());
  box.setModal(true);
  box.show();
  QApplication::processEvents();
  // A visible modal window is enough to block the commands; the test goes on only once the dialog
  // itself reports it.
  ASSERT_TRUE(m.ui.dialog->comandiBloccati());
  m.lettore.Play();
  m.lettore.OpenUri(QUrl::fromLocalFile(QString::fromStdString(writeSong("altro.mid", 2))).toString());
  m.radice.Quit();
  QApplication::processEvents();
  // Three effects are ruled out: a clock at 0 for Play, the old title for OpenUri, a visible
  // window for Quit.
  EXPECT_EQ(m.ui.sim.time.nowMs(), 0u);
  EXPECT_EQ(titolo(m.lettore), "modale.mid");
  EXPECT_TRUE(m.ui.frame->isVisible());
  box.hide();
  QApplication::processEvents();
  // Hiding the box is all it takes to lift the block; the 2 second song then plays to its end at
  // 1.875 s.
  m.lettore.Play();
  QApplication::processEvents();
  EXPECT_GE(m.ui.sim.time.nowMs(), 1875u);
}

// --- Over the session bus ---

constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// A second connection to the bus, as another program has; calls are waited
// for while the window's events are handled.
struct Cliente {
  // Connections are kept by name, so two clients alive at once would share this one and the first
  // to go would cut off the other. The destructor frees the name for the next test's client.
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "cliente");
  ~Cliente() { QDBusConnection::disconnectFromBus("cliente"); }

  QDBusPendingCall invia(const QString& interfaccia, const QString& metodo, const QVariantList& args = {},
                         const QString& servizio = MprisServizio::kNome) {
    QDBusMessage m = QDBusMessage::createMethodCall(servizio, MprisServizio::kPercorso, interfaccia, metodo);
    m.setArguments(args);
    // Never a blocking call: the service lives in this same thread and answers only while events
    // are handled, so waiting without them would end in the 10 s timeout.
    return bus.asyncCall(m, 10000);
  }
  static QDBusMessage attendi(QDBusPendingCall p) {
    // Longer than the call's own 10 s, so a call left without an answer normally ends as an error
    // reply before this limit is reached.
    QDeadlineTimer limite(15000);  // a missing answer fails the test instead of hanging it
    while (!p.isFinished() && !limite.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The handle is shared, so the same call can be waited for twice, as the tests do inside a
    // performance and again after it. If it never finished, the message is neither a reply nor an
    // error.
    return p.reply();
  }
  QDBusMessage chiama(const QString& interfaccia, const QString& metodo, const QVariantList& args = {},
                      const QString& servizio = MprisServizio::kNome) {
    return attendi(invia(interfaccia, metodo, args, servizio));
  }
  // Get wraps the value in a D-Bus variant, removed here. On failure the test is marked failed and
  // an invalid value returned, so a check for false that passes on it cannot hide the error.
  QVariant proprieta(const QString& interfaccia, const QString& nome) {
    QDBusMessage r = chiama(kProperties, "Get", {interfaccia, nome});
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) {
      ADD_FAILURE() << nome.toStdString() << ": " << r.errorMessage().toStdString();
      return {};
    }
    return r.arguments().constFirst().value<QDBusVariant>().variant();
  }
};

// A QObject with real slots because the bus connection takes them by their SLOT() signature; the
// moc file included at the end belongs to this class.
class Cambiamenti : public QObject {
  Q_OBJECT

 public:
  // Each signal's changed properties, by name, with PlaybackStatus's value.
  std::vector<std::string> visti;

 public slots:
  // The map is walked in key order, so a signal always gives the same text, such as "CanPause=true
  // CanSeek=true PlaybackStatus=Playing". Other properties appear by name only, since values like
  // the metadata differ from run to run.
  void ricevi(const QString& interfaccia, const QVariantMap& valori, const QStringList&) {
    std::string s = interfaccia.toStdString() + ":";
    for (auto it = valori.cbegin(); it != valori.cend(); ++it) {
      s += " " + it.key().toStdString();
      if (it.key() == "PlaybackStatus" || it.key().startsWith("Can"))
        s += "=" + it.value().toString().toStdString();
    }
    visti.push_back(s);
  }
  void spostato(qlonglong posizione) { visti.push_back("Seeked " + std::to_string(posizione)); }
};

bool haBus() { return QDBusConnection::sessionBus().isConnected(); }

TEST(MprisBus, TakesTheNameAndASecondWindowTakesAnInstanceName) {
  ASSERT_TRUE(haBus()) << "run under dbus-run-session";
  UiDialog ui;
  Cliente c;
  {
    MprisServizio primo(*ui.dialog);
    EXPECT_EQ(primo.nome(), MprisServizio::kNome);
    UiDialog altra;
    // The second service needs a connection of its own to compete for the name as another program
    // would; the first uses the session connection that the process shares.
    MprisServizio secondo(*altra.dialog, QDBusConnection::connectToBus(QDBusConnection::SessionBus, "seconda"));
    EXPECT_EQ(secondo.nome(),
              QString("org.mpris.MediaPlayer2.fonivar.instance%1").arg(QCoreApplication::applicationPid()));
    // Asked through the client, a third connection, so the answer is the bus's own view and not
    // that of the service.
    EXPECT_TRUE(c.bus.interface()->isServiceRegistered(secondo.nome()).value());
  }
  // Only after the block has ended, since the service built on this connection has to be gone
  // first. The check below then shows that the main name is given up when its owner is destroyed.
  QDBusConnection::disconnectFromBus("seconda");
  EXPECT_FALSE(c.bus.interface()->isServiceRegistered(MprisServizio::kNome).value());
}

TEST(MprisBus, PropertiesHaveTheTypesPlayersExpect) {
  ASSERT_TRUE(haBus());
  UiDialog ui;
  MprisServizio mpris(*ui.dialog);
  ui.dialog->FileOpen(writeSong("tipi.mid", 4).c_str());
  Cliente c;
  EXPECT_EQ(c.proprieta("org.mpris.MediaPlayer2", "Identity").toString(), "Fonivar");
  EXPECT_EQ(c.proprieta("org.mpris.MediaPlayer2", "SupportedMimeTypes").toStringList(),
            riga("ui/fonivar.desktop", "MimeType=").split(';', Qt::SkipEmptyParts));
  EXPECT_EQ(c.proprieta(kPlayer, "PlaybackStatus").toString(), "Stopped");
  const QVariant posizione = c.proprieta(kPlayer, "Position");
  EXPECT_EQ(posizione.userType(), QMetaType::LongLong);
  EXPECT_EQ(c.proprieta(kPlayer, "Rate").userType(), QMetaType::Double);
  EXPECT_TRUE(c.proprieta(kPlayer, "CanControl").toBool());
  // A map inside a variant arrives still packed, so its signature is checked first and qdbus_cast
  // then unpacks it; the values inside keep the types they were sent with.
  const QDBusArgument arg = c.proprieta(kPlayer, "Metadata").value<QDBusArgument>();
  EXPECT_EQ(arg.currentSignature(), "a{sv}");
  const QVariantMap md = qdbus_cast<QVariantMap>(arg);
  EXPECT_EQ(md.value("xesam:title").toString(), "tipi.mid");
  EXPECT_EQ(md.value("mpris:length").userType(), QMetaType::LongLong);
  EXPECT_EQ(md.value("mpris:trackid").userType(), qMetaTypeId<QDBusObjectPath>());
  // Rate can be set over the bus; Volume cannot: the program has no volume of its own.
  QDBusMessage rate = c.chiama(kProperties, "Set", {kPlayer, "Rate", QVariant::fromValue(QDBusVariant(0.5))});
  EXPECT_NE(rate.type(), QDBusMessage::ErrorMessage);
  // The reply says only that the call was not refused; the tempo of the loaded song, 50 percent
  // for 0.5, shows that it took effect.
  EXPECT_EQ(ui.dialog->Canzone()->PercentoTempo, 50);
  QDBusMessage r = c.chiama(kProperties, "Set", {kPlayer, "Volume", QVariant::fromValue(QDBusVariant(0.5))});
  EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage);
}

TEST(MprisBus, PropertiesChangedAndSeekedFollowLoadPlaySeekAndStop) {
  ASSERT_TRUE(haBus());
  UiDialog ui;
  MprisServizio mpris(*ui.dialog);
  Cliente c;
  Cambiamenti cambiamenti;
  // Subscribed before the load, because the bus does not repeat signals to a listener that comes
  // later.
  ASSERT_TRUE(c.bus.connect(MprisServizio::kNome, MprisServizio::kPercorso, kProperties, "PropertiesChanged",
                            &cambiamenti, SLOT(ricevi(QString, QVariantMap, QStringList))));
  ASSERT_TRUE(c.bus.connect(MprisServizio::kNome, MprisServizio::kPercorso, kPlayer, "Seeked", &cambiamenti,
                            SLOT(spostato(qlonglong))));
  ui.dialog->FileOpen(writeSong("segnali.mid", 20).c_str());
  // Optional because a pending call has no default constructor, and this one is made inside the
  // performance but examined after it.
  std::optional<QDBusPendingCall> stop;
  at(ui, 1000, [&] {
    // Waiting here handles events within the performance, which is how the service gets to answer
    // while the song plays. The clock stands at 1 s, so 10 s more gives the 11,000,000 expected in
    // the signal.
    Cliente::attendi(c.invia(kPlayer, "Seek", {qlonglong(10'000'000)}));
    stop = c.invia(kPlayer, "Stop");
    Cliente::attendi(*stop);  // the performance waits for the bus here
  });
  const QDBusMessage play = c.chiama(kPlayer, "Play");
  EXPECT_EQ(play.type(), QDBusMessage::ReplyMessage);
  // The Play call was answered; the performance runs while events are
  // handled, and the Stop call ends it.
  QDeadlineTimer limite(15000);
  while (cambiamenti.visti.size() < 4 && !limite.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(Cliente::attendi(*stop).type(), QDBusMessage::ReplyMessage);
  EXPECT_LT(ui.sim.time.nowMs(), 5000u);
  // A round trip more, so that no further signal is still on its way.
  c.proprieta(kPlayer, "PlaybackStatus");
  // Compared whole, so a property sent again without having changed, or one change split over two
  // signals, fails the test. The load does not mention PlaybackStatus: it was "Stopped" before and
  // still is.
  EXPECT_EQ(cambiamenti.visti,
            (Texts{"org.mpris.MediaPlayer2.Player: CanPlay=true Metadata",
                   "org.mpris.MediaPlayer2.Player: CanPause=true CanSeek=true PlaybackStatus=Playing",
                   "Seeked 11000000",
                   "org.mpris.MediaPlayer2.Player: CanPause=false CanSeek=false PlaybackStatus=Stopped"}));
}

TEST(MprisBus, OpenUriAnswersWithAnErrorWhatItCannotOpen) {
  ASSERT_TRUE(haBus());
  UiDialog ui;
  MprisServizio mpris(*ui.dialog);
  Cliente c;
  // Over the bus the refusal reaches the caller as an error, where the direct call just did
  // nothing.
  QDBusMessage r = c.chiama(kPlayer, "OpenUri", {"https://example.org/a.mid"});
  EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(r.errorName(), "org.freedesktop.DBus.Error.NotSupported");

  ui.dialog->FileOpen(writeSong("occupato.mid", 3).c_str());
  const QString other = QUrl::fromLocalFile(QString::fromStdString(writeSong("dopo.mid", 2))).toString();
  std::optional<QDBusPendingCall> during;
  at(ui, 500, [&] {
    during = c.invia(kPlayer, "OpenUri", {other});
    Cliente::attendi(*during);  // the performance waits for the bus here
  });
  ui.click(302);
  ASSERT_TRUE(during.has_value());
  r = Cliente::attendi(*during);
  EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage);
  // The caller gets as an error the refusal for which the dialog opens no box.
  EXPECT_EQ(r.errorMessage(), "Drag and Drop disabilitato");
  EXPECT_EQ(ui.text(405), QString::fromStdString("File: " + tempDir() + "/occupato.mid"));
}

// What a reply says: the error's name, empty for a reply without one.
std::string errore(const QDBusMessage& r) {
  if (r.type() == QDBusMessage::ReplyMessage) return "";
  return r.type() == QDBusMessage::ErrorMessage ? r.errorName().toStdString() : "no reply";
}

constexpr const char* kRoot = "org.mpris.MediaPlayer2";
const std::string kFailed = "org.freedesktop.DBus.Error.Failed";
const std::string kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
const std::string kNotSupported = "org.freedesktop.DBus.Error.NotSupported";

struct Comando {
  const char* interfaccia;
  const char* metodo;
  QVariantList args;
  std::string errore;  // empty: answered without one
};

// Each call, answered as the table says, with its error's text when refused.
void verifica(Cliente& c, const char* stato, const std::vector<Comando>& comandi, const char* testo = nullptr) {
  // The calls go out one at a time, each after the answer to the one before, so a row sees the
  // state that the rows above it left. Without testo only the error's name is compared.
  for (const Comando& k : comandi) {
    const QDBusMessage r = c.chiama(k.interfaccia, k.metodo, k.args);
    EXPECT_EQ(errore(r), k.errore) << stato << ": " << k.metodo << " " << r.errorMessage().toStdString();
    if (testo && !k.errore.empty()) {
      EXPECT_EQ(r.errorMessage().toStdString(), testo) << stato << ": " << k.metodo;
    }
  }
}

// The reverse of the traccia() above: it wraps an id as an object path, the argument type
// SetPosition declares; a plain string would have another D-Bus signature.
QVariant traccia(const QString& id) { return QVariant::fromValue(QDBusObjectPath(id)); }

TEST(MprisBus, UnderAMessageBoxEveryCommandIsRefusedAndTheCanPropertiesSaySo) {
  ASSERT_TRUE(haBus());
  UiDialog ui;
  MprisServizio mpris(*ui.dialog);
  Cliente c;
  Cambiamenti cambiamenti;
  ASSERT_TRUE(c.bus.connect(MprisServizio::kNome, MprisServizio::kPercorso, kProperties, "PropertiesChanged",
                            &cambiamenti, SLOT(ricevi(QString, QVariantMap, QStringList))));
  ui.dialog->FileOpen(writeSong("sotto.mid", 20).c_str());
  const QString altro = QUrl::fromLocalFile(QString::fromStdString(writeSong("non_aperto.mid", 2))).toString();
  const QVariant corrente = traccia(mpris.lettore()->idTraccia().path());
  // The load's signal comes on its own time: waited for before recording.
  QDeadlineTimer limite(15000);
  const auto caricamentoVisto = [&] {
    for (const std::string& v : cambiamenti.visti)
      if (v.find("Metadata") != std::string::npos) return true;
    return false;
  };
  while (!caricamentoVisto() && !limite.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(caricamentoVisto());
  // Clears the load's own signals, so that the list compared at the end starts with the first box.
  cambiamenti.visti.clear();

  QDialog box(ui.frame.get());
  box.setModal(true);
  box.show();
  QApplication::processEvents();
  ASSERT_TRUE(ui.dialog->comandiBloccati());
  EXPECT_FALSE(c.proprieta(kPlayer, "CanPlay").toBool());
  EXPECT_FALSE(c.proprieta(kRoot, "CanQuit").toBool());
  EXPECT_TRUE(c.proprieta(kPlayer, "CanControl").toBool());
  // Stop and Pause are in the table too: on an idle window without a box they are answered without
  // error, so their failure here shows that the block is looked at before the state of the song.
  const std::vector<Comando> tutti = {
      {kPlayer, "Play", {}, kFailed},
      {kPlayer, "PlayPause", {}, kFailed},
      {kPlayer, "Stop", {}, kFailed},
      {kPlayer, "Pause", {}, kFailed},
      {kPlayer, "Seek", {qlonglong(10'000'000)}, kFailed},
      {kPlayer, "SetPosition", {corrente, qlonglong(1'000'000)}, kFailed},
      {kPlayer, "OpenUri", {altro}, kFailed},
      {kRoot, "Quit", {}, kFailed},
  };
  verifica(c, "idle, under a box", tutti, kMprisBloccati);
  QApplication::processEvents();
  // After a further round of events: no note played, the same file loaded and the window open, so
  // no refused command was kept for later.
  EXPECT_EQ(ui.sim.time.nowMs(), 0u);
  EXPECT_EQ(ui.text(405), QString::fromStdString("File: " + tempDir() + "/sotto.mid"));
  EXPECT_TRUE(ui.frame->isVisible());
  box.hide();
  QApplication::processEvents();
  EXPECT_TRUE(c.proprieta(kPlayer, "CanPlay").toBool());
  EXPECT_TRUE(c.proprieta(kRoot, "CanQuit").toBool());

  // Under a box that opens during a performance: nothing to pause or seek,
  // until it closes.
  std::vector<bool> puo;
  // The box opens and closes within one action of the running performance, so the song is still
  // going when the block is lifted. The last two calls show that commands are taken again, and the
  // Stop ends the click below.
  at(ui, 1000, [&] {
    box.show();
    QApplication::processEvents();
    puo = {c.proprieta(kPlayer, "CanSeek").toBool(), c.proprieta(kPlayer, "CanPause").toBool()};
    verifica(c, "playing, under a box", tutti, kMprisBloccati);
    box.hide();
    QApplication::processEvents();
    puo.push_back(c.proprieta(kPlayer, "CanSeek").toBool());
    verifica(c, "playing", {{kPlayer, "Seek", {qlonglong(10'000'000)}, ""}, {kPlayer, "Stop", {}, ""}});
  });
  ui.click(302);
  EXPECT_EQ(puo, (std::vector<bool>{false, false, true}));
  EXPECT_LT(ui.sim.time.nowMs(), 5000u) << "stopped by the Stop after the box";
  EXPECT_TRUE(ui.frame->isVisible());
  c.proprieta(kPlayer, "PlaybackStatus");
  // Each interface sends its own signal, so every change of the block shows twice: once for the
  // player and once for CanQuit. Under the box PlaybackStatus is not listed, because the song goes
  // on. The Seek leaves no entry, as only PropertiesChanged is recorded here.
  EXPECT_EQ(cambiamenti.visti,
            (Texts{"org.mpris.MediaPlayer2.Player: CanPlay=false", "org.mpris.MediaPlayer2: CanQuit=false",
                   "org.mpris.MediaPlayer2.Player: CanPlay=true", "org.mpris.MediaPlayer2: CanQuit=true",
                   "org.mpris.MediaPlayer2.Player: CanPause=true CanSeek=true PlaybackStatus=Playing",
                   "org.mpris.MediaPlayer2.Player: CanPause=false CanPlay=false CanSeek=false",
                   "org.mpris.MediaPlayer2: CanQuit=false",
                   "org.mpris.MediaPlayer2.Player: CanPause=true CanPlay=true CanSeek=true",
                   "org.mpris.MediaPlayer2: CanQuit=true",
                   "org.mpris.MediaPlayer2.Player: CanPause=false CanSeek=false PlaybackStatus=Stopped"}));
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

TEST(MprisBus, ACommandTheDialogsStateDoesNotTakeIsRefusedWithWhy) {
  ASSERT_TRUE(haBus());
  UiDialog ui;
  MprisServizio mpris(*ui.dialog);
  Cliente c;
  // It is the id that the metadata gives when nothing is loaded, so the refusal comes from there
  // being no song, not from a wrong id.
  const QVariant nessuna = traccia("/org/mpris/MediaPlayer2/TrackList/NoTrack");
  verifica(c, "no song",
           {{kPlayer, "Play", {}, kFailed},
            {kPlayer, "PlayPause", {}, kFailed},
            {kPlayer, "Seek", {qlonglong(10'000'000)}, kFailed},
            {kPlayer, "SetPosition", {nessuna, qlonglong(0)}, kFailed},
            {kPlayer, "Next", {}, kNotSupported},
            {kPlayer, "Previous", {}, kNotSupported},
            // Nothing plays: already as asked.
            {kPlayer, "Stop", {}, ""},
            {kPlayer, "Pause", {}, ""}});
  // The text is checked apart, since the table's refusals share the error's name but not
  // necessarily their reason.
  EXPECT_EQ(c.chiama(kPlayer, "Play").errorMessage(), "No song is loaded");

  ui.dialog->FileOpen(writeSong("stati.mid", 20).c_str());
  const QVariant corrente = traccia(mpris.lettore()->idTraccia().path());
  verifica(c, "idle",
           {{kPlayer, "Seek", {qlonglong(10'000'000)}, kFailed},
            {kPlayer, "SetPosition", {corrente, qlonglong(5'000'000)}, kFailed},
            {kPlayer, "Next", {}, kNotSupported},
            {kPlayer, "Stop", {}, ""}});
  EXPECT_EQ(ui.sim.time.nowMs(), 0u);

  std::vector<qlonglong> posizioni;
  // InvalidArgs answers a bad argument (another track, a negative place, 60 s in a song of 19.875
  // s) and Failed a command that the state does not allow; the table keeps the two apart while a
  // song is playing.
  at(ui, 2000, [&] {
    verifica(c, "playing",
             {{kPlayer, "Play", {}, ""},  // already playing
              {kPlayer, "SetPosition", {traccia("/org/fonivar/Track/999"), qlonglong(5'000'000)}, kInvalidArgs},
              {kPlayer, "SetPosition", {corrente, qlonglong(-1)}, kInvalidArgs},
              {kPlayer, "SetPosition", {corrente, qlonglong(60'000'000)}, kInvalidArgs},
              {kPlayer, "Next", {}, kNotSupported}});
    // Exactly 2 s: neither the refused SetPosition calls nor the waiting on the bus has moved the
    // song. The Seek then makes it 12 s.
    posizioni.push_back(mpris.lettore()->position());
    verifica(c, "playing", {{kPlayer, "Seek", {qlonglong(10'000'000)}, ""}});
    posizioni.push_back(mpris.lettore()->position());
    verifica(c, "playing", {{kPlayer, "Stop", {}, ""}});
    // Stopped, but the performance has not returned yet.
    ASSERT_TRUE(ui.dialog->fermataInCorso());
    verifica(c, "stopping",
             {{kPlayer, "Play", {}, kFailed},
              {kPlayer, "OpenUri", {QUrl::fromLocalFile(QString::fromStdString(writeSong("poi.mid", 2))).toString()},
               kFailed},
              {kPlayer, "Seek", {qlonglong(10'000'000)}, kFailed},
              {kPlayer, "Stop", {}, ""}});
  });
  ui.click(302);
  EXPECT_EQ(posizioni, (std::vector<qlonglong>{2'000'000, 12'000'000}));
  EXPECT_LT(ui.sim.time.nowMs(), 3000u);
  // A Play or OpenUri refused above but left in the queue would run here and change the state or
  // the title.
  QApplication::processEvents();
  EXPECT_EQ(ui.state(), statoCaricata(false));
  EXPECT_EQ(titolo(*mpris.lettore()), "stati.mid");
  EXPECT_TRUE(ui.boxes.boxes.empty());
}

TEST(MprisBus, OpenUriOpensTheFileThatThePathsBytesNameAndRefusesTheRest) {
  ASSERT_TRUE(haBus());
  const std::string dir = tempDir();
  const std::string demo = writeSong("demo.mid", 2);
  // This name is not valid UTF-8, so it exists only as bytes; a player that passed it through text
  // would look for another file.
  const std::string byte = writeSong("\xFF\xFE.mid", 3);
  writeSong("relativo.mid", 2);
  // Slashes are left as they are, so that the folder stays a path while every other reserved
  // character in it is encoded.
  const std::string percorso = QUrl::toPercentEncoding(QString::fromStdString(dir), "/").toStdString();
  struct Case {
    std::string uri;
    std::string errore;  // empty: answered without one
    std::string aperto;  // the song loaded then; empty for none
  };
  const Case cases[] = {
      {"file://" + percorso + "/demo.mid", "", demo},
      {"file://localhost" + percorso + "/demo.mid", "", demo},
      {"file://" + percorso + "/%FF%FE.mid", "", byte},
      {"file://" + percorso + "/demo.mid%00.txt", kInvalidArgs, ""},
      {"file:relativo.mid", kInvalidArgs, ""},
      {"file://otherhost" + percorso + "/demo.mid", kNotSupported, ""},
  };
  // A relative path would be found in the working folder.
  const QString cartella = QDir::currentPath();
  // With the folder as the working one, "file:relativo.mid" names a file that does exist, so its
  // refusal can only come from the URI being relative. The setting holds for the whole process and
  // is put back at the end.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir)));
  // A fresh dialog, service and client for each URI: what is loaded afterwards can come only from
  // that one call.
  for (const Case& k : cases) {
    UiDialog ui;
    MprisServizio mpris(*ui.dialog);
    Cliente c;
    const QDBusMessage r = c.chiama(kPlayer, "OpenUri", {QString::fromStdString(k.uri)});
    // The answer arrives before the load, which is carried out here.
    QApplication::processEvents();
    EXPECT_EQ(errore(r), k.errore) << k.uri << " " << r.errorMessage().toStdString();
    EXPECT_EQ(ui.dialog->Caricato ? std::string(ui.dialog->Canzone()->NomeFile) : std::string(), k.aperto) << k.uri;
    // The song's URL opens it again.
    if (ui.dialog->Caricato) {
      // A round trip: the URL published for the song, fed back to fileDaUri, must give the same
      // bytes, also for the name that is not UTF-8.
      const QString url = mpris.lettore()->metadata().value("xesam:url").toString();
      EXPECT_EQ(MprisLettore::fileDaUri(url).percorso.toStdString(), k.aperto) << url.toStdString();
    }
    // Refused or not, no case opens a message box: a caller on the bus learns of the refusal from
    // the error alone.
    EXPECT_EQ(ui.boxes.texts(), Texts{}) << k.uri;
  }
  QDir::setCurrent(cartella);
}

}  // namespace

#include "ui_mpris_test.moc"
