#pragma once
// The window's colours: the desktop's palette where the desktop sets one,
// light or dark; the grey dialog's where it sets none; a dark one when the
// desktop prefers dark but gives Qt no palette, or when the user asks.
#include <QPalette>
#include <QString>

enum class Tavolozza { Grigia, Desktop, Scura };

// What the desktop and the user say about colours.
struct AmbienteColori {
  QPalette avvio;        // the application's palette at start: the platform theme's
  QPalette predefinita;  // Qt's own, which it uses when no theme supplies one
  int schema = 0;        // the desktop's colour scheme: 0 no preference, 1 dark, 2 light
  QString richiesta;     // FONIVAR_PALETTE: "dark", "grey" (or "light"), "desktop" (or unset)
};

// True when avvio is a palette of the desktop's and not Qt's own.
bool tavolozzaDelDesktop(const QPalette& avvio, const QPalette& predefinita);
// The palette the window takes: the user's request first; then the
// desktop's palette, when it sets one; then the dark one where the desktop
// prefers dark; else the grey.
Tavolozza sceltaTavolozza(const AmbienteColori& a);
// The palette of a choice (the desktop's is a.avvio).
QPalette tavolozza(Tavolozza scelta, const AmbienteColori& a);

// The grey dialog: buttons and window light grey (192, 192, 192), white
// fields, black texts, a navy selection.
QPalette tavolozzaGrigia();
// A dark grey window with light texts, for dark desktops.
QPalette tavolozzaScura();

// The environment of this run: the application's palette now (call before
// any palette is set), Fusion's standard palette, FONIVAR_PALETTE, and the
// desktop's colour scheme from the desktop portal's settings (or GTK_THEME's
// ":dark").
AmbienteColori ambienteColori();
