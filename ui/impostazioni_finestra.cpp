/*
 * Moves the window's remembered values between the dialog and one QSettings object, and does
 * nothing without that object. ricorda stores what ripristina later gives back, while the recent
 * files and the position have their own calls.
 */
#include "ui/impostazioni_finestra.h"

#include <QComboBox>
#include <QFileInfo>
#include <QSettings>

#include "ui/main_dialog.h"

namespace {
const char kRecenti[] = "recentFiles";
const char kUscita[] = "output";
const char kCartella[] = "folder";
const char kPosizione[] = "windowPosition";
const char kTempo[] = "tempo";
const char kTrasposizione[] = "transposition";
const char kVolume[] = "volume";

// The value of chiave as a whole number, when it is one.
std::optional<int> intero(const QSettings& s, const char* chiave) {
  // A missing or non-numeric value clears ok, and ripristina then leaves that setting as the
  // dialog has it.
  bool ok = false;
  const int n = s.value(chiave).toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}
}  // namespace

QStringList ImpostazioniFinestra::recenti() const {
  if (!impostazioni_) return {};
  QStringList r = impostazioni_->value(kRecenti).toStringList();
  // The stored list is cleaned on each read, so callers get no blanks or repeats whatever the
  // settings hold.
  r.removeAll(QString());
  r.removeDuplicates();
  while (r.size() > kMassimoRecenti) r.removeLast();
  return r;
}

void ImpostazioniFinestra::aggiungiRecente(const QString& percorso) {
  if (!impostazioni_ || percorso.isEmpty()) return;
  const QString assoluto = QFileInfo(percorso).absoluteFilePath();
  QStringList r = recenti();
  // Removing the path before prepending it moves a known file to the front: A, B, C with C added
  // becomes C, A, B.
  r.removeAll(assoluto);
  r.prepend(assoluto);
  while (r.size() > kMassimoRecenti) r.removeLast();
  impostazioni_->setValue(kRecenti, r);
}

void ImpostazioniFinestra::togliRecente(const QString& percorso) {
  if (!impostazioni_) return;
  QStringList r = recenti();
  // The path must equal the stored absolute one; without a match nothing is written.
  if (r.removeAll(percorso) > 0) impostazioni_->setValue(kRecenti, r);
}

void ImpostazioniFinestra::ripristina(TMainDialog& d) const {
  if (!impostazioni_) return;
  const QSettings& s = *impostazioni_;
  if (s.contains(kUscita)) {
    const int i = d.ListaDevice->findText(s.value(kUscita).toString(), Qt::MatchExactly);
    if (i >= 0) {
      d.ListaDevice->setCurrentIndex(i);
      d.Cambio();
    }
  }
  if (auto t = intero(s, kTempo)) d.impostaTempo(*t);
  if (auto t = intero(s, kTrasposizione)) d.impostaTrasposizione(*t);
  if (auto v = intero(s, kVolume)) d.impostaVolume(*v);
  if (d.DatiFile) d.DatiFile->cartella = s.value(kCartella).toString();
}

void ImpostazioniFinestra::ricorda(const TMainDialog& d) {
  if (!impostazioni_) return;
  QSettings& s = *impostazioni_;
  s.setValue(kUscita, d.ListaDevice->itemText(d.Devicio));
  s.setValue(kTempo, d.percentoTempo());
  s.setValue(kTrasposizione, d.trasposizione());
  s.setValue(kVolume, d.volume());
  // With no file named, the folder stored earlier stays.
  if (d.DatiFile && !d.DatiFile->nome.isEmpty()) s.setValue(kCartella, QFileInfo(d.DatiFile->nome).absolutePath());
}

std::optional<QPoint> ImpostazioniFinestra::posizione() const {
  // The contains test tells a missing position from a stored (0, 0), as toPoint gives (0, 0) for
  // both.
  if (!impostazioni_ || !impostazioni_->contains(kPosizione)) return std::nullopt;
  return impostazioni_->value(kPosizione).toPoint();
}

void ImpostazioniFinestra::ricordaPosizione(const QPoint& p) {
  if (impostazioni_) impostazioni_->setValue(kPosizione, p);
}
