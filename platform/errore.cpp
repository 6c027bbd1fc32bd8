/*
 * Sends messages, lists and Yes/No questions to the current presenter, translating text and
 * caption on the way. The console presenter is in use until setMessagePresenter() installs another
 * and hands back the old one for restoring. On the console, output goes to standard error and
 * questions are answered from a fixed setting, without reading input.
 */
#include "platform/errore.h"

#include "platform/catalogo.h"
#include "platform/terminal_text.h"

#include <cstdio>

namespace {
ConsolePresenter consolePresenter;
MessagePresenter* current = &consolePresenter;

std::string captionOf(const char* caption) {
  std::string c = traduci(caption ? caption : N_("Errore"));
  // The limit applies after translation, to the caption as shown.
  if (c.size() > 59) c.resize(59);
  return c;
}
}  // namespace

int ErroreMsg(const char* text, const char* caption) {
  return current->show(text ? traduci(text) : "", captionOf(caption));
}

int ErroriMsg(const std::vector<std::string>& texts, const char* caption) {
  // An empty list shows no box: the presenter is not called.
  if (texts.empty()) return 0;
  std::vector<std::string> tradotti;
  for (const std::string& t : texts) tradotti.push_back(traduci(t.c_str()));
  return current->showList(tradotti, captionOf(caption));
}

bool ChiediSiNo(const char* text, const char* caption) {
  return current->ask(text ? traduci(text) : "", captionOf(caption));
}

MessagePresenter* setMessagePresenter(MessagePresenter* presenter) {
  MessagePresenter* old = current;
  // current is never null, so the functions above call through it unchecked.
  current = presenter ? presenter : &consolePresenter;
  return old;
}

// Joins the texts into a single show(): "a" and "b" become "a\nb". A presenter with a list display
// of its own overrides this.
int MessagePresenter::showList(const std::vector<std::string>& texts, const std::string& caption) {
  std::string text;
  for (const std::string& t : texts) text += (text.empty() ? "" : "\n") + t;
  return show(text, caption);
}

int ConsolePresenter::showList(const std::vector<std::string>& texts, const std::string& caption) {
  for (const std::string& t : texts) show(t, caption);
  return 1;
}

int ConsolePresenter::show(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", perTerminale(caption).c_str(), perTerminale(text).c_str());
  std::fflush(stderr);
  return 1;
}

bool ConsolePresenter::ask(const std::string& text, const std::string& caption) {
  // The answer is printed after the question, so the output records which choice was made.
  std::fprintf(stderr, "%s: %s %s\n", perTerminale(caption).c_str(), perTerminale(text).c_str(),
               traduci(answerYes_ ? N_("Si") : N_("No")));
  std::fflush(stderr);
  return answerYes_;
}
