#pragma once
// The lyrics window: the words of the dialog's song laid out in lines and
// paragraphs under its title and information, with the syllable being sung
// highlighted and kept in view. It follows what the dialog reports of the
// song: a new song, a performance starting and ending, each text the bridge
// shows and each jump of the elapsed time, reading the song's tick then.
#include <QWidget>
#include <vector>

#include "song/parole.h"

class QLabel;
class QTextEdit;
class TMainDialog;

class FinestraParole : public QWidget {
  Q_OBJECT

 public:
  // A window of its own; the dialog (which outlives it) is not owned.
  explicit FinestraParole(TMainDialog* dialogo, QWidget* parent = nullptr);

  const Parole& parole() const { return parole_; }
  // The syllable highlighted, -1 for none.
  int sillabaCorrente() const { return corrente_; }
  // The highlighted syllable's text as the view holds it, without the
  // blanks after it; empty for none.
  QString testoEvidenziato() const;
  QLabel* titolo() const { return titolo_; }
  QLabel* informazioni() const { return informazioni_; }
  QTextEdit* vista() const { return vista_; }

 public slots:
  // Lays out the words of the dialog's song (none without a song).
  void caricaCanzone();
  // The bridge showed a song text: the syllable at the song's tick is sung.
  void testoMostrato();
  // The elapsed time jumped (a seek, a resumed performance): the last
  // syllable at or before the song's elapsed time, back or forward from the
  // one shown.
  void posizioneCambiata();
  // A performance started (nothing sung yet) or the controls went idle
  // (nothing highlighted); other changes of the state keep the syllable.
  void statoCambiato();
  // Text size, one step at a time (Ctrl++, Ctrl+-, Ctrl+0 resets).
  void ingrandisci();
  void rimpicciolisci();
  void dimensioneNormale();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // A performance runs and no stop was asked for.
  bool canta() const;
  void evidenzia(int sillaba);
  void cambiaDimensione(int passi);

  TMainDialog* dialogo_;
  QLabel* titolo_;
  QLabel* informazioni_;
  QTextEdit* vista_;
  Parole parole_;
  std::vector<int> inizio_, fine_;  // each syllable's highlight in the view
  int corrente_ = -1;
  int passi_ = 0;  // of the text size, from the window's font
  bool canta_ = false;  // as statoCambiato last saw the dialog
};
