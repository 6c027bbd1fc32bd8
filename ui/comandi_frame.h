#pragma once
// The frame's own controls around the dialog: the menu bar above it, with a
// shortcut on every entry, and the bar below it (the position bar, the
// volume, the tempo and the transposition). Each entry runs a command of the
// dialog, and is enabled as the dialog's matching button is.
#include <QCoreApplication>
#include <QSlider>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;
class TMainDialog;

// Steps of the menu entries.
inline constexpr int kPassoTempo = 5;    // percent
inline constexpr int kPassoVolume = 10;  // percent

// A slider whose click puts the handle under the pointer at once, to be
// dragged on from there; the value is taken on release.
class SliderDiretto : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

// The bar below the dialog.
class BarraFrame : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(BarraFrame)

 public:
  explicit BarraFrame(TMainDialog& dialogo, QWidget* parent = nullptr);

  // Reads the dialog again: where the song is and how long, the volume, the
  // tempo and the transposition. The handle is left alone while dragged.
  void aggiorna();
  // Song milliseconds to m:ss, as the elapsed time is written.
  static QString testoMs(uint32_t ms);

  SliderDiretto* posizione() const { return posizione_; }
  QSlider* volume() const { return volume_; }
  QLabel* tempi() const { return tempi_; }
  QLabel* tempoTrasposizione() const { return tempo_; }

 private:
  // The handle's place taken as the song time to go to.
  void cerca();

  TMainDialog& dialogo_;
  SliderDiretto* posizione_;
  QSlider* volume_;
  QLabel* tempi_;   // "elapsed / total"
  QLabel* tempo_;   // the tempo and the transposition
  QLabel* percentoVolume_;
  QTimer* timer_;
};

// The menu bar's entries, on the dialog. apriRecente opens a recent file by
// its path; recenti lists them, the latest first.
class MenuFrame : public QObject {
  Q_DECLARE_TR_FUNCTIONS(MenuFrame)

 public:
  MenuFrame(QMenuBar& barra, TMainDialog& dialogo, std::function<QStringList()> recenti,
            std::function<void(const QString&)> apriRecente);

  // Enables the entries as the dialog enables its buttons.
  void abilita();
  QMenu* menuRecenti() const { return recenti_; }

 private:
  QAction* voce(QMenu* menu, const QString& nome, const QString& testo, const QList<QKeySequence>& tasti,
                std::function<void()> fa);
  void riempiRecenti();

  TMainDialog& dialogo_;
  std::function<QStringList()> elencoRecenti_;
  std::function<void(const QString&)> apriRecente_;
  QMenu* recenti_ = nullptr;
  QAction *apri_ = nullptr, *esci_ = nullptr, *play_ = nullptr, *pausa_ = nullptr, *stop_ = nullptr;
  QList<QAction*> ricerche_;
};
