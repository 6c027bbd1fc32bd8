/*
 * Shows reports and questions in modal boxes, decoding the byte strings it is given; exec runs a
 * nested event loop, so the caller waits for the answer.
 */
#include "ui/qt_presenter.h"

#include <QMessageBox>

#include "ui/testo_file.h"

namespace {
QString titolo(const std::string& caption) {
  return primiCaratteri(decodificaTesto(QByteArray::fromStdString(caption)), 59);
}
}  // namespace

int ErroreMsg(const QString& text, const QString& caption) {
  const QByteArray t = text.toUtf8();
  const QByteArray c = caption.toUtf8();
  // A null caption is passed on as nullptr, an empty one as an empty string.
  return ErroreMsg(t.constData(), caption.isNull() ? nullptr : c.constData());
}

int QtPresenter::show(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, titolo(caption), decodificaTesto(QByteArray::fromStdString(text)),
                  QMessageBox::Ok, owner_);
  // Without this, Qt could take a text with angle brackets for rich text.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return 1;
}

bool QtPresenter::ask(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, titolo(caption), decodificaTesto(QByteArray::fromStdString(text)),
                  QMessageBox::Yes | QMessageBox::No, owner_);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  // Escape counts as No.
  return box.exec() == QMessageBox::Yes;
}
