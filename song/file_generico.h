#pragma once
// The file layer under the song loader: one file opened for binary reading,
// with big-endian and variable-length reading primitives. Failures are
// reported in-band as -2 (see each operation).
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

class FileGenerico {
 public:
  // Opens path read-only. errore is 0 on success; on failure "Non esiste il
  // file" is shown and errore is -2.
  FileGenerico(const char* path, int8_t& errore);

  // Whether the path "-" names standard input, as on the command line, whose
  // front end sets it: read whole into memory, at most limiteMemoria() bytes
  // ("Memoria Esaurita leggendo il file" past them), the first time it is
  // opened, and the same bytes every time after; a stop asked for while it
  // waits for them ends the open without a message. Unset, "-" is a file.
  static bool TrattinoIngresso;
  ~FileGenerico();
  FileGenerico(const FileGenerico&) = delete;
  FileGenerico& operator=(const FileGenerico&) = delete;

  // Next byte 0..255, counted off AncoraDaLeggere; -2 (after "Fine File
  // Prematura") at end of file. Inline: the loader calls it once a byte.
  [[nodiscard]] int LeggiC() {
    int c = getc_unlocked(File);
    if (c == EOF) return finePrematura();
    // A chunk length past 2^31 counts on down through the wrap, as every
    // 32-bit count of the file does.
    AncoraDaLeggere = static_cast<int32_t>(static_cast<uint32_t>(AncoraDaLeggere) - 1u);
    return c;
  }
  static int32_t to32bit(int a, int b, int c, int d);
  // Four bytes, most significant first; -2 as soon as one cannot be read.
  [[nodiscard]] int32_t Leggi32bit();
  static int to16bit(int a, int b);
  // Two bytes, most significant first, as a signed 16-bit value; -2 on failure.
  [[nodiscard]] int16_t Leggi16bit();
  // Reads strlen(tag) bytes straight from the stream (not counted, no message
  // at end of file) and compares them with tag. Returns the last byte when all
  // match; -2 on a mismatch (after "Si aspettavano i caratteri " + tag); -1
  // when the file ended at the first byte, -2 when it ended later.
  [[nodiscard]] int8_t LeggiCaratteri(const char* tag);
  // A variable-length quantity; only its low 32 bits are kept. -2 on failure.
  [[nodiscard]] int32_t LeggiVari();

  std::FILE* File = nullptr;
  // The Standard MIDI File inside a RIFF RMID file, read from memory; empty
  // for a plain file.
  std::vector<uint8_t> Avvolto;
  uint8_t Aperto = 0;
  char NomeFile[PATH_MAX] = {};
  // Read from standard input: there is no folder, and no .suo list, beside it.
  uint8_t DaIngresso = 0;
  int32_t AncoraDaLeggere = 0;

 private:
  // File's buffer; it outlives File.
  std::vector<char> buffer_;
  // Standard input as a stream, or nullptr after its message.
  static std::FILE* apriIngresso();
  // LeggiC at end of file: the message, then -2.
  static int finePrematura();
  // A RIFF RMID file (of dimensione bytes) is read from the start of its
  // data chunk to the end of it, as if that were the whole file; any other
  // file from its first byte.
  void apriAvvolto(long long dimensione);
};
