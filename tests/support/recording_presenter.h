#pragma once
// A presenter for tests: records every box and answers questions from a script.
#include <deque>
#include <string>
#include <vector>

#include "platform/errore.h"

class RecordingPresenter : public MessagePresenter {
 public:
  struct Box {
    std::string text;
    std::string caption;
    bool question;
  };

  RecordingPresenter() { previous_ = setMessagePresenter(this); }
  ~RecordingPresenter() override { setMessagePresenter(previous_); }

  int show(const std::string& text, const std::string& caption) override {
    boxes.push_back({text, caption, false});
    return 1;
  }
  bool ask(const std::string& text, const std::string& caption) override {
    boxes.push_back({text, caption, true});
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }

  // Texts of all boxes, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const Box& b : boxes) t.push_back(b.text);
    return t;
  }
  void clear() { boxes.clear(); }

  std::vector<Box> boxes;
  std::deque<bool> answers;  // answers to questions, in order; No when empty

 private:
  MessagePresenter* previous_;
};
