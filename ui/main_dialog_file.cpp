// The file and output commands of the main dialog: the file-open dialog,
// dropped files, the queue they make, loading a song for the selected output
// and output changes.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "platform/arresto.h"
#include "platform/errore.h"
#include "ui/interfaccia_qt.h"
#include "ui/main_dialog.h"
#include "ui/qt_presenter.h"

#include <algorithm>

// Turns a choice of files into a loaded song. The file dialog, a drop and the command line all end
// in ApriCoda, which refills the queue; caricaCoda then lets the queue offer its songs to
// caricaFile. FileOpen makes a queue of one song and calls caricaFile itself. caricaFile loads for
// the output in Devicio and sets Caricato only on success, and the other commands go by that flag.
// A song being performed is not replaced, and changing between speaker and card unloads an idle
// one. The setters at the end pass a value on and emit statoCambiato.
void TMainDialog::MenuOpen() {
  if (fermataInCorso()) return;
  if (suonando()) {
    ErroreMsg(tr("Non posso cambiare il file: sto suonando. Premi Stop"));
    return;
  }
  if (esecuzione_ || !DatiFile) return;
  // The file dialog runs its own event loop, in which other handlers can run, so the output is
  // noted here and compared afterwards.
  const int8_t ricordato = Devicio;
  QStringList scelti;
  if (!chiediFile(scelti)) return;
  if (Devicio != ricordato) {
    ErroreMsg(tr("Devicio cambiato"), tr("Errore molto grave!"));
    Devicio = ricordato;
  }
  QList<QByteArray> paths;
  for (const QString& f : scelti) paths.append(QFile::encodeName(f));
  ApriCoda(paths);
}

// Leaves scelti untouched unless the user accepts. The first chosen file is remembered, so the
// next dialog opens in its folder with it selected; cartella serves only while no name is
// remembered.
bool TMainDialog::chiediFile(QStringList& scelti) {
  QFileDialog dialogo(this);
  dialogo.setObjectName(QStringLiteral("fileOpen"));
  dialogo.setFileMode(QFileDialog::ExistingFiles);
  dialogo.setAcceptMode(QFileDialog::AcceptOpen);
  dialogo.setNameFilters(DatiFile->filtri);
  dialogo.setOption(QFileDialog::HideNameFilterDetails);  // "Midi Files", not its case patterns
  dialogo.setDefaultSuffix(QStringLiteral("mid"));
  if (!DatiFile->nome.isEmpty()) {
    const QFileInfo ultimo(DatiFile->nome);
    dialogo.setDirectory(ultimo.absolutePath());
    dialogo.selectFile(ultimo.absoluteFilePath());
  } else if (!DatiFile->cartella.isEmpty()) {
    dialogo.setDirectory(DatiFile->cartella);
  }
  // DatiFile is tested again because exec has run an event loop since the caller's test, and the
  // next lines write through it.
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty() || !DatiFile) return false;
  scelti = dialogo.selectedFiles();
  DatiFile->nome = scelti.constFirst();
  return true;
}

void TMainDialog::EvDropFiles(const QList<QUrl>& urls) {
  if (fermataInCorso()) return;
  if (suonando()) {
    ErroreMsg(tr("Non posso fare il drag and drop: sto suonando. Premi Stop"));
    return;
  }
  // Play holds esecuzione_ for longer than the song reports Suonando; in those stretches the drop
  // is ignored without a box.
  if (esecuzione_) return;
  // Something that is not a local file cannot be opened: an empty path makes
  // the loader report "Non esiste il file".
  QList<QByteArray> paths;
  for (const QUrl& url : urls) paths.append(url.isLocalFile() ? QFile::encodeName(url.toLocalFile()) : QByteArray());
  ApriCoda(paths);
}

void TMainDialog::ApriArgomenti(const QList<QByteArray>& paths) {
  if (!paths.isEmpty()) ApriCoda(paths);
}

// Replaces the whole queue, so the earlier one is gone even if none of the new files loads.
// Callers need not check for a performance: the refusals are repeated here, before the queue is
// touched.
void TMainDialog::ApriCoda(const QList<QByteArray>& paths) {
  if (fermataInCorso() || paths.isEmpty()) return;
  if (suonando()) {
    ErroreMsg(tr("Non posso caricare il file: sto suonando. Premi Stop"));
    return;
  }
  if (esecuzione_) return;
  Coda& coda = riproduzione_.coda();
  coda.svuota();
  for (const QByteArray& p : paths) coda.aggiungi(p.toStdString());
  // Comes after the last aggiungi, so that it works on the complete queue.
  if (coda.casuale()) coda.mescolaDaCapo();
  caricaCoda(1);
}

// passo is handed to the queue as the direction: 1 for forward, -1 for back. statoCambiato goes
// out whether or not a song was loaded. Nothing is played here; callers start Play themselves if
// the result is true.
bool TMainDialog::caricaCoda(int passo) {
  const bool caricata = riproduzione_.coda().carica(
      [this](const std::string& path) {
        caricaFile(QByteArray::fromStdString(path));
        // A signal has cut the load short: no other song is tried.
        return Caricato != 0 || arrestoRichiesto() != 0;
      },
      passo);
  emit statoCambiato();
  // The callback also answers true when a signal arrived and nothing was loaded, so Caricato has
  // to confirm that there is a song.
  return caricata && Caricato;
}

// The one opening command that also starts to play, and the one that adds to the queue instead of
// refusing when the dialog is busy.
void TMainDialog::ApriDaFuori(const QList<QByteArray>& paths) {
  if (paths.isEmpty()) return;
  // While a performance runs, or a modal window is up, they join the queue
  // behind the songs there, and no box pops up for what another program
  // asked.
  if (esecuzione_ || suonando() || comandiBloccati() || fermataInCorso() || !acceptDrops()) {
    for (const QByteArray& p : paths) riproduzione_.coda().aggiungi(p.toStdString());
    emit statoCambiato();
    return;
  }
  ApriCoda(paths);
  // Play returns when the performance is over, so this call can last as long as the song.
  if (Caricato) PremutoBottonePlay();
}

// Goes around the queue's own loading: if this file fails there is no other to try, and the queue
// still holds its path.
void TMainDialog::FileOpen(const QByteArray& path) {
  if (fermataInCorso()) return;
  if (suonando()) {
    ErroreMsg(tr("Non posso caricare il file: sto suonando. Premi Stop"));
    return;
  }
  Coda& coda = riproduzione_.coda();
  coda.svuota();
  coda.aggiungi(path.toStdString(), false);
  caricaFile(path);
  emit statoCambiato();
}

// Releases the old song before trying the new one, so a failed load leaves no song at all:
// Caricato stays 0 and the old song does not come back.
void TMainDialog::caricaFile(const QByteArray& path) {
  if (fermataInCorso()) return;
  if (Caricato) {
    if (suonando()) {
      ErroreMsg(tr("Non posso caricare il file: sto suonando. Premi Stop"));
      return;
    }
    // Must come before Caricato is cleared: inPausa() tests Caricato, so afterwards this call
    // would do nothing and the paused time would stay on the label.
    DimenticaPausa();
    riproduzione_.scarica();
    Caricato = 0;
    BottonePlay->setEnabled(false);
  }
  CancellaSchermo();
  ScriviInfo(tr("Loading File %1").arg(QFile::decodeName(path)));
  for (int c = 1; c <= 16; ++c) {
    Check[c]->setChecked(true);
    scriviCasella(Check[c], c, QString());
  }
  // The loop above has written an empty text to each box, so channel 10 gets its own after it.
  scriviCasella(Check[10], 10, QStringLiteral("Drums"));
  EtichettaTempo->clear();

  // The way out of a failed or interrupted load: drops whatever the playback holds and tells
  // listeners that the former song is gone.
  auto abbandona = [this] {
    EtichettaTempo->clear();
    BottoneTestWav->setEnabled(false);
    riproduzione_.scarica();
    CancellaSchermo();
    emit canzoneCambiata();
  };
  int8_t errore = 0;
  // A file that could not be opened at all is not offered for playing; a
  // damaged one is, with the question.
  const bool caricata =
      riproduzione_.carica(path.constData(), Devicio, Interf.get(), errore, Riproduzione::SeDanneggiata::kChiedi);
  // A signal during the load has cut it short: the loop, back, ends the session.
  if (!caricata || arrestoRichiesto()) return abbandona();
  CaricaSchermo();
  // Set only once the load has succeeded; from here on suonando(), inPausa() and the transport
  // commands take the song into account.
  Caricato = 1;
  BottonePlay->setEnabled(true);
  for (int c = 1; c <= 16; ++c) {
    EtichettaPan[c]->setText(QStringLiteral("0"));
    Check[c]->setChecked(true);
    EtichettaVol[c]->setText(QStringLiteral("110"));
  }
  scriviCasella(Check[10], 10, QStringLiteral("Drums"));
  EtichettaTempo->clear();
  BottoneTestWav->setEnabled(Canzone()->NumeroWav != 0);
  emit canzoneCambiata();
}

// Unloads an idle song. The pause is forgotten first, while Caricato still lets inPausa() see it.
void TMainDialog::scarica() {
  DimenticaPausa();
  Caricato = 0;
  riproduzione_.scarica();
  CancellaSchermo();
  BottonePlay->setEnabled(false);
  BottoneTestWav->setEnabled(false);
  emit canzoneCambiata();
}

// Item 0 of the list is the speaker and positive ones are cards. With no item selected the index
// is -1: masked it is 255, cast back it is -1, which matches neither change below, so the song is
// kept.
void TMainDialog::Cambio() {
  const int8_t ricordato = Devicio;
  const int8_t nuovo = static_cast<int8_t>(ListaDevice->currentIndex() & 0xFF);
  Devicio = nuovo;
  if (!Caricato) return;
  if (suonando() || esecuzione_) {
    if (!fermataInCorso()) ErroreMsg(tr("Non posso cambiare l'output: sto suonando. Premi Stop"));
    // Devicio was already overwritten above, so both it and the list go back, to keep them in
    // agreement.
    Devicio = ricordato;
    ListaDevice->setCurrentIndex(ricordato);
    return;
  }
  // A song is kept only within the same kind of output: from 1 to 2 it stays loaded, from 0 to 2
  // or from 2 to 0 it is released and must be opened again.
  if (ricordato == 0 && nuovo > 0) {
    ErroreMsg(tr("Passaggio da Speaker a Scheda: devi ricaricare"), tr("Attenzione"));
    scarica();
  } else if (ricordato > 0 && nuovo == 0) {
    ErroreMsg(tr("Passaggio da Scheda a Speaker: devi ricaricare"), tr("Attenzione"));
    scarica();
  }
}

// Reads Canzone() without a test, so a song must be there. caricaFile calls it before setting
// Caricato, hence it cannot rely on that flag.
void TMainDialog::CaricaSchermo() {
  const int zone = Canzone()->LeggiAllocate();
  Etichetta[1]->setText(zone == 1 ? tr("Memoria occupata: 1 blocco")
                                  : tr("Memoria: %1 blocchi").arg(zone));
  Etichetta[2]->setText(tr("Numero Files Wav: %1").arg(int(Canzone()->NumeroWav)));
  Etichetta[3]->setText(tr("Formato: %1").arg(int(Canzone()->Formato)));
  Etichetta[4]->setText(tr("Durata: %1").arg(QString::fromLatin1(Canzone()->LeggiDurata())));
  ScriviInfo(tr("File: %1").arg(QFile::decodeName(Canzone()->NomeFile)));
}

void TMainDialog::CancellaSchermo() {
  for (int i = 1; i <= 6; ++i) {
    // Label 5 is the information line, which has its own writer that shows the change at once.
    // Label 7, the drag and drop notice, is outside the loop because it does not depend on the
    // song.
    if (i == 5)
      ScriviInfo(QString());
    else
      Etichetta[i]->clear();
  }
  EtichettaTesto1->clear();
  EtichettaTesto2->clear();
  for (int c = 1; c <= 16; ++c) {
    scriviCasella(Check[c], c, QString());
    EtichettaPan[c]->clear();
    EtichettaVol[c]->clear();
  }
  EtichettaTempo->clear();
}

// Out-of-range values are brought to the nearest limit, not refused: with limits of 25 and 400,
// 500 becomes 400. The signal follows even then, so that a remote control can read the value in
// force.
void TMainDialog::impostaTempo(int percento) {
  riproduzione_.impostaTempo(std::clamp(percento, MidiSong::TempoMinimo, MidiSong::TempoMassimo));
  emit statoCambiato();
}

// The limit is the same up and down, so one constant gives both ends.
void TMainDialog::impostaTrasposizione(int semitoni) {
  riproduzione_.impostaTrasposizione(std::clamp(semitoni, -MidiSong::TrasposizioneMassima, MidiSong::TrasposizioneMassima));
  emit statoCambiato();
}

void TMainDialog::impostaVolume(int percento) {
  riproduzione_.impostaVolume(percento);
  emit statoCambiato();
}

void TMainDialog::impostaRipeti(bool ripeti) {
  riproduzione_.impostaRipeti(ripeti);
  emit statoCambiato();
}

void TMainDialog::impostaRipetizione(Coda::Ripetizione r) {
  riproduzione_.impostaRipetizione(r);
  emit statoCambiato();
}

// Changes the queue's mode only; the loaded song and a running performance are not touched here.
void TMainDialog::impostaCasuale(bool si) {
  riproduzione_.coda().impostaCasuale(si);
  emit statoCambiato();
}
