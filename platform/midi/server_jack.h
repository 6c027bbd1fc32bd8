#pragma once
// Whether a JACK server may be running for this user, told without libjack:
// the socket of the server that JACK_DEFAULT_SERVER names ("default" without
// it), or PipeWire's, whose JACK service stands in for a server. Only then is
// a JACK client opened (which never starts a server), so that listing the
// outputs of a machine without one loads and tries nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

inline bool serverJackForse() {
  struct stat st;
  const char* nome = std::getenv("JACK_DEFAULT_SERVER");
  const std::string server = nome && *nome ? nome : "default";
  const std::string presa = "/dev/shm/jack_" + server + "_" + std::to_string(geteuid()) + "_0";
  if (stat(presa.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
  const char* remoto = std::getenv("PIPEWIRE_REMOTE");
  const std::string nomePipewire = remoto && *remoto ? remoto : "pipewire-0";
  const char* cartella = std::getenv("XDG_RUNTIME_DIR");
  if (nomePipewire[0] != '/' && (!cartella || !*cartella)) return false;
  const std::string pipewire = nomePipewire[0] == '/' ? nomePipewire : std::string(cartella) + "/" + nomePipewire;
  return stat(pipewire.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}
