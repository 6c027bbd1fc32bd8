#include "ui/fonivar_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProxyStyle>
#include <QStyleOption>
#include <QSessionManager>
#include <QStyleFactory>

#include "ui/about_box.h"
#include "ui/colori.h"
#include "ui/fine_sessione.h"
#include "ui/icona.h"
#include "ui/main_dialog.h"

TFrameWindow::TFrameWindow(TMainDialog* dialogo) : dialogo_(dialogo) {
  setObjectName(QStringLiteral("frame"));
  setWindowTitle(QStringLiteral("Fonivar for Windows"));
  setWindowIcon(iconaFonivar());
  setCentralWidget(dialogo);
  setFixedSize(dialogo->size());
}

void TFrameWindow::closeEvent(QCloseEvent* e) {
  if (dialogo_->CanClose())
    e->accept();
  else
    e->ignore();
}

namespace {
// opt as an O when it is one and its control has the focus.
template <class O>
const O* conFuoco(const QStyleOption* opt) {
  auto* o = qstyleoption_cast<const O*>(opt);
  return o && (o->state & QStyle::State_HasFocus) ? o : nullptr;
}

// The same option as if the keyboard had moved the focus.
template <class O>
O daTastiera(const O& opt) {
  O o(opt);
  o.state |= QStyle::State_KeyboardFocusChange;
  return o;
}

// Fusion draws the focus frame only once the keyboard has moved the focus,
// and a mouse click hides it again; this style draws it whenever a control
// has the focus, so the control that a key press reaches is always seen.
class StileGrigio : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
    if (auto* f = qstyleoption_cast<const QStyleOptionFocusRect*>(opt); f && pe == PE_FrameFocusRect) {
      const QStyleOptionFocusRect o = daTastiera(*f);
      QProxyStyle::drawPrimitive(pe, &o, p, w);
    } else if (auto* b = conFuoco<QStyleOptionButton>(opt)) {
      const QStyleOptionButton o = daTastiera(*b);
      QProxyStyle::drawPrimitive(pe, &o, p, w);
    } else {
      QProxyStyle::drawPrimitive(pe, opt, p, w);
    }
  }

  void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
    if (auto* b = conFuoco<QStyleOptionButton>(opt)) {
      const QStyleOptionButton o = daTastiera(*b);
      QProxyStyle::drawControl(ce, &o, p, w);
    } else {
      QProxyStyle::drawControl(ce, opt, p, w);
    }
  }

  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w) const override {
    if (auto* c = conFuoco<QStyleOptionComboBox>(opt)) {
      const QStyleOptionComboBox o = daTastiera(*c);
      QProxyStyle::drawComplexControl(cc, &o, p, w);
    } else {
      QProxyStyle::drawComplexControl(cc, opt, p, w);
    }
  }
};
}  // namespace

void applicaAspettoGrigio(QApplication& app) {
  app.setStyle(new StileGrigio(QStyleFactory::create(QStringLiteral("Fusion"))));
  app.setPalette(tavolozzaGrigia());
}

Tavolozza applicaAspetto(QApplication& app) {
  const AmbienteColori ambiente = ambienteColori();  // before any palette of ours
  const Tavolozza scelta = sceltaTavolozza(ambiente);
  app.setStyle(new StileGrigio(QStyleFactory::create(QStringLiteral("Fusion"))));
  app.setPalette(tavolozza(scelta, ambiente));
  return scelta;
}

TFonivarApp::TFonivarApp(const Platform& machine) : machine_(machine) {}

TFonivarApp::~TFonivarApp() = default;

int TFonivarApp::segnaleFine() const { return segnali_ ? segnali_->segnale() : 0; }

TMainDialog* TFonivarApp::dialogo() const { return frame_ ? frame_->dialogo() : nullptr; }

void TFonivarApp::InitMainWindow() {
  {
    AboutBox about;
    about.exec();
  }
  auto* dialogo = new TMainDialog(machine_);
  frame_ = std::make_unique<TFrameWindow>(dialogo);
  segnali_ = std::make_unique<SegnaliFineSessione>([dialogo] { dialogo->FineSessione(); });
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, dialogo,
                   [dialogo](QSessionManager&) { dialogo->FineSessione(); });
  frame_->show();
}
