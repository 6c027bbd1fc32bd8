#pragma once
// Stops the ALSA library from printing its own diagnostics on standard error
// (missing cards or sequencer); callers report failures themselves.
void quietAlsa();
