#pragma once
// A plain-text label that elides its text in the middle when it does not fit
// and then shows the whole text as its tooltip. text() stays the whole text.
#include <QLabel>

class EtichettaElisa : public QLabel {
 public:
  explicit EtichettaElisa(QWidget* parent);
  void imposta(const QString& testo);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void aggiornaSuggerimento();
};
