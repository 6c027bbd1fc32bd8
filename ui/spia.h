#pragma once
// A channel's note indicator: a small square that keeps its colour.
#include <QColor>
#include <QWidget>

class Spia : public QWidget {
  Q_OBJECT

 public:
  Spia(int canale, QWidget* parent);
  // Sets the colour; repaints only when it changes.
  void imposta(const QColor& colore, const char* stato);
  QColor colore() const { return colore_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor colore_;
};
