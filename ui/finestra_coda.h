#pragma once
// The queue window: the songs of the dialog's queue in their order, the one
// loaded (playing, or to be played) in bold and selected; a double-click
// plays a song. Its buttons and its context menu hold the queue's actions.
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class TMainDialog;

class FinestraCoda : public QWidget {
  Q_OBJECT

 public:
  // A window of its own; the dialog (which outlives it) is not owned.
  explicit FinestraCoda(TMainDialog* dialogo, QWidget* parent = nullptr);

  QListWidget* lista() const { return lista_; }

 public slots:
  // Lists the queue's songs again, the current one marked.
  void aggiorna();

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  TMainDialog* dialogo_;
  QListWidget* lista_;
};
