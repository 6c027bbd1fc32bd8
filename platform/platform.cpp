#include "platform/platform.h"

namespace {
Platform current;
}

Platform& piattaforma() { return current; }

Platform setPlatform(const Platform& p) {
  Platform old = current;
  current = p;
  return old;
}
