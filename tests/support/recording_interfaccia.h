/*
 * Turns each display call into a word followed by its arguments and appends it to one public list,
 * so a test can compare the content of the calls and their order across kinds.
 */
#pragma once
// A display bridge that logs every call as one line of text.
#include <string>
#include <vector>

#include "platform/interfaccia.h"

class RecordingInterfaccia : public Interfaccia {
 public:
  // Numbers are logged in decimal: SendProgramChange(9, 0) gives "program 9 0".
  void SendProgramChange(uint8_t c, uint8_t p) override { add("program " + n(c) + " " + n(p)); }
  void SendNoteOn(uint8_t c, uint8_t k, uint8_t v, uint8_t s) override {
    add("noteon " + n(c) + " " + n(k) + " " + n(v) + " " + n(s));
  }
  void SendNoteOff(uint8_t c, uint8_t k, uint8_t v) override { add("noteoff " + n(c) + " " + n(k) + " " + n(v)); }
  void SendPitchBend(uint8_t c, uint8_t a, uint8_t b) override { add("bend " + n(c) + " " + n(a) + " " + n(b)); }
  void SendTempoChange(int32_t t, int i) override { add("tempo " + std::to_string(t) + " " + std::to_string(i)); }
  // The text is copied into the log, so the caller may reuse its buffer; t must not be null.
  void SendTesto(const char* t) override { add(std::string("testo ") + t); }
  void SendInfo(const char* t) override { add(std::string("info ") + t); }
  void SendPanChange(uint8_t c, uint8_t v) override { add("pan " + n(c) + " " + n(v)); }
  void SendVolChange(uint8_t c, uint8_t v) override { add("vol " + n(c) + " " + n(v)); }
  void AggiornaSecondi() override { add("secondi"); }

  // Grows until the test clears it.
  std::vector<std::string> calls;

 private:
  static std::string n(uint8_t v) { return std::to_string(static_cast<int>(v)); }
  void add(std::string s) { calls.push_back(std::move(s)); }
};
