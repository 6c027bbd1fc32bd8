#pragma once
// The locale's variables of the environment set for a scope, the others of
// them unset; no catalogue is in use before and after.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/catalogo.h"

class AmbienteLingua {
 public:
  explicit AmbienteLingua(const std::map<std::string, std::string>& valori) {
    for (const char* nome : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
      const char* v = std::getenv(nome);
      salvati_[nome] = v ? std::optional<std::string>(v) : std::nullopt;
      unsetenv(nome);
    }
    for (const auto& [nome, valore] : valori) setenv(nome.c_str(), valore.c_str(), 1);
    nessunCatalogo();
  }
  AmbienteLingua(const std::string& nome, const std::string& valore)
      : AmbienteLingua(std::map<std::string, std::string>{{nome, valore}}) {}
  ~AmbienteLingua() {
    for (const auto& [nome, valore] : salvati_) {
      if (valore)
        setenv(nome.c_str(), valore->c_str(), 1);
      else
        unsetenv(nome.c_str());
    }
    nessunCatalogo();
  }
  AmbienteLingua(const AmbienteLingua&) = delete;
  AmbienteLingua& operator=(const AmbienteLingua&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> salvati_;
};
