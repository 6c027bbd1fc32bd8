#pragma once
// The application: the About box at start, then the main dialog inside its
// frame window titled "Fonivar for Windows", with the menu bar above the
// dialog and the bar below it.
#include <QMainWindow>
#include <memory>

#include "platform/platform.h"

class QApplication;
class QSettings;
class BarraFrame;
class ImpostazioniFinestra;
class MenuFrame;
class TMainDialog;
class SegnaliFineSessione;

// The frame: its client is the dialog, at the dialog's size, between the
// menu bar and the bar below. It closes only when the dialog's CanClose
// agrees. impostazioni, when given (not owned), keeps what the window
// remembers: read here, written as it changes.
class TFrameWindow : public QMainWindow {
 public:
  explicit TFrameWindow(TMainDialog* dialogo, QSettings* impostazioni = nullptr);
  ~TFrameWindow() override;
  TMainDialog* dialogo() const { return dialogo_; }
  BarraFrame* barra() const { return barra_; }
  MenuFrame* menu() const { return menu_; }
  ImpostazioniFinestra& impostazioni() const { return *impostazioni_; }
  // Opens a recent file; one that is gone leaves the list, and loading it
  // says so as for any file.
  void apriRecente(const QString& percorso);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TMainDialog* dialogo_;
  BarraFrame* barra_;
  MenuFrame* menu_;
  std::unique_ptr<ImpostazioniFinestra> impostazioni_;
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
  // impostazioni: what the window remembers (not owned); null for nothing.
  explicit TFonivarApp(const Platform& machine, QSettings* impostazioni = nullptr);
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
  QSettings* impostazioni_;
  std::unique_ptr<TFrameWindow> frame_;
  std::unique_ptr<SegnaliFineSessione> segnali_;
};
