#pragma once
// Results of the operations that show their own failures.
#include <cstdint>

// 0 done; -1 the file ended where a track was due (reading a track only);
// -2 failed, after the operation's messages were shown.
enum [[nodiscard]] Esito : int8_t { kFatto = 0, kFineFile = -1, kFallito = -2 };

// Taking a memory zone: 1 taken; -2 refused, after its message.
enum [[nodiscard]] EsitoZona : int8_t { kZonaPresa = 1, kZonaNegata = -2 };
