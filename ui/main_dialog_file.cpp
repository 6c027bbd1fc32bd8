// The file and output commands of the main dialog: the file-open dialog,
// dropped files, loading a song for the selected output and output changes.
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

void TMainDialog::MenuOpen() {
  if (fermataInCorso()) return;
  if (suonando()) {
    ErroreMsg(tr("Non posso cambiare il file: sto suonando. Premi Stop"));
    return;
  }
  if (esecuzione_ || !DatiFile) return;
  const int8_t ricordato = Devicio;
  if (!chiediFile()) return;
  if (Devicio != ricordato) {
    ErroreMsg(tr("Devicio cambiato"), tr("Errore molto grave!"));
    Devicio = ricordato;
  }
  FileOpen(QFile::encodeName(DatiFile->nome));
}

bool TMainDialog::chiediFile() {
  QFileDialog dialogo(this);
  dialogo.setObjectName(QStringLiteral("fileOpen"));
  dialogo.setFileMode(QFileDialog::ExistingFile);
  dialogo.setAcceptMode(QFileDialog::AcceptOpen);
  dialogo.setNameFilters(DatiFile->filtri);
  dialogo.setOption(QFileDialog::HideNameFilterDetails);  // "Midi Files", not its case patterns
  dialogo.setDefaultSuffix(QStringLiteral("mid"));
  if (!DatiFile->nome.isEmpty()) {
    const QFileInfo ultimo(DatiFile->nome);
    dialogo.setDirectory(ultimo.absolutePath());
    dialogo.selectFile(ultimo.absoluteFilePath());
  }
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty() || !DatiFile) return false;
  DatiFile->nome = dialogo.selectedFiles().constFirst();
  return true;
}

void TMainDialog::EvDropFiles(const QList<QUrl>& urls) {
  if (fermataInCorso()) return;
  if (suonando()) {
    ErroreMsg(tr("Non posso fare il drag and drop: sto suonando. Premi Stop"));
    return;
  }
  if (esecuzione_) return;
  if (urls.size() != 1) {
    ErroreMsg(tr("Puoi fare il drag and drop di un solo file alla volta"), tr("Errore Drag/Drop"));
    return;
  }
  // Something that is not a local file cannot be opened: an empty path makes
  // the loader report "Non esiste il file".
  FileOpen(urls.constFirst().isLocalFile() ? QFile::encodeName(urls.constFirst().toLocalFile()) : QByteArray());
}

void TMainDialog::ApriArgomenti(const QList<QByteArray>& paths) {
  if (paths.isEmpty()) return;
  if (paths.size() != 1) {
    ErroreMsg(tr("Puoi fare il drag and drop di un solo file alla volta"), tr("Errore Drag/Drop"));
    return;
  }
  FileOpen(paths.constFirst());
}

void TMainDialog::ApriDaFuori(const QList<QByteArray>& paths) {
  // A drop is not taken meanwhile: item 407 says so, and no box pops up
  // for what another program asked.
  if (paths.isEmpty() || comandiBloccati() || !acceptDrops() || esecuzione_) return;
  FileOpen(paths.constFirst());
}

void TMainDialog::FileOpen(const QByteArray& path) {
  if (fermataInCorso()) return;
  if (Caricato) {
    if (suonando()) {
      ErroreMsg(tr("Non posso caricare il file: sto suonando. Premi Stop"));
      return;
    }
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
  scriviCasella(Check[10], 10, QStringLiteral("Drums"));
  EtichettaTempo->clear();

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

void TMainDialog::scarica() {
  DimenticaPausa();
  Caricato = 0;
  riproduzione_.scarica();
  CancellaSchermo();
  BottonePlay->setEnabled(false);
  BottoneTestWav->setEnabled(false);
  emit canzoneCambiata();
}

void TMainDialog::Cambio() {
  const int8_t ricordato = Devicio;
  const int8_t nuovo = static_cast<int8_t>(ListaDevice->currentIndex() & 0xFF);
  Devicio = nuovo;
  if (!Caricato) return;
  if (suonando() || esecuzione_) {
    if (!fermataInCorso()) ErroreMsg(tr("Non posso cambiare l'output: sto suonando. Premi Stop"));
    Devicio = ricordato;
    ListaDevice->setCurrentIndex(ricordato);
    return;
  }
  if (ricordato == 0 && nuovo > 0) {
    ErroreMsg(tr("Passaggio da Speaker a Scheda: devi ricaricare"), tr("Attenzione"));
    scarica();
  } else if (ricordato > 0 && nuovo == 0) {
    ErroreMsg(tr("Passaggio da Scheda a Speaker: devi ricaricare"), tr("Attenzione"));
    scarica();
  }
}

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

void TMainDialog::impostaTempo(int percento) {
  riproduzione_.impostaTempo(std::clamp(percento, 25, 400));
  emit statoCambiato();
}

void TMainDialog::impostaRipeti(bool ripeti) {
  riproduzione_.impostaRipeti(ripeti);
  emit statoCambiato();
}
