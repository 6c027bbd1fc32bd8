#pragma once
// The main dialog in its frame on the simulated machine, for the window's
// tests: performances run on the simulated clock while Qt's events are
// handled once per simulated millisecond, so clicks scheduled with
// sim.time.at() run nested inside a performance as real ones do.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_presenter.h"
#include "support/sim_platform.h"
#include "ui/fonivar_app.h"
#include "ui/main_dialog.h"
#include "ui/qt_pump.h"

// The simulated pump with the window's events.
class SimQtPump : public Pump {
 public:
  explicit SimQtPump(SimTime& time) : time_(time) {}
  void pumpOne() override {
    time_.pumpOne();
    if (time_.nowMs() != ultimo_) {
      ultimo_ = time_.nowMs();
      QtPump::elaboraEventi();
    }
  }

 private:
  SimTime& time_;
  uint32_t ultimo_ = ~0u;
};

struct UiDialog {
  SimPlatform sim;
  SimQtPump pump{sim.time};
  RecordingPresenter boxes;
  TMainDialog* dialog;
  std::unique_ptr<TFrameWindow> frame;

  // samples, when given, takes the simulated sample player's place;
  // senzaAudio is the machine's notice that it has no audio output;
  // preparativi, when given, runs around each performance; impostazioni,
  // when given, is what the frame remembers.
  explicit UiDialog(std::vector<std::string> devices = {"Registratore MIDI"}, const QFont* font = nullptr,
                    SamplePlayer* samples = nullptr, const char* senzaAudio = nullptr,
                    Preparativi* preparativi = nullptr, QSettings* impostazioni = nullptr)
      : sim(std::move(devices)) {
    Platform p{&sim.time, &pump, &sim.midi, &sim.tone, samples ? samples : &sim.samples};
    p.senzaAudio = senzaAudio;
    p.preparativi = preparativi;
    dialog = new TMainDialog(p, nullptr, font);
    frame = std::make_unique<TFrameWindow>(dialog, impostazioni);
    frame->show();
    QApplication::processEvents();
  }
  ~UiDialog() {
    frame.reset();
    QApplication::processEvents();
  }

  template <class W = QWidget>
  W* item(int id) const {
    W* w = dialog->findChild<W*>(QStringLiteral("item%1").arg(id));
    if (!w) ADD_FAILURE() << "no item" << id;
    return w;
  }
  QString text(int id) const {
    QWidget* w = item(id);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return QString();
  }
  bool enabled(int id) const { return item(id)->isEnabled(); }

  // A user's click: on the check box's indicator, elsewhere at the centre.
  void click(int id) const {
    QWidget* w = item(id);
    QPoint at = w->rect().center();
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
      QStyleOptionButton opt;
      opt.initFrom(c);
      at = c->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, c).center();
    }
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
  }
  // Chooses entry index of the output list with the keyboard, as a user does.
  void chooseOutput(int index) const {
    auto* list = item<QComboBox>(600);
    list->setFocus();
    // One key press per step; the dialog may put the selection back.
    const int steps = index - list->currentIndex();
    for (int i = 0; i < steps; ++i) QTest::keyClick(list, Qt::Key_Down);
    for (int i = 0; i < -steps; ++i) QTest::keyClick(list, Qt::Key_Up);
  }
  bool checked(int c) const { return item<QCheckBox>(200 + c)->isChecked(); }

  // The controls of the dialog's state table, as one comparable line.
  std::string state() const {
    std::string s = text(302).toStdString();
    auto flag = [&](const char* name, int id) { s += std::string(" ") + name + (enabled(id) ? "+" : "-"); };
    flag("play", 302);
    flag("open", 301);
    flag("quit", 300);
    flag("list", 600);
    flag("wav", 234);
    flag("tick", 235);
    bool seeks = true, anySeek = false;
    for (int id : {236, 237, 238, 239, 240, 241}) {
      seeks = seeks && enabled(id);
      anySeek = anySeek || enabled(id);
    }
    s += seeks ? " seek+" : (anySeek ? " seek?" : " seek-");
    s += std::string(" drops") + (dialog->acceptDrops() ? "+" : "-");
    s += " [" + text(407).toStdString() + "]";
    return s;
  }
};

// The states of the dialog's state table (Test Wav as the song's samples
// decide).
inline std::string statoNessunaCanzone() {
  return "Play play- open+ quit+ list+ wav- tick- seek- drops+ [Drag and Drop disponibile]";
}
inline std::string statoCaricata(bool wav) {
  return std::string("Play play+ open+ quit+ list+ wav") + (wav ? "+" : "-") +
         " tick- seek- drops+ [Drag and Drop disponibile]";
}
inline std::string statoSuonando() {
  return "Stop play+ open- quit- list- wav- tick+ seek+ drops- [Drag and Drop disabilitato]";
}
