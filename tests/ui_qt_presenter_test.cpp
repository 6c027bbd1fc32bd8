// The window's message boxes: OK without icon for reports, Yes/No with the
// question icon for questions, transient for the owner, plain text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "platform/errore.h"
#include "platform/midi/fluid_synth_source.h"
#include "ui/qt_presenter.h"

namespace {

// Drives real message boxes through the presenter and checks what they show. Each test installs
// its own QtPresenter, arms a timer, then makes a call that blocks in a modal box. The timer fires
// inside that box's event loop, copies its properties and clicks a button, which lets the call
// return. The checks run afterwards on the copies, once the previous presenter is back in place.
struct Seen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::TextFormat format = Qt::AutoText;
  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
};

// Reads the box once it is up, then presses the button.
void whenUp(Seen& seen, QMessageBox::StandardButton press, int tries = 200) {
  // Arm this before the blocking call, and keep seen alive until the box closes, since the lambda
  // holds a reference to it. With 200 tries it looks 201 times, 10 ms apart, so for about two
  // seconds; a box that comes up later gets no click.
  QTimer::singleShot(10, [&seen, press, tries] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (tries > 0) whenUp(seen, press, tries - 1);
      return;
    }
    // Copied before the click, because the click ends the box.
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->textFormat(),
            box->parentWidget(), box->windowModality()};
    box->button(press)->click();
  });
}

TEST(QtPresenter, ReportIsAnOkBoxWithoutIconCaptionCutTo59) {
  QWidget owner;
  owner.show();
  QtPresenter presenter(&owner);
  MessagePresenter* previous = setMessagePresenter(&presenter);
  Seen seen;
  whenUp(seen, QMessageBox::Ok);
  std::string caption(70, 'c');
  // Index 58 is the last of the 59 characters kept, so the marker shows a cut made one character
  // too early.
  caption[58] = 'L';
  // The single byte E9 must arrive as U+00E9, and the tags must stay visible as text.
  ErroreMsg("<b>Non esiste il file</b> caf\xE9", caption.c_str());
  setMessagePresenter(previous);
  EXPECT_EQ(seen.title.toStdString(), caption.substr(0, 59));
  EXPECT_EQ(seen.text, QStringLiteral("<b>Non esiste il file</b> caf\u00E9"));
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen.parent, &owner);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

TEST(QtPresenter, ThirtyMissingSoundFontsAreOneBoxListingThem) {
  QtPresenter presenter;
  MessagePresenter* previous = setMessagePresenter(&presenter);
  // Every box that comes up is read and closed.
  QStringList texts;
  // A repeating timer, unlike whenUp, also closes further boxes, so a wrong count fails the test
  // instead of hanging it.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&texts] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      texts.append(box->text());
      box->button(QMessageBox::Ok)->click();
    }
  });
  closer.start(5);
  FluidSynthSource::Options options;
  QStringList expected;
  for (int i = 1; i <= 30; ++i) {
    options.stack.push_back("/nowhere/" + std::to_string(i) + ".sf2");
    expected.append(QStringLiteral("Non esiste il SoundFont /nowhere/%1.sf2").arg(i));
  }
  bool riferito = false;
  EXPECT_EQ(FluidSynthSource::create(44100, options, &riferito), nullptr);
  closer.stop();
  setMessagePresenter(previous);
  EXPECT_TRUE(riferito);
  // Stops here on a wrong count, since texts[0] needs an entry.
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts[0], expected.join('\n'));
}

TEST(QtPresenter, NullCaptionReadsErrore) {
  QtPresenter presenter;
  MessagePresenter* previous = setMessagePresenter(&presenter);
  Seen seen;
  whenUp(seen, QMessageBox::Ok);
  ErroreMsg("x");
  setMessagePresenter(previous);
  EXPECT_EQ(seen.title, "Errore");
  EXPECT_EQ(seen.parent, nullptr);
}

TEST(QtPresenter, QuestionIsYesNoWithTheQuestionIcon) {
  QWidget owner;
  owner.show();
  QtPresenter presenter(&owner);
  MessagePresenter* previous = setMessagePresenter(&presenter);
  for (auto [press, answer] : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
    Seen seen;
    whenUp(seen, press);
    EXPECT_EQ(ChiediSiNo("Vuoi provare a suonare lo stesso?", "Incontrato errore"), answer);
    EXPECT_EQ(seen.title, "Incontrato errore");
    EXPECT_EQ(seen.text, "Vuoi provare a suonare lo stesso?");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.parent, &owner);
  }
  setMessagePresenter(previous);
}

}  // namespace
