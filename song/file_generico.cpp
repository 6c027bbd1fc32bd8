/*
 * Opens a song from a path or from standard input held in memory, and reads tags, big-endian
 * numbers and variable-length quantities from it. The constructor picks the stream, then
 * apriAvvolto looks for a RIFF wrapper and, when it finds song data inside, puts a memory stream
 * in File instead; the later reads work the same on either. Bytes read through LeggiC lower
 * AncoraDaLeggere, while LeggiCaratteri and apriAvvolto leave it alone.
 */
#include "song/file_generico.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/apri_file.h"
#include "platform/errore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool FileGenerico::TrattinoIngresso = false;

std::FILE* FileGenerico::apriIngresso() {
  // Static, because the streams made below read straight from these bytes. The outcome of a failed
  // read is kept too, so standard input is not read a second time.
  static std::vector<uint8_t> dati;
  static bool letto = false;
  static int errore = 0;
  if (!letto) {
    letto = true;
    if (!leggiTutto(STDIN_FILENO, limiteMemoria(), dati)) errore = errno;
    dati.reserve(1);  // a stream of no bytes still needs a buffer
  }
  // A stop asked for while it waited ends the load without a message.
  if (errore == EINTR) return nullptr;
  if (errore != 0) {
    ErroreMsg(errore == EFBIG ? "Memoria Esaurita leggendo il file" : "Non esiste il file", "Errore");
    return nullptr;
  }
  std::FILE* f = fmemopen(dati.data(), dati.size(), "rb");
  if (!f) ErroreMsg("Non esiste il file", "Errore");
  return f;
}

FileGenerico::FileGenerico(const char* path, int8_t& errore) {
  struct stat info;
  if (TrattinoIngresso && std::strcmp(path, "-") == 0) {
    File = apriIngresso();
    DaIngresso = 1;
    // No fstat here: the size comes from seeking to the end, and apriAvvolto needs it to bound the
    // data chunk.
    info = {};
    info.st_mode = S_IFREG;
    if (File && std::fseek(File, 0, SEEK_END) == 0) info.st_size = std::ftell(File);
    if (File) std::rewind(File);
  } else {
    // A FIFO, a directory and the like are not opened (a FIFO would block).
    File = apriFileLettura(path);
    if (File && fstat(fileno(File), &info) != 0) {
      std::fclose(File);
      File = nullptr;
    }
    if (!File) ErroreMsg("Non esiste il file", "Errore");
  }
  if (!File) {
    errore = -2;
    Aperto = 0;
    return;
  }
  // Songs are read byte by byte: a larger buffer takes fewer reads.
  if (!DaIngresso) {
    buffer_.resize(1 << 16);
    // setvbuf has to come before the first read of the stream, which is in apriAvvolto.
    std::setvbuf(File, buffer_.data(), _IOFBF, buffer_.size());
  }
  errore = 0;
  Aperto = 1;
  std::snprintf(NomeFile, sizeof NomeFile, "%s", path);
  apriAvvolto(S_ISREG(info.st_mode) ? info.st_size : 0);
}

void FileGenerico::apriAvvolto(long long dimensione) {
  unsigned char testa[12];
  if (std::fread(testa, 1, sizeof testa, File) == sizeof testa && std::memcmp(testa, "RIFF", 4) == 0 &&
      std::memcmp(testa + 8, "RMID", 4) == 0) {
    unsigned char pezzo[8];
    while (std::fread(pezzo, 1, sizeof pezzo, File) == sizeof pezzo) {
      // RIFF lengths are little-endian, unlike the song's own numbers: 10 27 00 00 is 10000.
      uint32_t lunghezza = uint32_t(pezzo[4]) | uint32_t(pezzo[5]) << 8 | uint32_t(pezzo[6]) << 16 |
                           uint32_t(pezzo[7]) << 24;
      if (std::memcmp(pezzo, "data", 4) != 0) {
        // Chunks are padded to an even length.
        if (std::fseek(File, long(lunghezza) + long(lunghezza & 1), SEEK_CUR) != 0) break;
        continue;
      }
      // What the chunk holds, never more than the file has left.
      long long resto = dimensione - std::ftell(File);
      // A length larger than the file allocates only what is left, and a negative rest becomes 0.
      size_t n = size_t(std::max(0LL, std::min<long long>(lunghezza, resto)));
      try {
        Avvolto.resize(n);
      } catch (const std::bad_alloc&) {
        ErroreMsg("Memoria Esaurita leggendo il file", "Errore");
        n = 0;
      }
      Avvolto.resize(std::fread(Avvolto.data(), 1, n, File));
      if (Avvolto.empty()) {
        std::fseek(File, 0, SEEK_END);  // the file reads as empty
        return;
      }
      std::FILE* dentro = fmemopen(Avvolto.data(), Avvolto.size(), "rb");
      if (!dentro) break;
      std::fclose(File);
      // Avvolto must keep its memory from here on, since File reads from it.
      File = dentro;
      return;
    }
  }
  // Also reached by a file under 12 bytes or a wrapper with no data chunk: both are read from the
  // first byte.
  std::rewind(File);
}

FileGenerico::~FileGenerico() {
  if (Aperto == 1) std::fclose(File);
}

int FileGenerico::finePrematura() {
  ErroreMsg("Fine File Prematura", "Errore");
  return -2;
}

int32_t FileGenerico::to32bit(int a, int b, int c, int d) {
  uint32_t v = (uint32_t(a & 0xFF) << 24) | (uint32_t(b & 0xFF) << 16) | (uint32_t(c & 0xFF) << 8) |
               uint32_t(d & 0xFF);
  return static_cast<int32_t>(v);
}

int32_t FileGenerico::Leggi32bit() {
  int b[4];
  for (int& x : b) {
    x = LeggiC();
    if (x == -2) return -2;
  }
  return to32bit(b[0], b[1], b[2], b[3]);
}

int FileGenerico::to16bit(int a, int b) { return (a & 0xFF) * 256 + (b & 0xFF); }

int16_t FileGenerico::Leggi16bit() {
  int a = LeggiC();
  if (a == -2) return -2;
  int b = LeggiC();
  if (b == -2) return -2;
  // Through uint16_t the top bit becomes the sign: E7 28 is 59176, returned as -6360.
  return static_cast<int16_t>(static_cast<uint16_t>(to16bit(a, b)));
}

int8_t FileGenerico::LeggiCaratteri(const char* tag) {
  size_t length = std::strlen(tag);
  size_t position = 0;
  int last = 0;
  bool ended = false;
  while (position < length) {
    ++position;
    int c = std::getc(File);
    if (c == EOF) {
      ended = true;
      break;
    }
    if (c != static_cast<unsigned char>(tag[position - 1])) {
      std::string text = traduciCon("Si aspettavano i caratteri %s", tag);
      ErroreMsg(text.c_str(), "Errore");
      return -2;
    }
    last = c;
  }
  // position was raised before the read, so 1 means that not one byte came: LeggiTraccia takes
  // that as the end of the tracks, but a cut tag as a failure.
  if (ended) return position == 1 ? -1 : -2;
  return static_cast<int8_t>(last);
}

// Each byte gives seven bits, and its top bit says that another follows: 81 48 gives 1, then 1 *
// 128 + 72 = 200.
int32_t FileGenerico::LeggiVari() {
  int c = LeggiC();
  if (c == -2) return -2;
  uint32_t value = static_cast<uint32_t>(c);
  if ((c & 0x80) == 0) return static_cast<int32_t>(value);
  value = static_cast<uint32_t>(c & 0x7F);
  do {
    c = LeggiC();
    if (c == -2) return -2;
    value = (value << 7) + static_cast<uint32_t>(c & 0x7F);
  } while (c & 0x80);
  return static_cast<int32_t>(value);
}
