#pragma once
// Message boxes of the window: an OK box without icon for every report, a
// Yes/No box with the question icon for questions. Boxes are modal and
// transient for the owner window, so none opens behind it.
#include <QPointer>
#include <QWidget>

#include "platform/errore.h"

// ErroreMsg for the window's own texts, translated already.
int ErroreMsg(const QString& text, const QString& caption = QString());

class QtPresenter : public MessagePresenter {
 public:
  explicit QtPresenter(QWidget* owner = nullptr) : owner_(owner) {}
  void setOwner(QWidget* owner) { owner_ = owner; }

  int show(const std::string& text, const std::string& caption) override;
  bool ask(const std::string& text, const std::string& caption) override;

 private:
  QPointer<QWidget> owner_;
};
