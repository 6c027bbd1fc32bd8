/*
 * Drives the dialog from outside through a control bar and a menu bar. Both send commands straight
 * to the dialog and keep no playback state: they read it again when its signals arrive, and the
 * bar also on a timer. Refreshing must not look like input, so the sliders are silenced while they
 * are being set. Commands that start a performance or rebuild a menu are put off to the event
 * loop, so that the menu's own event is over first.
 */
#include "ui/comandi_frame.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QTimer>
#include <cmath>

#include "ui/azioni_coda.h"
#include "ui/main_dialog.h"

namespace {
// A performance runs or a pause holds a position: there is somewhere to go.
// The pause counts from the moment the controls go idle, before the
// performance has returned.
bool siPuoCercare(const TMainDialog& d) {
  // With a stop under way and no pause held, both halves are false, though a performance still
  // runs.
  return (d.inEsecuzione() && !d.fermataInCorso()) || d.inPausa();
}
}  // namespace

// A left click on the groove first moves the handle there, then goes to the base class, which
// finds the pointer on the handle and starts a drag instead of a page step. An empty range or a
// vertical slider keeps the ordinary behaviour.
void SliderDiretto::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && orientation() == Qt::Horizontal && maximum() > minimum()) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect maniglia = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const QPoint p = e->position().toPoint();
    if (!maniglia.contains(p)) {
      const QRect solco = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
      // The handle's left edge travels the groove's width less its own, and taking off half its
      // width centres it on the pointer. With a groove from 0 of width 210, a handle of 10 and a
      // range of 0 to 200000, a click at 105 gives 100 out of 200, so 100000.
      setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), p.x() - solco.x() - maniglia.width() / 2,
                                                        solco.width() - maniglia.width(), opt.upsideDown));
    }
  }
  // The handle is under the pointer now: the press starts a drag.
  QSlider::mousePressEvent(e);
}

BarraFrame::BarraFrame(TMainDialog& dialogo, QWidget* parent) : QWidget(parent), dialogo_(dialogo) {
  setObjectName(QStringLiteral("barra"));
  posizione_ = new SliderDiretto(Qt::Horizontal, this);
  posizione_->setObjectName(QStringLiteral("barraPosizione"));
  posizione_->setAccessibleName(tr("Posizione"));
  posizione_->setFocusPolicy(Qt::StrongFocus);
  tempi_ = new QLabel(QStringLiteral("0:00 / 0:00"), this);
  tempi_->setObjectName(QStringLiteral("barraTempi"));
  auto* etichettaVolume = new QLabel(tr("Volume:"), this);
  volume_ = new QSlider(Qt::Horizontal, this);
  volume_->setObjectName(QStringLiteral("barraVolume"));
  volume_->setAccessibleName(tr("Volume"));
  volume_->setRange(0, 100);
  // Arrow keys move the volume by 5, page steps by 10.
  volume_->setSingleStep(kPassoVolume / 2);
  volume_->setPageStep(kPassoVolume);
  etichettaVolume->setBuddy(volume_);
  percentoVolume_ = new QLabel(this);
  percentoVolume_->setObjectName(QStringLiteral("barraPercentoVolume"));
  // Room for the widest text, so the layout does not shift as the number of digits changes.
  percentoVolume_->setMinimumWidth(percentoVolume_->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
  tempo_ = new QLabel(this);
  tempo_->setObjectName(QStringLiteral("barraTempo"));
  auto* griglia = new QGridLayout(this);
  griglia->setContentsMargins(6, 2, 6, 4);
  griglia->setVerticalSpacing(2);
  griglia->addWidget(posizione_, 0, 0, 1, 3);
  griglia->addWidget(tempi_, 0, 3, 1, 2, Qt::AlignRight);
  griglia->addWidget(etichettaVolume, 1, 0);
  griglia->addWidget(volume_, 1, 1);
  griglia->addWidget(percentoVolume_, 1, 2);
  griglia->addWidget(tempo_, 1, 3, 1, 2, Qt::AlignRight);
  griglia->setColumnStretch(1, 1);
  griglia->setColumnStretch(3, 1);

  connect(posizione_, &QSlider::sliderReleased, this, &BarraFrame::cerca);
  // Keys and the wheel move the handle a step: taken at once.
  connect(posizione_, &QSlider::actionTriggered, this, [this](int azione) {
    // Drags, and the jump of a click on the groove, report themselves as SliderMove and are left
    // to sliderReleased, so that one drag causes one seek.
    if (azione != QAbstractSlider::SliderMove && !posizione_->isSliderDown()) cerca();
  });
  // While dragging only the label follows the handle; the song moves on release.
  connect(posizione_, &QSlider::sliderMoved, this, [this](int ms) {
    tempi_->setText(testoMs(uint32_t(ms)) + QStringLiteral(" / ") + testoMs(uint32_t(posizione_->maximum())));
  });
  // The comparison drops values the dialog already has, so only a real change is sent.
  connect(volume_, &QSlider::valueChanged, this, [this](int v) {
    if (v != dialogo_.volume()) dialogo_.impostaVolume(v);
  });
  // One list can hold these signals only because their signatures are the same.
  for (auto segnale : {&TMainDialog::statoCambiato, &TMainDialog::canzoneCambiata, &TMainDialog::secondiMostrati})
    connect(&dialogo_, segnale, this, &BarraFrame::aggiorna);
  timer_ = new QTimer(this);
  // The position advances between signals too, so it is read four times a second.
  timer_->setInterval(250);
  connect(timer_, &QTimer::timeout, this, &BarraFrame::aggiorna);
  timer_->start();
  aggiorna();
}

// Fractions of a second are dropped and minutes never turn into hours: 61999 gives "1:01", 3600000
// gives "60:00".
QString BarraFrame::testoMs(uint32_t ms) {
  const uint32_t s = ms / 1000;
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void BarraFrame::aggiorna() {
  const double durata = dialogo_.durataCanzone();
  // An unknown or zero length becomes an empty range, on which a click makes no jump.
  const int totale = durata > 0 ? int(std::lround(durata * 1000.0)) : 0;
  posizione_->setEnabled(siPuoCercare(dialogo_));
  if (!posizione_->isSliderDown()) {
    // Nobody listening to the slider should take a refresh for a move made by the user.
    const QSignalBlocker zitto(posizione_);
    // The range comes before the value, because setValue() clamps to the range in force; with the
    // old song's shorter range a later position would be cut.
    posizione_->setRange(0, totale);
    posizione_->setSingleStep(1000);
    posizione_->setPageStep(10000);
    // A position past the end is held at the end: 190000 in a song of 180000 shows 180000.
    posizione_->setValue(int(std::min<uint32_t>(dialogo_.posizioneMs(), uint32_t(totale))));
    tempi_->setText(testoMs(uint32_t(posizione_->value())) + QStringLiteral(" / ") + testoMs(uint32_t(totale)));
  }
  {
    // Keeps the refreshed value from going back to the dialog as a new volume.
    const QSignalBlocker zitto(volume_);
    volume_->setValue(dialogo_.volume());
  }
  percentoVolume_->setText(QStringLiteral("%1%").arg(dialogo_.volume()));
  // Upward shifts get an explicit sign: 2 shows as "+2", -3 as "-3", 0 as "0".
  const int semitoni = dialogo_.trasposizione();
  tempo_->setText(tr("Tempo: %1%   Trasposizione: %2")
                      .arg(dialogo_.percentoTempo())
                      .arg(semitoni > 0 ? QStringLiteral("+%1").arg(semitoni) : QString::number(semitoni)));
}

// Reads sliderPosition() and not value(), because during actionTriggered the handle has its new
// place but the value has not followed yet. The test is narrower than siPuoCercare(): a pause
// counts only once its performance has returned. When the request is not taken, aggiorna() puts
// the handle back where the dialog says the song is.
void BarraFrame::cerca() {
  if ((dialogo_.inEsecuzione() && !dialogo_.fermataInCorso()) || (dialogo_.inPausa() && !dialogo_.inEsecuzione()))
    dialogo_.VaiA(uint32_t(posizione_->sliderPosition()));
  aggiorna();
}

// The dialog's buttons and queue actions must exist already, since the constructor fills the queue
// menu and ends with abilita(), which reads the buttons and calls recenti. Both callbacks are kept
// and called later, so whatever they capture must outlive this object.
MenuFrame::MenuFrame(QMenuBar& barra, TMainDialog& dialogo, std::function<QStringList()> recenti,
                     std::function<void(const QString&)> apriRecente)
    : QObject(&barra), dialogo_(dialogo), elencoRecenti_(std::move(recenti)), apriRecente_(std::move(apriRecente)) {
  TMainDialog* d = &dialogo;
  // Play starts a performance that runs until the song ends: from the event
  // loop, once the menu has closed.
  auto suona = [d] {
    // The state is tested when the timer fires and not at the click, since it may change in
    // between. With d as context, the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, d, [d] {
      if (d->Caricato && !d->inEsecuzione()) d->PremutoBottonePlay();
    });
  };
  QMenu* file = barra.addMenu(tr("&File"));
  file->setObjectName(QStringLiteral("menuFile"));
  apri_ = voce(file, QStringLiteral("menuApri"), tr("Apri..."), {QKeySequence(Qt::CTRL | Qt::Key_O)},
               [d] { d->MenuOpen(); });
  recenti_ = file->addMenu(tr("File recenti"));
  recenti_->setObjectName(QStringLiteral("menuRecenti"));
  file->addSeparator();
  esci_ = voce(file, QStringLiteral("menuEsci"), tr("Esci"), {QKeySequence(Qt::CTRL | Qt::Key_Q)},
               [d] { d->MenuExit(); });

  QMenu* riproduzione = barra.addMenu(tr("&Riproduzione"));
  riproduzione->setObjectName(QStringLiteral("menuRiproduzione"));
  play_ = voce(riproduzione, QStringLiteral("menuPlay"), tr("Play"), {QKeySequence(Qt::CTRL | Qt::Key_P)},
               suona);
  // One entry does both: a running performance is paused, a held pause is resumed by playing
  // again, and with neither nothing happens.
  pausa_ = voce(riproduzione, QStringLiteral("menuPausa"), tr("Pausa / Riprendi"),
                {QKeySequence(Qt::CTRL | Qt::Key_Space)}, [d, suona] {
                  if (d->inEsecuzione())
                    d->Pausa();
                  else if (d->inPausa())
                    suona();
                });
  stop_ = voce(riproduzione, QStringLiteral("menuStop"), tr("Stop"), {QKeySequence(Qt::CTRL | Qt::Key_S)},
               [d] {
                 // With only a pause held there is no performance to stop, so the held position is
                 // dropped instead.
                 if (d->inEsecuzione())
                   d->PremutoBottoneStop();
                 else
                   d->DimenticaPausa();
               });
  riproduzione->addSeparator();
  struct Salto {
    const char* nome;
    const char* testo;
    int secondi;  // back when negative
    Qt::Key tasto;
  };
  // QT_TR_NOOP only marks the texts for translation; tr() in the loop below looks them up.
  const Salto salti[] = {
      {"menuIndietro10", QT_TR_NOOP("Indietro 10 sec."), -10, Qt::Key_Left},
      {"menuAvanti10", QT_TR_NOOP("Avanti 10 sec."), 10, Qt::Key_Right},
      {"menuIndietro30", QT_TR_NOOP("Indietro 30 sec."), -30, Qt::Key_PageDown},
      {"menuAvanti30", QT_TR_NOOP("Avanti 30 sec."), 30, Qt::Key_PageUp},
      {"menuIndietro60", QT_TR_NOOP("Indietro 60 sec."), -60, Qt::Key_Down},
      {"menuAvanti60", QT_TR_NOOP("Avanti 60 sec."), 60, Qt::Key_Up},
  };
  for (const Salto& s : salti) {
    // The lambda captures this copy, because the table ends with the constructor. The sign picks
    // the command and the amount is passed positive: -10 calls PremutoBw(10), 10 calls
    // PremutoFw(10).
    const int16_t secondi = int16_t(s.secondi);
    ricerche_.append(voce(riproduzione, QString::fromLatin1(s.nome), tr(s.testo),
                          {QKeySequence(Qt::CTRL | s.tasto)}, [d, secondi] {
                            if (secondi < 0)
                              d->PremutoBw(int16_t(-secondi));
                            else
                              d->PremutoFw(secondi);
                          }));
  }

  QMenu* suono = barra.addMenu(tr("&Suono"));
  suono->setObjectName(QStringLiteral("menuSuono"));
  // Ctrl+= is there for keyboards on which + needs Shift. The sum is passed on as it is, 100
  // becoming 105; no limit is applied here.
  voce(suono, QStringLiteral("menuTempoPiu"), tr("Tempo +5%"),
       {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
       [d] { d->impostaTempo(d->percentoTempo() + kPassoTempo); });
  voce(suono, QStringLiteral("menuTempoMeno"), tr("Tempo -5%"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
       [d] { d->impostaTempo(d->percentoTempo() - kPassoTempo); });
  voce(suono, QStringLiteral("menuTempoNormale"), tr("Tempo normale"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
       [d] { d->impostaTempo(100); });
  suono->addSeparator();
  voce(suono, QStringLiteral("menuTrasponiSu"), tr("Trasponi su"),
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)}, [d] { d->impostaTrasposizione(d->trasposizione() + 1); });
  voce(suono, QStringLiteral("menuTrasponiGiu"), tr("Trasponi giù"),
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)}, [d] { d->impostaTrasposizione(d->trasposizione() - 1); });
  voce(suono, QStringLiteral("menuTonalitaOriginale"), tr("Tonalità originale"),
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Home)}, [d] { d->impostaTrasposizione(0); });
  suono->addSeparator();
  voce(suono, QStringLiteral("menuVolumePiu"), tr("Volume +"),
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up)}, [d] { d->impostaVolume(d->volume() + kPassoVolume); });
  voce(suono, QStringLiteral("menuVolumeMeno"), tr("Volume -"),
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down)}, [d] { d->impostaVolume(d->volume() - kPassoVolume); });

  QMenu* coda = barra.addMenu(tr("&Coda"));
  coda->setObjectName(QStringLiteral("menuCoda"));
  // These are the dialog's own shared actions, only listed here; AzioniCoda keeps them enabled and
  // checked, so abilita() leaves them alone.
  dialogo.azioniCoda()->riempi(coda);

  connect(&dialogo, &TMainDialog::statoCambiato, this, &MenuFrame::abilita);
  connect(&dialogo, &TMainDialog::canzoneCambiata, this, &MenuFrame::abilita);
  abilita();
}

// Makes one entry, owned by menu. The connection holds its own copy of fa, which may therefore be
// a temporary, and the wrapper drops the checked flag that triggered passes.
QAction* MenuFrame::voce(QMenu* menu, const QString& nome, const QString& testo, const QList<QKeySequence>& tasti,
                         std::function<void()> fa) {
  QAction* a = menu->addAction(testo);
  a->setObjectName(nome);
  a->setShortcuts(tasti);
  a->setShortcutVisibleInContextMenu(true);
  connect(a, &QAction::triggered, this, [fa = std::move(fa)] { fa(); });
  return a;
}

// Takes most states from the dialog's buttons, so an entry and its button agree. Pause and Stop
// use siPuoCercare() instead, and all six jumps follow the single button BottoneFw1.
void MenuFrame::abilita() {
  const TMainDialog& d = dialogo_;
  apri_->setEnabled(d.BottoneOpen->isEnabled());
  esci_->setEnabled(d.BottoneQuit->isEnabled());
  // Play as the button reads: "Play", not "Stop".
  play_->setEnabled(d.BottonePlay->isEnabled() && d.BottonePlay->text() == QLatin1String("Play"));
  pausa_->setEnabled(siPuoCercare(d));
  stop_->setEnabled(siPuoCercare(d));
  for (QAction* a : ricerche_) a->setEnabled(d.BottoneFw1->isEnabled());
  // The refill goes first: the next line tests whether the menu is empty, and newly added entries
  // start out enabled and must be set like the rest.
  riempiRecenti();
  recenti_->menuAction()->setEnabled(!recenti_->isEmpty() && d.BottoneOpen->isEnabled());
  for (QAction* a : recenti_->actions()) a->setEnabled(d.BottoneOpen->isEnabled());
}

// Compares the paths stored in the entries with the current list and rebuilds only on a difference
// in content or order, as abilita() runs at every change of state. An empty list on an empty menu
// also counts as equal.
void MenuFrame::riempiRecenti() {
  const QStringList elenco = elencoRecenti_();
  QStringList mostrati;
  for (QAction* a : recenti_->actions()) mostrati.append(a->data().toString());
  if (mostrati == elenco) return;
  // Deletes the old entries, which the menu owns, so no pointer to them may be kept elsewhere.
  recenti_->clear();
  for (qsizetype i = 0; i < elenco.size(); ++i) {
    // The delayed call carries its own copy of the path, since its entry may have been deleted by
    // the time it runs.
    const QString percorso = elenco[i];
    QAction* a = recenti_->addAction(QStringLiteral("%1 %2").arg(i + 1).arg(QFileInfo(percorso).fileName()));
    a->setData(percorso);
    a->setToolTip(percorso);
    a->setObjectName(QStringLiteral("menuRecente%1").arg(i + 1));
    // Alt+1 to Alt+9, then Alt+0 for the tenth.
    a->setShortcut(QKeySequence(Qt::ALT | (Qt::Key_0 + int((i + 1) % 10))));
    a->setShortcutVisibleInContextMenu(true);
    // Loading rebuilds this menu: from the event loop, once the entry is done.
    connect(a, &QAction::triggered, this,
            [this, percorso] { QTimer::singleShot(0, this, [this, percorso] { apriRecente_(percorso); }); });
  }
}
