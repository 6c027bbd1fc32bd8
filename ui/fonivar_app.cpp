#include "ui/fonivar_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSessionManager>
#include <QStyleFactory>

#include "ui/about_box.h"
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

void applicaAspettoGrigio(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  QPalette grigio(QColor(192, 192, 192));  // button colour; the shades follow from it
  grigio.setColor(QPalette::Window, QColor(192, 192, 192));
  grigio.setColor(QPalette::Base, Qt::white);
  grigio.setColor(QPalette::Text, Qt::black);
  grigio.setColor(QPalette::WindowText, Qt::black);
  grigio.setColor(QPalette::ButtonText, Qt::black);
  grigio.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
  grigio.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
  grigio.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
  grigio.setColor(QPalette::Highlight, QColor(0, 0, 128));
  grigio.setColor(QPalette::HighlightedText, Qt::white);
  grigio.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  grigio.setColor(QPalette::ToolTipText, Qt::black);
  app.setPalette(grigio);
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
