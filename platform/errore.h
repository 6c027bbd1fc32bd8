#pragma once
// The one error report of the program, and the presenter behind it.
#include <string>
#include <vector>

#include "platform/catalogo.h"

// Shows a message box through the current presenter. caption nullptr means
// "Errore"; only the first 59 characters of a caption are used. The text and
// the caption are shown in the catalogue's language (platform/catalogo.h). The result
// is the box's answer; callers ignore it.
int ErroreMsg(const char* text, const char* caption = nullptr);

// Several reports of one kind, shown as one box that lists them.
int ErroriMsg(const std::vector<std::string>& texts, const char* caption = nullptr);

// Asks a Yes/No question; true for Yes.
bool ChiediSiNo(const char* text, const char* caption);

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows one box with an OK button and returns when it is closed.
  virtual int show(const std::string& text, const std::string& caption) = 0;
  // Shows one box listing texts, one a line.
  virtual int showList(const std::vector<std::string>& texts, const std::string& caption);
  // Shows one Yes/No question; true for Yes.
  virtual bool ask(const std::string& text, const std::string& caption) = 0;
};

// Installs the presenter used from now on (not owned; nullptr restores the
// console presenter). Returns the previous one.
MessagePresenter* setMessagePresenter(MessagePresenter* presenter);

// Installs a presenter for the guard's lifetime, then restores the one that
// was in use before.
class PresenterInUso {
 public:
  explicit PresenterInUso(MessagePresenter& presenter) : previous_(setMessagePresenter(&presenter)) {}
  ~PresenterInUso() { setMessagePresenter(previous_); }
  PresenterInUso(const PresenterInUso&) = delete;
  PresenterInUso& operator=(const PresenterInUso&) = delete;

 private:
  MessagePresenter* previous_;
};

// One line per box on standard error: "Caption: text". Questions are
// answered No unless the presenter was built to say Yes.
class ConsolePresenter : public MessagePresenter {
 public:
  explicit ConsolePresenter(bool answerYes = false) : answerYes_(answerYes) {}
  int show(const std::string& text, const std::string& caption) override;
  // One line each, as so many boxes.
  int showList(const std::vector<std::string>& texts, const std::string& caption) override;
  bool ask(const std::string& text, const std::string& caption) override;

 private:
  bool answerYes_;
};
