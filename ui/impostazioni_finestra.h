#pragma once
// What the window remembers from one start to the next, in QSettings as the
// SoundFonts are: the recent files, the output chosen (by its name), the
// file dialog's last folder, the frame's position, the tempo, the
// transposition and the volume.
#include <QPoint>
#include <QStringList>
#include <optional>

class QSettings;
class TMainDialog;

class ImpostazioniFinestra {
 public:
  static constexpr int kMassimoRecenti = 10;

  // impostazioni: where everything is kept (not owned); null remembers
  // nothing.
  explicit ImpostazioniFinestra(QSettings* impostazioni) : impostazioni_(impostazioni) {}

  // The latest first, absolute paths, at most kMassimoRecenti.
  QStringList recenti() const;
  // Puts percorso first (once), dropping the oldest past the limit.
  void aggiungiRecente(const QString& percorso);
  void togliRecente(const QString& percorso);

  // Gives the dialog what was remembered: an output that is no longer listed
  // leaves the dialog's own choice.
  void ripristina(TMainDialog& dialogo) const;
  // Keeps the dialog's settings of now.
  void ricorda(const TMainDialog& dialogo);
  std::optional<QPoint> posizione() const;
  void ricordaPosizione(const QPoint& p);

 private:
  QSettings* impostazioni_;
};
