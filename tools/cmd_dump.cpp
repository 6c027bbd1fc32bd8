// fonivar-cli dump FILE: the loaded song, one item a line.
#include <charconv>
#include <cinttypes>
#include <string>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/errore.h"
#include "tools/commands.h"
#include "tools/console_interfaccia.h"
#include "play/riproduzione.h"
#include "tools/uscita.h"

namespace {
void printText(int32_t tick, const char* text) {
  std::printf("%" PRId32 " text \"", tick);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x20 || *p >= 0x7F || *p == '"' || *p == '\\')
      std::printf("\\x%02x", *p);
    else
      std::putchar(*p);
  }
  std::printf("\"\n");
}
}  // namespace

int cmdDump(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: fonivar-cli dump FILE\n");
    return 2;
  }
  ConsolePresenter presenter;
  PresenterInUso inUso(presenter);
  ConsoleInterfaccia schermo(stdout, ConsoleInterfaccia::Mostra::kInfo);
  int8_t errore = 0;
  // Only loaded, never performed: no services.
  Riproduzione riproduzione(Platform{}, nullptr);
  riproduzione.carica(argv[0], 1, &schermo, errore, Riproduzione::SeDanneggiata::kTieni);
  const bool erroreLista = riproduzione.listaFallita();
  MidiSongWave* song = riproduzione.canzone();

  std::printf("format %d\n", song->Formato);
  std::printf("tracks %d\n", song->NumeroTracce);
  std::printf("division %d\n", song->Divisione);
  std::printf("maxtick %" PRId32 "\n", song->TickMassimo);
  std::printf("duration %s\n", song->LeggiDurata());
  std::printf("zones %d\n", song->LeggiAllocate());
  std::printf("%s\n", errore == 0 ? "loaded ok" : "loaded with errors");
  std::printf("samples %d\n", song->NumeroWav);
  for (int k = 1; k <= song->NumeroWav; ++k) std::printf("sample %d %s\n", k, song->LeggiNomeWav(k));
  for (int i = 0; i <= song->NumTempi; ++i)
    std::printf("tempo %d %" PRId32 " %" PRId32 " %.6f\n", i, song->TickTempi[i], song->Tempi[i],
                static_cast<double>(song->SecondiTempi[i]));

  if (song->Eventi) {
    Memoria& m = *song->Eventi;
    m.Rewind();
    // Texts are shown whole: the holder takes the longest text a zone can keep.
    std::vector<char> testo(Memoria::DimensioneZona);
    int32_t tick = 0;
    uint8_t tipo = 0, status = 0, primo = 0, secondo = 0;
    // Channel messages are most of a song: formatted by hand into a block,
    // written when nearly full.
    static const char kHex[] = "0123456789abcdef";
    static char blocco[1 << 16];
    char* fine = blocco;
    // A failed write ends the listing: nothing after it would be read.
    bool fallita = uscitaFallita();
    auto scrivi = [&] {
      std::fwrite(blocco, 1, size_t(fine - blocco), stdout);
      fine = blocco;
      fallita = uscitaFallita();
    };
    auto byte = [&](uint8_t b) {
      fine[0] = ' ';
      fine[1] = kHex[b >> 4];
      fine[2] = kHex[b & 0x0F];
      fine += 3;
    };
    // The messages of one tick come together: its digits are written once,
    // then copied (16 bytes at a time, the block has room past its end).
    char cifre[16];
    size_t numeroCifre = 0;
    int32_t tickCifre = 0;
    while (!fallita && m.LeggiNext(tick, tipo, status, primo, secondo, testo.data(), testo.size())) {
      if (tipo != 0) {
        scrivi();
        if (tipo == 1)
          printText(tick, testo.data());
        else
          std::printf("%" PRId32 " cue %d\n", tick, status);
        continue;
      }
      if (numeroCifre == 0 || tick != tickCifre) {
        numeroCifre = size_t(std::to_chars(cifre, cifre + sizeof cifre, tick).ptr - cifre);
        tickCifre = tick;
      }
      std::memcpy(fine, cifre, sizeof cifre);
      fine += numeroCifre;
      std::memcpy(fine, " data", 5);
      fine += 5;
      byte(status);
      byte(primo);
      byte(secondo);
      *fine++ = '\n';
      if (fine - blocco > int(sizeof blocco) - 64) scrivi();
    }
    scrivi();
  }
  return esitoUscita(errore == 0 && !erroreLista ? 0 : 1);
}
