/*
 * Builds the player's dialog from the layout table and turns clicks, keys, drops and close
 * requests into actions on the song. The constructor first creates and sizes the controls, then
 * sets their starting state and creates the display bridge, which needs the check boxes in place.
 * During playback the bridge calls back into the dialog for the information line, the elapsed time
 * and the text signals. Requests to close end in the close event, where CanClose refuses as long
 * as something is running.
 */
#include "ui/main_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QApplication>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/errore.h"
#include "ui/azioni_coda.h"
#include "ui/etichetta_elisa.h"
#include "ui/finestra_coda.h"
#include "ui/finestra_parole.h"
#include "ui/interfaccia_qt.h"
#include "ui/layout.h"
#include "ui/testo_file.h"

namespace {
constexpr int kMassimoDevice = 127;  // the list's numbering is a signed 8-bit value
}

// Members are initialised in the order of their declaration, so machine_ must be declared before
// riproduzione_, which is built from it.
TMainDialog::TMainDialog(const Platform& machine, QWidget* parent, const QFont* font)
    : QDialog(parent), machine_(machine), riproduzione_(machine_, machine_.tone) {
  setObjectName(QStringLiteral("item800"));
  setAccessibleName(tr("Player"));
  // Set before the controls are created, because their sizes are computed from the dialog's font.
  if (font) setFont(*font);
  // Each letter is matched in both cases, so that SONG.MID is found where file names are
  // case-sensitive.
  DatiFile = DatiFileOpen{{tr("Midi Files (*.[mM][iI][dD] *.[mM][iI][dD][iI] *.[kK][aA][rR] *.[rR][mM][iI])"), tr("All Files (*)")}, {}, {}};
  timer1_ = new QTimer(this);
  timer1_->setInterval(1000);
  // EvTimer ignores its argument: the 1 here and the 0 passed by the bridge's callback do the
  // same.
  connect(timer1_, &QTimer::timeout, this, [this] { EvTimer(1); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this), &QShortcut::activated, this,
          &TMainDialog::MostraParole);
  azioniCoda_ = new AzioniCoda(*this);
  addActions(azioniCoda_->azioni());
  creaControlli();
  SetupWindow();
}

TMainDialog::~TMainDialog() = default;

namespace {
// The longest instrument caption the check boxes can show.
QString didascaliaPiuLunga(const QFontMetrics& fm) {
  QString piuLunga;
  // Runs past the 128 named programs, because a program change carries a whole byte and any of its
  // values can become a caption.
  for (int p = 0; p < 256; ++p) {
    const QString d = etichettaStrumento(p);
    if (fm.horizontalAdvance(d) > fm.horizontalAdvance(piuLunga)) piuLunga = d;
  }
  return piuLunga;
}
}  // namespace

// Gives the width left for text in a control as it is now laid out. The style is asked because
// frames and check marks differ from one style to another; a kind of widget not handled here
// counts with its full width.
int TMainDialog::spazioTesto(const QWidget* w) {
  if (auto* b = qobject_cast<const QPushButton*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.rect = b->rect();
    // Room for the frame on both sides, as the label is drawn inside it.
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width() -
           2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
  }
  if (auto* c = qobject_cast<const QCheckBox*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(c);
    opt.rect = c->rect();
    // Leaves out the box itself and its spacing, which the caption cannot use.
    return c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c).width();
  }
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->contentsRect().width();
  return w->width();
}

// Compares widths only, against the current geometry, so disponi must have run with the units
// being tried.
bool TMainDialog::testiEntrano() const {
  const QFontMetrics fm(font());
  const QString strumento = didascaliaPiuLunga(fm);
  for (const auto& [w, testo] : testiFissi_) {
    // Check boxes are stored with an empty text, as their captions come with the song; the longest
    // possible one stands for them.
    const QString t = qobject_cast<const QCheckBox*>(w) ? strumento : testo;
    if (fm.horizontalAdvance(t) > spazioTesto(w)) return false;
  }
  return true;
}

// Places everything afresh from the table, so it can be repeated whenever the units change.
void TMainDialog::disponi() {
  setFixedSize(unita_.x(kLarghezzaDialogo), unita_.y(kAltezzaDialogo));
  for (const auto& [w, e] : posti_) {
    QRect r = unita_.rettangolo(e->x, e->y, e->larghezza, e->altezza);
    // A drop-down list's template height includes its open list; closed, it is
    // as tall as the control needs, within the room the items below leave it.
    if (e->tipo == TipoElemento::Lista)
      r.setHeight(std::min(unita_.y(altezzaChiusa(*e)), w->sizeHint().height()));
    w->setGeometry(r);
  }
}

// Creates one widget for each table item, finds units wide enough for the texts, then binds the
// numbered items to the members and connects their signals. Headings with id 0 are left out of the
// map, so they can't be looked up later.
void TMainDialog::creaControlli() {
  std::map<int, QWidget*> per;
  QLabel* titoloLista = nullptr;  // the output list's heading
  for (const Elemento& e : elementiDialogo()) {
    const QString testo = *e.testo ? QCoreApplication::translate("Layout", e.testo) : QString();
    QWidget* w = nullptr;
    switch (e.tipo) {
      case TipoElemento::EtichettaGrigia:
      case TipoElemento::Etichetta:
      case TipoElemento::EtichettaCentrata: {
        // ScriviInfo casts this label to EtichettaElisa without a check, so item 405 must be
        // created as one.
        QLabel* l = e.id == 405 ? new EtichettaElisa(this) : new QLabel(this);
        // Song texts and file names may contain characters that look like markup; they must be
        // shown as they are.
        l->setTextFormat(Qt::PlainText);
        l->setText(testo);
        l->setAlignment((e.tipo == TipoElemento::EtichettaCentrata ? Qt::AlignHCenter : Qt::AlignLeft) |
                        Qt::AlignTop);
        // The heading has no id, so it is known by its source text, which stays the same in every
        // language.
        if (e.id == 0 && std::strcmp(e.testo, "Output Decice:") == 0) titoloLista = l;
        w = l;
        break;
      }
      case TipoElemento::Pulsante: {
        auto* b = new QPushButton(testo, this);
        // In a QDialog push buttons are auto-default, and Enter could press one that has no focus;
        // keyPressEvent decides instead.
        b->setAutoDefault(false);
        w = b;
        break;
      }
      case TipoElemento::Casella:
        w = new QCheckBox(this);
        break;
      case TipoElemento::Lista: {
        auto* c = new QComboBox(this);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        w = c;
        break;
      }
      case TipoElemento::Soundz:
        w = new QWidget(this);
        w->hide();
        break;
    }
    if (e.id) w->setObjectName(QStringLiteral("item%1").arg(e.id));
    // The address stays valid because the table is static and never changes.
    posti_.push_back({w, &e});
    // The texts that must fit: the template's own and the check boxes'
    // instrument captions. Item 405 elides its paths.
    if ((!testo.isEmpty() && e.id != 405) || e.tipo == TipoElemento::Casella) testiFissi_.push_back({w, testo});
    if (e.id) per[e.id] = w;
  }
  // The units as Windows computes them, widened a pixel at a time where this
  // font's texts would not fit their controls.
  unita_ = unitaDelFont(font());
  disponi();
  // Each step needs a new layout, since testiEntrano measures the widgets themselves. After 16
  // extra pixels the layout is kept even if a text is still too wide.
  for (int passo = 0; passo < 16 && !testiEntrano(); ++passo) {
    ++unita_.baseX;
    disponi();
  }
  // An id that is not in the table throws here instead of giving a null pointer; the casts rely on
  // the table's type for that id.
  auto etichetta = [&](int id) { return static_cast<QLabel*>(per.at(id)); };
  auto pulsante = [&](int id) { return static_cast<QPushButton*>(per.at(id)); };
  // Index i is item 400 + i: 5 is the file line, 6 the elapsed time and 7 the drag and drop
  // notice.
  for (int i = 1; i <= 7; ++i) Etichetta[i] = etichetta(400 + i);
  ListaDevice = static_cast<QComboBox*>(per.at(600));
  // The heading labels the list for assistive technologies.
  if (titoloLista) titoloLista->setBuddy(ListaDevice);
  BottonePlay = pulsante(302);
  BottoneOpen = pulsante(301);
  BottoneQuit = pulsante(300);
  BottoneAllOn = pulsante(304);
  BottoneAllOff = pulsante(305);
  EtichettaTempo = etichetta(400);
  EtichettaTesto1 = etichetta(409);
  EtichettaTesto2 = etichetta(410);
  BottoneTestWav = pulsante(234);
  BottoneShowTick = pulsante(235);
  EtichettaTick = etichetta(411);
  // Numbered by length of jump, 10, 30 and 60 seconds, which is not the order of the ids.
  BottoneFw1 = pulsante(237);
  BottoneFw2 = pulsante(238);
  BottoneFw3 = pulsante(236);
  BottoneBw1 = pulsante(239);
  BottoneBw2 = pulsante(240);
  BottoneBw3 = pulsante(241);
  for (int c = 1; c <= 16; ++c) {
    Check[c] = static_cast<QCheckBox*>(per.at(200 + c));
    BottoneSolo[c] = pulsante(216 + c);
    EtichettaPan[c] = etichetta(900 + c);
    EtichettaVol[c] = etichetta(700 + c);
    BottoneSolo[c]->setAccessibleName(tr("Solo %1").arg(c));
    // Gives each box its "Channel n" name before any instrument is known.
    scriviCasella(Check[c], c, QString());
    // A description rather than a name, so that a screen reader still reads the number in the
    // label as its name.
    EtichettaPan[c]->setAccessibleDescription(tr("Pan, channel %1").arg(c));
    EtichettaVol[c]->setAccessibleDescription(tr("Volume, channel %1").arg(c));
    // clicked is not emitted by setChecked, so changing a box from code does not come back through
    // PremutoCheck.
    connect(Check[c], &QCheckBox::clicked, this, [this, c] { PremutoCheck(c); });
    connect(BottoneSolo[c], &QPushButton::clicked, this, [this, c] { PremutoSolo(c); });
  }
  connect(BottonePlay, &QPushButton::clicked, this, &TMainDialog::PremutoBottonePlayStop);
  connect(BottoneOpen, &QPushButton::clicked, this, &TMainDialog::MenuOpen);
  connect(BottoneQuit, &QPushButton::clicked, this, &TMainDialog::MenuExit);
  connect(BottoneAllOn, &QPushButton::clicked, this, &TMainDialog::PremutoBottoneAllOn);
  connect(BottoneAllOff, &QPushButton::clicked, this, &TMainDialog::PremutoBottoneAllOff);
  connect(BottoneTestWav, &QPushButton::clicked, this, &TMainDialog::PremutoTestWav);
  connect(BottoneShowTick, &QPushButton::clicked, this, &TMainDialog::PremutoShowTick);
  connect(BottoneFw1, &QPushButton::clicked, this, [this] { PremutoFw(10); });
  connect(BottoneFw2, &QPushButton::clicked, this, [this] { PremutoFw(30); });
  connect(BottoneFw3, &QPushButton::clicked, this, [this] { PremutoFw(60); });
  connect(BottoneBw1, &QPushButton::clicked, this, [this] { PremutoBw(10); });
  connect(BottoneBw2, &QPushButton::clicked, this, [this] { PremutoBw(30); });
  connect(BottoneBw3, &QPushButton::clicked, this, [this] { PremutoBw(60); });
  // activated comes only from the user's choice, so filling the list or setting its index from
  // code does not call Cambio.
  connect(ListaDevice, &QComboBox::activated, this, [this] { Cambio(); });
}

void TMainDialog::SetupWindow() {
  abilitaRicerca(false);
  BottoneShowTick->setEnabled(false);
  BottoneTestWav->setEnabled(false);
  ListaDevice->setFocus();
  ListaDevice->addItem(QStringLiteral("PC Speaker"));
  // Entry 0 is the speaker and device d is entry d + 1. With 200 devices 127 are listed, so the
  // last index is 127, the largest that a signed 8-bit value holds.
  const unsigned n = machine_.midi ? std::min<unsigned>(machine_.midi->count(), kMassimoDevice) : 0;
  for (unsigned d = 0; d < n; ++d)
    ListaDevice->addItem(decodificaTesto(QByteArray::fromStdString(machine_.midi->name(d))));
  ListaDevice->setCurrentIndex(Devicio);
  Etichetta[7]->setText(tr("Drag and Drop disponibile"));
  BottonePlay->setEnabled(false);
  BottoneOpen->setEnabled(true);
  BottoneQuit->setEnabled(true);
  setAcceptDrops(true);
  VistaDialogo vista;
  vista.dialogo = this;
  vista.unita = unita();
  for (int c = 1; c <= 16; ++c) {
    vista.canale[c] = Check[c];
    vista.pan[c] = EtichettaPan[c];
    vista.volume[c] = EtichettaVol[c];
  }
  vista.tempo = EtichettaTempo;
  vista.testo1 = EtichettaTesto1;
  vista.testo2 = EtichettaTesto2;
  vista.scriviInfo = [this](const QString& testo) { ScriviInfo(testo); };
  vista.aggiornaSecondi = [this] {
    // The label is updated first, so those who receive the signal find the new time already shown.
    EvTimer(0);
    emit secondiMostrati();
  };
  vista.testoMostrato = [this](const char* testo) {
    // The bridge passes "" in place of null, so the pointer can be read; empty texts send no
    // signal.
    if (*testo) emit testoMostrato();
  };
  // Must come after creaControlli, since the bridge places its indicators by the check boxes'
  // geometry.
  Interf = std::make_unique<InterfacciaQt>(std::move(vista));
}

void TMainDialog::MostraParole() {
  // Created at the first request and reused afterwards; raising and activating bring forward a
  // window that is already open.
  if (!parole_) parole_ = new FinestraParole(this, this);
  parole_->show();
  parole_->raise();
  parole_->activateWindow();
}

void TMainDialog::MostraCoda() {
  if (!finestraCoda_) finestraCoda_ = new FinestraCoda(this, this);
  finestraCoda_->show();
  finestraCoda_->raise();
  finestraCoda_->activateWindow();
}

void TMainDialog::abilitaRicerca(bool si) {
  for (QPushButton* b : {BottoneFw1, BottoneFw2, BottoneFw3, BottoneBw1, BottoneBw2, BottoneBw3}) b->setEnabled(si);
}

// More than a question: when it agrees to close, it also unloads the song, drops the file dialog's
// data and stops the timer. Clearing Caricato keeps a second call from unloading again.
bool TMainDialog::CanClose() {
  if (esecuzione_ || suonando()) return false;
  if (Caricato) {
    riproduzione_.scarica();
    Caricato = 0;
  }
  DatiFile.reset();
  timer1_->stop();
  return true;
}

void TMainDialog::EvTimer(uint16_t) {
  // Only while playing: a failed start can leave the timer firing under its
  // message boxes, with no start time to read.
  if (!suonando()) return;
  Etichetta[6]->setText(testoSecondi(Canzone()->LeggiSecondi()));
}

void TMainDialog::ScriviInfo(const QString& testo) {
  static_cast<EtichettaElisa*>(Etichetta[5])->imposta(testo);
  Etichetta[5]->repaint();  // loading and Test Wav do not pump
}

// Empty when no song is loaded; otherwise the name's bytes are decoded as the file system encodes
// them.
QString TMainDialog::percorsoCanzone() const {
  return Caricato ? QFile::decodeName(Canzone()->NomeFile) : QString();
}

// Converts the song's last tick with its tempo entries; without a song the answer is 0.
double TMainDialog::durataCanzone() const {
  return Caricato ? Canzone()->TickToTempi(Canzone()->TickMassimo, Canzone()->NumTempi) : 0.0;
}

bool TMainDialog::comandiBloccati() const { return QApplication::activeModalWidget() != nullptr; }

void TMainDialog::chiudi() {
  // Inside a frame, closing only the dialog would leave the frame open, so the top-level window is
  // closed.
  if (window() != this) {
    window()->close();
  } else {
    close();
  }
}

void TMainDialog::MenuExit() {
  if (esecuzione_) return;
  chiudi();
}

// While something runs, CanClose would refuse, so the wish to close is noted and the run is told
// to stop. With nothing running it closes directly.
void TMainDialog::FineSessione() {
  if (esecuzione_) {
    // Set before stopping, so that whatever runs during the stop already sees it.
    chiudiDopo_ = true;
    if (suonando())
      PremutoBottoneStop();
    else if (Canzone())
      Canzone()->Smetti();
    return;
  }
  chiudi();
}

void TMainDialog::keyPressEvent(QKeyEvent* e) {
  // Enter on the keypad carries KeypadModifier and is let through; other combinations go to
  // QDialog.
  if (e->modifiers() == Qt::NoModifier || (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter)) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      // A focused button takes Enter; otherwise the dialog closes as by Quit.
      if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
        // On a disabled button Enter does nothing, and it does not fall through to closing.
        if (b->isEnabled()) b->click();
      } else {
        chiudi();
      }
      return;
    }
    if (e->key() == Qt::Key_Escape) {
      chiudi();
      return;
    }
  }
  QDialog::keyPressEvent(e);
}

// QDialog's own reject would hide the dialog without a close event, and so without asking
// CanClose.
void TMainDialog::reject() { chiudi(); }

// Does not call QDialog's version, which calls reject and would start another close from here.
void TMainDialog::closeEvent(QCloseEvent* e) {
  if (CanClose())
    e->accept();
  else
    e->ignore();
}

void TMainDialog::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainDialog::dropEvent(QDropEvent* e) {
  if (!e->mimeData()->hasUrls()) return;
  // Copied now, because the event and its data are gone when the delayed call runs.
  const QList<QUrl> urls = e->mimeData()->urls();
  e->acceptProposedAction();
  // The drop is finished before anything is loaded or any box is shown.
  QTimer::singleShot(0, this, [this, urls] { EvDropFiles(urls); });
}

// Tells once that there is no audio and returns whether the caller may go on.
bool TMainDialog::avvisaSenzaAudio() {
  if (senzaAudioDetto_ || !machine_.senzaAudio) return true;
  // Set before the message, so a call made while it is showing does not repeat it.
  senzaAudioDetto_ = true;
  ErroreMsg(machine_.senzaAudio);
  // Looked up after the message: the caller goes on only if a song is loaded at that point.
  return Caricato != 0;
}

bool TMainDialog::focusNextPrevChild(bool next) {
  QWidget* f = focusWidget();
  // When the focused control has been disabled, Tab and Shift+Tab both go to Play, or to the
  // device list if Play is disabled too. If neither can take the focus, Qt's usual order applies.
  if (f && !f->isEnabled()) {
    for (QWidget* w : {static_cast<QWidget*>(BottonePlay), static_cast<QWidget*>(ListaDevice)}) {
      if (w && w->isEnabled()) {
        w->setFocus(Qt::OtherFocusReason);
        return true;
      }
    }
  }
  return QDialog::focusNextPrevChild(next);
}
