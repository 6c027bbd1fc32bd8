#include "ui/finestra_parole.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "ui/main_dialog.h"

namespace {
constexpr int kPassiMassimi = 12;  // of the text size up; half as many down
constexpr double kFattorePasso = 1.15;
}  // namespace

FinestraParole::FinestraParole(TMainDialog* dialogo, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogo_(dialogo) {
  setObjectName(QStringLiteral("parole"));
  setWindowTitle(tr("Parole"));
  titolo_ = new QLabel(this);
  titolo_->setObjectName(QStringLiteral("titolo"));
  titolo_->setAlignment(Qt::AlignHCenter);
  titolo_->setWordWrap(true);
  informazioni_ = new QLabel(this);
  informazioni_->setObjectName(QStringLiteral("informazioni"));
  informazioni_->setAlignment(Qt::AlignHCenter);
  informazioni_->setWordWrap(true);
  vista_ = new QTextEdit(this);
  vista_->setObjectName(QStringLiteral("testo"));
  vista_->setReadOnly(true);
  vista_->setFocusPolicy(Qt::NoFocus);
  auto* colonna = new QVBoxLayout(this);
  colonna->addWidget(titolo_);
  colonna->addWidget(informazioni_);
  colonna->addWidget(vista_, 1);
  connect(dialogo_, &TMainDialog::canzoneCambiata, this, &FinestraParole::caricaCanzone);
  connect(dialogo_, &TMainDialog::statoCambiato, this, &FinestraParole::statoCambiato);
  connect(dialogo_, &TMainDialog::testoMostrato, this, &FinestraParole::testoMostrato);
  connect(dialogo_, &TMainDialog::secondiMostrati, this, &FinestraParole::posizioneCambiata);
  cambiaDimensione(0);
  // Room for a line of about 40 characters and a dozen lines.
  const QFontMetrics fm(vista_->font());
  resize(fm.averageCharWidth() * 44, fm.lineSpacing() * 12 + titolo_->sizeHint().height() * 3);
  caricaCanzone();
  // Opened during a performance: the syllable of the time reached.
  canta_ = canta();
  if (canta_) posizioneCambiata();
}

void FinestraParole::caricaCanzone() {
  parole_ = dialogo_->Caricato && dialogo_->Canzone() ? dialogo_->Canzone()->LeggiParole() : Parole();
  titolo_->setText(QString::fromStdString(parole_.titolo));
  titolo_->setVisible(!parole_.titolo.empty());
  QStringList info;
  for (const std::string& s : parole_.informazioni) info << QString::fromStdString(s);
  informazioni_->setText(info.join(u'\n'));
  informazioni_->setVisible(!info.isEmpty());

  inizio_.assign(parole_.sillabe.size(), 0);
  fine_.assign(parole_.sillabe.size(), 0);
  vista_->clear();
  QTextCursor c(vista_->document());
  QTextBlockFormat centrato;
  centrato.setAlignment(Qt::AlignHCenter);
  c.setBlockFormat(centrato);
  if (parole_.vuote()) {
    c.insertText(dialogo_->Caricato ? tr("Nessun testo") : QString());
  }
  for (const RigaParole& r : parole_.righe) {
    if (&r != &parole_.righe.front()) {
      if (r.paragrafo) c.insertBlock(centrato);
      c.insertBlock(centrato);
    }
    for (size_t i = r.prima; i < r.prima + r.quante; ++i) {
      inizio_[i] = c.position();
      const QString testo = QString::fromStdString(parole_.sillabe[i].testo);
      c.insertText(testo);
      // The highlight leaves out the blanks after the syllable.
      int spazi = 0;
      while (spazi < testo.size() && testo[testo.size() - 1 - spazi].isSpace()) ++spazi;
      fine_[i] = c.position() - spazi;
    }
  }
  // The view's own cursor, pushed to the end by the insertions, would keep
  // the end in view.
  vista_->moveCursor(QTextCursor::Start);
  corrente_ = -1;
  evidenzia(-1);
  vista_->verticalScrollBar()->setValue(0);
}

bool FinestraParole::canta() const {
  return dialogo_->inEsecuzione() && !dialogo_->fermataInCorso() && dialogo_->Canzone();
}

void FinestraParole::testoMostrato() {
  if (!canta()) return;
  evidenzia(parole_.SillabaAlTick(dialogo_->Canzone()->LeggiTick()));
}

void FinestraParole::posizioneCambiata() {
  if (!canta()) return;
  // Whole seconds of song time: a syllable shown within the second reached
  // stays.
  const float secondi = dialogo_->Canzone()->LeggiSecondi();
  const int sillaba = parole_.SillabaAlSecondo(secondi);
  if (corrente_ > sillaba && parole_.sillabe[size_t(corrente_)].secondi < secondi + 1) return;
  evidenzia(sillaba);
}

void FinestraParole::statoCambiato() {
  // Only a performance's start and end: a tempo or repetition chosen during
  // one changes nothing sung.
  if (canta() == canta_) return;
  canta_ = canta();
  evidenzia(-1);
}

QString FinestraParole::testoEvidenziato() const {
  if (corrente_ < 0) return QString();
  QTextCursor c(vista_->document());
  c.setPosition(inizio_[size_t(corrente_)]);
  c.setPosition(fine_[size_t(corrente_)], QTextCursor::KeepAnchor);
  return c.selectedText();
}

void FinestraParole::evidenzia(int sillaba) {
  corrente_ = sillaba;
  QList<QTextEdit::ExtraSelection> selezioni;
  if (sillaba >= 0) {
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(vista_->document());
    s.cursor.setPosition(inizio_[size_t(sillaba)]);
    s.cursor.setPosition(fine_[size_t(sillaba)], QTextCursor::KeepAnchor);
    s.format.setBackground(palette().highlight());
    s.format.setForeground(palette().highlightedText());
    selezioni << s;
    // The line sung sits in view with the next ones below it.
    QTextCursor riga(vista_->document());
    riga.setPosition(inizio_[size_t(sillaba)]);
    const QRect r = vista_->cursorRect(riga);
    QScrollBar* barra = vista_->verticalScrollBar();
    barra->setValue(barra->value() + r.top() - vista_->viewport()->height() / 3);
  }
  vista_->setExtraSelections(selezioni);
}

void FinestraParole::ingrandisci() { cambiaDimensione(passi_ + 1); }
void FinestraParole::rimpicciolisci() { cambiaDimensione(passi_ - 1); }
void FinestraParole::dimensioneNormale() { cambiaDimensione(0); }

void FinestraParole::cambiaDimensione(int passi) {
  passi_ = std::clamp(passi, -kPassiMassimi / 2, kPassiMassimi);
  QFont f = font();
  double punti = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
  for (int i = 0; i < std::abs(passi_); ++i) punti = passi_ > 0 ? punti * kFattorePasso : punti / kFattorePasso;
  f.setPointSizeF(std::max(4.0, punti * 1.4));
  vista_->setFont(f);
  QFont t = f;
  t.setBold(true);
  titolo_->setFont(t);
  f.setPointSizeF(std::max(4.0, punti));
  informazioni_->setFont(f);
  if (corrente_ >= 0) evidenzia(corrente_);
}

namespace {
// The text size key that e is: +1 larger, -1 smaller, 0 the normal size;
// nullopt for another key.
std::optional<int> tastoDimensione(const QKeyEvent* e) {
  const bool ctrl = (e->modifiers() & ~Qt::KeypadModifier & ~Qt::ShiftModifier) == Qt::ControlModifier;
  if (e->matches(QKeySequence::ZoomIn) || (ctrl && (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Equal))) return 1;
  if (e->matches(QKeySequence::ZoomOut) || (ctrl && e->key() == Qt::Key_Minus)) return -1;
  if (ctrl && e->key() == Qt::Key_0) return 0;
  return std::nullopt;
}
}  // namespace

bool FinestraParole::event(QEvent* e) {
  // The text size keys are this window's, before the main window's menu
  // takes the same keys for the tempo.
  if (e->type() == QEvent::ShortcutOverride && tastoDimensione(static_cast<QKeyEvent*>(e))) {
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

void FinestraParole::keyPressEvent(QKeyEvent* e) {
  const std::optional<int> dimensione = tastoDimensione(e);
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier)
    close();
  else if (dimensione == 1)
    ingrandisci();
  else if (dimensione == -1)
    rimpicciolisci();
  else if (dimensione == 0)
    dimensioneNormale();
  else
    QWidget::keyPressEvent(e);
}
