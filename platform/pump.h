#pragma once

// Handles one pending user-interface event, if any, and returns. The players
// call it once per turn of their waiting loops; commands of the user run as
// nested calls inside it.
class Pump {
 public:
  virtual ~Pump() = default;
  virtual void pumpOne() = 0;
};
