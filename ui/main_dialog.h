#pragma once
// The main dialog: every control of the program, the current song, the
// display bridge and the dialog's three states (no song, song loaded and
// idle, playing). Commands run from the window's event loop or nested inside
// a running performance, dispatched by the performance's pump.
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "play/midisong_wave.h"
#include "play/riproduzione.h"
#include "ui/dialog_units.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class EtichettaElisa;
class FinestraParole;
class InterfacciaQt;

class TMainDialog : public QDialog {
  Q_OBJECT

 public:
  // machine: the outputs listed and the tone generator handed to speaker
  // performances (not owned). font: the dialog font that sets the dialog
  // units; the application's font when null.
  explicit TMainDialog(const Platform& machine, QWidget* parent = nullptr, const QFont* font = nullptr);
  ~TMainDialog() override;

  // False while a performance runs; otherwise releases the song.
  bool CanClose();
  void EvTimer(uint16_t id);

  void MenuOpen();
  void EvDropFiles(const QList<QUrl>& urls);
  // Loads path (bytes as the file system takes them) for the selected output.
  void FileOpen(const QByteArray& path);
  // Opens the files named on the command line as a drop of them would.
  void ApriArgomenti(const QList<QByteArray>& paths);
  // Files handed over by a later start of the program: the first is opened
  // as a drop of it would be, and only when the dialog would take a drop
  // (not during a performance, nor under a modal window), without a box.
  void ApriDaFuori(const QList<QByteArray>& paths);
  void Cambio();
  void CaricaSchermo();
  void CancellaSchermo();

  void PremutoBottonePlayStop();
  void PremutoBottonePlay();
  void PremutoBottoneStop();
  // The dialog's stop routine: back to the idle controls.
  void Smetti();
  // Pauses the performance: it ends as a stop does and its position is
  // kept; the controls go back to idle but for the elapsed time, which holds
  // the position. Play resumes from there. Nothing unless playing.
  void Pausa();
  bool inPausa() const { return Caricato && riproduzione_.inPausa(); }
  // Forgets the paused position: the elapsed time reads 0:00 again.
  void DimenticaPausa();
  // Song milliseconds: where the performance is, where it is paused, else 0.
  uint32_t posizioneMs() const;
  // Goes to song time ms: a performance jumps there, a pause resumes there.
  void VaiA(uint32_t ms);
  void PremutoFw(int16_t secondi);
  void PremutoBw(int16_t secondi);
  void PremutoCheck(int canale);
  void PremutoSolo(int canale);
  void PremutoBottoneAllOn();
  void PremutoBottoneAllOff();
  void PremutoTestWav();
  void PremutoShowTick();
  void MenuExit();

  // The desktop session is ending (or SIGTERM/SIGHUP): stops a performance
  // as Stop does and closes once it has ended.
  void FineSessione();

  // True from Play's start until the performance has returned and the stop
  // routine has run.
  bool inEsecuzione() const { return esecuzione_; }
  // A stop was asked for and the controls are idle, but the performance has
  // not returned yet: commands are ignored, without message boxes.
  bool fermataInCorso() const { return esecuzione_ && fermata_; }
  bool suonando() const { return Caricato && Canzone() && Canzone()->Suonando; }
  // The dialog units of the layout: the font's, widened where its texts
  // would not fit.
  UnitaDialogo unita() const { return unita_; }
  // Width in pixels that w gives its text.
  static int spazioTesto(const QWidget* w);

  // Fields read by the display bridge and by tests.
  // The current song, loaded and performed by the playback.
  MidiSongWave* Canzone() const { return riproduzione_.canzone(); }
  int8_t Devicio = 0;
  std::unique_ptr<InterfacciaQt> Interf;
  uint8_t Caricato = 0;
  struct DatiFileOpen {
    QStringList filtri;
    QString nome;  // the name chosen the time before
  };
  std::optional<DatiFileOpen> DatiFile;

  QLabel* Etichetta[8] = {};  // 1..7; item 405 is an EtichettaElisa
  QComboBox* ListaDevice = nullptr;
  QPushButton *BottonePlay = nullptr, *BottoneOpen = nullptr, *BottoneQuit = nullptr;
  QPushButton *BottoneAllOn = nullptr, *BottoneAllOff = nullptr;
  QCheckBox* Check[17] = {};
  QPushButton* BottoneSolo[17] = {};
  QLabel *EtichettaTempo = nullptr, *EtichettaTesto1 = nullptr, *EtichettaTesto2 = nullptr;
  QPushButton *BottoneTestWav = nullptr, *BottoneShowTick = nullptr;
  QLabel* EtichettaTick = nullptr;
  QPushButton *BottoneFw1 = nullptr, *BottoneFw2 = nullptr, *BottoneFw3 = nullptr;
  QPushButton *BottoneBw1 = nullptr, *BottoneBw2 = nullptr, *BottoneBw3 = nullptr;
  QLabel* EtichettaPan[17] = {};
  QLabel* EtichettaVol[17] = {};

  // Writes the information line (item 405) and shows it at once.
  void ScriviInfo(const QString& testo);

  // What a remote control reads: the loaded song's path (empty without a
  // song), its duration in seconds, and whether a modal window keeps the
  // controls from the user.
  QString percorsoCanzone() const;
  double durataCanzone() const;
  bool comandiBloccati() const;
  // The tempo (percent of the song's, 25 to 400) and the repetition that a
  // remote control chose: applied to the song loaded now and to every song
  // loaded later; a change shows as statoCambiato().
  void impostaTempo(int percento);
  int percentoTempo() const { return riproduzione_.tempo(); }
  void impostaRipeti(bool ripeti);
  bool ripeti() const { return riproduzione_.ripeti(); }

 public slots:
  // Shows the lyrics window (Ctrl+L), created the first time.
  void MostraParole();

 signals:
  // A performance started, or the controls went back to idle.
  void statoCambiato();
  // A song was loaded or unloaded.
  void canzoneCambiata();
  // The bridge showed a song text (not the blank lines of a jump), or the
  // elapsed time at once (after a jump).
  void testoMostrato();
  void secondiMostrati();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void reject() override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  // Also asked when the focused control is disabled: the focus then goes to
  // Play/Stop (or, with Play disabled, to the output list), not to the next
  // control in the tab order, where a later Space would act unseen.
  bool focusNextPrevChild(bool next) override;

 private:
  void creaControlli();
  void disponi();
  bool testiEntrano() const;
  void SetupWindow();
  // Asks the file-open dialog for a file; true with DatiFile->nome set.
  bool chiediFile();
  void scarica();
  void abilitaRicerca(bool si);
  // The stop routine's controls, back to idle; the elapsed time holds a
  // paused position.
  void controlliFermi();
  // Closes the window through CanClose, as Quit does.
  void chiudi();
  // Before the first performance of the run on a machine without an audio
  // output, shows the notice that the machine gives. False when the song was
  // released while the box was up (the window closed).
  bool avvisaSenzaAudio();

  Platform machine_;
  Riproduzione riproduzione_;
  std::vector<std::pair<QWidget*, const struct Elemento*>> posti_;
  std::vector<std::pair<QWidget*, QString>> testiFissi_;
  UnitaDialogo unita_{};
  QTimer* timer1_ = nullptr;
  FinestraParole* parole_ = nullptr;
  bool esecuzione_ = false;
  bool fermata_ = false;
  bool chiudiDopo_ = false;
  bool senzaAudioDetto_ = false;
};
