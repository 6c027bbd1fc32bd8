#pragma once
// Subcommands of fonivar-cli. Each returns the process's exit status.
int cmdDump(int argc, char** argv);
int cmdDevices(int argc, char** argv);
int cmdPlay(int argc, char** argv);
int cmdRender(int argc, char** argv);
int cmdLog(int argc, char** argv);
