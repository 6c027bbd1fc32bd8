#pragma once
// The About box shown at every start: the icon, the program's name, its
// credit lines, a separator and OK (item 1).
#include <QDialog>

class AboutBox : public QDialog {
 public:
  explicit AboutBox(QWidget* parent = nullptr);
};
