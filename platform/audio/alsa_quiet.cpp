/*
 * Gives ALSA an error handler that discards each message it receives.
 */
#include "platform/audio/alsa_quiet.h"

#include <alsa/asoundlib.h>

namespace {
void silent(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void quietAlsa() { snd_lib_error_set_handler(&silent); }
