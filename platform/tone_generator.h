#pragma once

// A square-wave tone generator driven by three properties, as the speaker
// players expect: "Length" (ms), "Frequency" (Hz) and "Action".
class ToneGenerator {
 public:
  virtual ~ToneGenerator() = default;
  virtual void setLength(int ms) = 0;
  virtual void setFrequency(int hz) = 0;
  // 1 sounds one tone of the current frequency and length and returns when it
  // has ended. Values of 0 or below for length or frequency count as 1.
  virtual void setAction(int action) = 0;
  // False while a tone asked for now would not be sounded (its output has
  // stalled): setAction(1) then only lets time pass.
  virtual bool suonerebbe() { return true; }
};
