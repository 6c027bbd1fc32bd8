#pragma once
// The application: the About box at start, then the main dialog inside its
// frame window titled "Fonivar for Windows".
#include <QMainWindow>
#include <memory>

#include "platform/platform.h"

class QApplication;
class TMainDialog;
class SegnaliFineSessione;

// The frame: its client is the dialog and it takes the dialog's size. It
// closes only when the dialog's CanClose agrees.
class TFrameWindow : public QMainWindow {
 public:
  explicit TFrameWindow(TMainDialog* dialogo);
  TMainDialog* dialogo() const { return dialogo_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TMainDialog* dialogo_;
};

// The grey dialog look for the whole application: Fusion, with the focus
// frame always drawn, and the grey palette.
void applicaAspettoGrigio(QApplication& app);
// The same style with the palette that the desktop and FONIVAR_PALETTE
// choose (see ui/colori.h); returns the choice.
enum class Tavolozza;
Tavolozza applicaAspetto(QApplication& app);

class TFonivarApp {
 public:
  explicit TFonivarApp(const Platform& machine);
  ~TFonivarApp();

  // Shows the About box, then creates and shows the dialog in its frame. A
  // session's end (the session manager, SIGTERM, SIGHUP, SIGQUIT, SIGINT)
  // stops a performance and then closes.
  void InitMainWindow();
  // The signal that ended the session, 0 for none.
  int segnaleFine() const;
  TFrameWindow* frame() const { return frame_.get(); }
  TMainDialog* dialogo() const;

 private:
  Platform machine_;
  std::unique_ptr<TFrameWindow> frame_;
  std::unique_ptr<SegnaliFineSessione> segnali_;
};
