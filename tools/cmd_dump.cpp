#include "tools/commands.h"
int cmdDump(int, char**) { return 2; }
