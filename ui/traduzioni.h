#pragma once
// The window's languages: its own texts through Qt's translations
// (fonivar_LANG.qm), the core's through its catalogue (platform/catalogo.h),
// both for the languages the environment asks for, so that they agree.
#include <QTranslator>
#include <memory>
#include <string>

// For a program in cartellaProgramma: the window's translations from
// translations/ beside it (a build tree), else ../share/fonivar/translations
// from it (installed), installed in the application for as long as the
// result lives; null, with the source texts, when no catalogue matches. The
// core's catalogue is loaded (or none) in the same way.
std::unique_ptr<QTranslator> installaTraduzioni(const std::string& cartellaProgramma);
