// The error report and the Yes/No question through the presenters.
#include <gtest/gtest.h>

#include <string>

#include "platform/errore.h"
#include "support/recording_presenter.h"

namespace {

TEST(ErroreMsg, CaptionDefaultsToErroreAndIsCutTo59Characters) {
  // One character over the limit, so the cut shows. Only a null caption gets the default; an empty
  // one stays empty.
  const std::string long60(60, 'x');
  struct Row {
    const char* caption;
    std::string expected;
  } rows[] = {
      {nullptr, "Errore"},
      {"Attenzione", "Attenzione"},
      {"", ""},
      {long60.c_str(), std::string(59, 'x')},
  };
  RecordingPresenter presenter;
  for (const Row& r : rows) {
    // Clearing between rows makes the count of one box hold for each call alone.
    presenter.clear();
    ErroreMsg("testo", r.caption);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].caption, r.expected) << (r.caption ? r.caption : "(null)");
    EXPECT_EQ(presenter.boxes[0].text, "testo");
    EXPECT_FALSE(presenter.boxes[0].question);
  }
}

TEST(ChiediSiNo, AnswersComeFromTheScriptInOrderThenNo) {
  RecordingPresenter presenter;
  // Three answers for four questions: each question uses up one, and the fourth finds none left
  // and gets No.
  presenter.answers = {true, false, true};
  EXPECT_TRUE(ChiediSiNo("Vuoi provare a suonare lo stesso?", nullptr));
  EXPECT_FALSE(ChiediSiNo("due", "Domanda"));
  EXPECT_TRUE(ChiediSiNo("tre", "Domanda"));
  EXPECT_FALSE(ChiediSiNo("quattro", "Domanda"));  // script used up
  ASSERT_EQ(presenter.boxes.size(), 4u);
  EXPECT_TRUE(presenter.boxes[0].question);
  EXPECT_EQ(presenter.boxes[0].caption, "Errore");
  EXPECT_EQ(presenter.boxes[1].caption, "Domanda");
  EXPECT_EQ(presenter.texts()[3], "quattro");
}

TEST(MessagePresenter, RecordingPresenterRestoresThePreviousOneWhenDestroyed) {
  RecordingPresenter outer;
  {
    // Building a recorder puts it in use at once, so the inner one takes the first message and its
    // end hands the second back to the outer one.
    RecordingPresenter inner;
    ErroreMsg("to inner");
  }
  ErroreMsg("to outer");
  EXPECT_EQ(outer.texts(), std::vector<std::string>{"to outer"});
}

TEST(MessagePresenter, AGuardRestoresThePresenterInUseBeforeIt) {
  RecordingPresenter outer;
  {
    ConsolePresenter console(true);
    // Unlike the recorder, a console presenter is put in use by this guard. The guard is declared
    // after it and so destroyed first, which means the presenter in use outlives its time in use.
    PresenterInUso guard(console);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ChiediSiNo("Suono?", "Domanda"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Domanda: Suono? Si\n");
  }
  ErroreMsg("to outer");
  EXPECT_EQ(outer.texts(), std::vector<std::string>{"to outer"});
}

TEST(ConsolePresenter, AnswersAsBuiltAndPrintsCaptionAndText) {
  // Built without an argument, the presenter answers No. The answer is printed after the question,
  // as nobody types it.
  ConsolePresenter yes(true), no;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(yes.ask("Suono?", "Domanda"));
  EXPECT_FALSE(no.ask("Suono?", "Domanda"));
  EXPECT_EQ(no.show("File non trovato", "Errore"), 1);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "Domanda: Suono? Si\nDomanda: Suono? No\nErrore: File non trovato\n");
}

TEST(ErroriMsg, SeveralReportsAreOneBoxListingThemAndOneLineEachOnTheConsole) {
  const std::vector<std::string> texts = {"Non esiste il SoundFont /a.sf2", "Il file /b non è un SoundFont"};
  RecordingPresenter presenter;
  ErroriMsg(texts);
  ErroriMsg({}, "Vuoto");  // nothing to say: no box
  ErroriMsg({"solo"}, "Uno");
  // Three calls but two boxes, because the empty list shows none.
  ASSERT_EQ(presenter.boxes.size(), 2u);
  EXPECT_EQ(presenter.boxes[0].text, "Non esiste il SoundFont /a.sf2\nIl file /b non è un SoundFont");
  EXPECT_EQ(presenter.boxes[0].caption, "Errore");
  EXPECT_EQ(presenter.boxes[1].text, "solo");

  ConsolePresenter console;
  // The console takes over from the recorder, which is still alive. The same two texts, joined by
  // a newline in one box before, now become separate lines, each with its caption.
  PresenterInUso inUso(console);
  testing::internal::CaptureStderr();
  ErroriMsg(texts, "Errore");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Errore: Non esiste il SoundFont /a.sf2\nErrore: Il file /b non è un SoundFont\n");
}

}  // namespace
