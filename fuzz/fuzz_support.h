#pragma once
// What every fuzz target shares: a presenter that keeps the messages instead
// of showing them, a display that shows nothing, and a private scratch
// directory for the files a target writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/errore.h"
#include "platform/interfaccia.h"

// Keeps every message box's text; questions are answered Yes.
class SilentPresenter : public MessagePresenter {
 public:
  int show(const std::string& text, const std::string& caption) override;
  bool ask(const std::string& text, const std::string& caption) override;
  std::vector<std::string> messages;
};

class QuietInterfaccia : public Interfaccia {
 public:
  void SendProgramChange(uint8_t, uint8_t) override {}
  void SendNoteOn(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void SendNoteOff(uint8_t, uint8_t, uint8_t) override {}
  void SendPitchBend(uint8_t, uint8_t, uint8_t) override {}
  void SendTempoChange(int32_t, int) override {}
  void SendTesto(const char*) override {}
  void SendInfo(const char*) override {}
  void SendPanChange(uint8_t, uint8_t) override {}
  void SendVolChange(uint8_t, uint8_t) override {}
  void AggiornaSecondi() override {}
};

// A directory of this process, made on first use and removed at exit.
const std::string& scratchDir();
// Writes size bytes to path, replacing it.
void writeBytes(const std::string& path, const uint8_t* data, size_t size);
// Stops the process with a report on standard error: a broken rule that no
// sanitizer would see.
[[noreturn]] void fuzzFailure(const std::string& what);

// The targets, one per reader of outside input. Each returns 0.
int fuzzMidiLoader(const uint8_t* data, size_t size);
int fuzzSuoList(const uint8_t* data, size_t size);
int fuzzWavDecoder(const uint8_t* data, size_t size);
int fuzzScript(const uint8_t* data, size_t size);
