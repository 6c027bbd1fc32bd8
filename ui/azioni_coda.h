#pragma once
// The queue's commands as actions, with their shortcuts, built in one place
// so that any menu can list them: Next, Previous, Repeat song, Repeat all,
// Shuffle and Show queue. They follow the dialog's state (Next and Previous
// only where there is a song to go to; the repetitions and Shuffle checked
// as the playback has them).
#include <QList>
#include <QObject>

class QAction;
class QMenu;
class TMainDialog;

class AzioniCoda : public QObject {
  Q_OBJECT

 public:
  // Owned by dialogo, whose commands they run.
  explicit AzioniCoda(TMainDialog& dialogo);

  QAction* successiva() const { return successiva_; }
  QAction* precedente() const { return precedente_; }
  QAction* ripetiBrano() const { return ripetiBrano_; }
  QAction* ripetiTutto() const { return ripetiTutto_; }
  QAction* casuale() const { return casuale_; }
  QAction* mostraCoda() const { return mostraCoda_; }
  // All of them, in the order a menu lists them.
  QList<QAction*> azioni() const;
  // Adds them to menu, the repetitions and Show queue each after a separator.
  void riempi(QMenu* menu) const;

 public slots:
  // Enabled and checked as the dialog's state says.
  void aggiorna();

 private:
  TMainDialog& dialogo_;
  QAction* successiva_;
  QAction* precedente_;
  QAction* ripetiBrano_;
  QAction* ripetiTutto_;
  QAction* casuale_;
  QAction* mostraCoda_;
};
