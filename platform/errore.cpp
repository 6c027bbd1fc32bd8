#include "platform/errore.h"

#include "platform/terminal_text.h"

#include <cstdio>

namespace {
ConsolePresenter consolePresenter;
MessagePresenter* current = &consolePresenter;

std::string captionOf(const char* caption) {
  std::string c = caption ? caption : "Errore";
  if (c.size() > 59) c.resize(59);
  return c;
}
}  // namespace

int ErroreMsg(const char* text, const char* caption) {
  return current->show(text ? text : "", captionOf(caption));
}

int ErroriMsg(const std::vector<std::string>& texts, const char* caption) {
  return texts.empty() ? 0 : current->showList(texts, captionOf(caption));
}

bool ChiediSiNo(const char* text, const char* caption) {
  return current->ask(text ? text : "", captionOf(caption));
}

MessagePresenter* setMessagePresenter(MessagePresenter* presenter) {
  MessagePresenter* old = current;
  current = presenter ? presenter : &consolePresenter;
  return old;
}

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
  std::fprintf(stderr, "%s: %s %s\n", perTerminale(caption).c_str(), perTerminale(text).c_str(),
               answerYes_ ? "Si" : "No");
  std::fflush(stderr);
  return answerYes_;
}
