/*
 * Settles the window's palette in three steps: gather the facts, pick a choice, build its colours.
 * ambienteColori() does the gathering and must run before the application's palette is changed;
 * sceltaTavolozza() and tavolozza() then work only on the facts they are given. The desktop portal
 * is asked over D-Bus, and a failure there counts as no preference.
 */
#include "ui/colori.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

// Compares eight roles in three groups, 24 colours, and stops at the first difference, so a theme
// that changes only the highlight already counts. One that differs only in another role, such as
// Link, does not.
bool tavolozzaDelDesktop(const QPalette& avvio, const QPalette& predefinita) {
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    for (QPalette::ColorRole r : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                  QPalette::Button, QPalette::ButtonText, QPalette::Highlight,
                                  QPalette::HighlightedText})
      if (avvio.color(g, r) != predefinita.color(g, r)) return true;
  return false;
}

Tavolozza sceltaTavolozza(const AmbienteColori& a) {
  const QString r = a.richiesta.trimmed().toLower();
  if (r == QLatin1String("dark")) return Tavolozza::Scura;
  if (r == QLatin1String("grey") || r == QLatin1String("gray") || r == QLatin1String("light"))
    return Tavolozza::Grigia;
  // Other requests, "desktop" and an empty one included, leave the decision to what was detected.
  // A desktop palette is taken before schema is looked at.
  if (tavolozzaDelDesktop(a.avvio, a.predefinita)) return Tavolozza::Desktop;
  return a.schema == 1 ? Tavolozza::Scura : Tavolozza::Grigia;
}

QPalette tavolozza(Tavolozza scelta, const AmbienteColori& a) {
  switch (scelta) {
    case Tavolozza::Desktop:
      return a.avvio;
    case Tavolozza::Scura:
      return tavolozzaScura();
    case Tavolozza::Grigia:
      // The grey is returned after the switch, so a value outside the enumerators gets a palette
      // too.
      break;
  }
  return tavolozzaGrigia();
}

QPalette tavolozzaGrigia() {
  QPalette grigio(QColor(192, 192, 192));  // button colour; the shades follow from it
  grigio.setColor(QPalette::Window, QColor(192, 192, 192));
  grigio.setColor(QPalette::Base, Qt::white);
  grigio.setColor(QPalette::Text, Qt::black);
  grigio.setColor(QPalette::WindowText, Qt::black);
  grigio.setColor(QPalette::ButtonText, Qt::black);
  // These must follow the calls without a group, which write all three groups and would overwrite
  // the disabled greys.
  grigio.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
  grigio.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
  grigio.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
  grigio.setColor(QPalette::Highlight, QColor(0, 0, 128));
  grigio.setColor(QPalette::HighlightedText, Qt::white);
  grigio.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  grigio.setColor(QPalette::ToolTipText, Qt::black);
  return grigio;
}

QPalette tavolozzaScura() {
  const QColor finestra(53, 53, 53), campo(35, 35, 35), testo(230, 230, 230), spento(127, 127, 127);
  QPalette scuro(finestra, finestra);  // button and window; light, mid and dark follow
  scuro.setColor(QPalette::WindowText, testo);
  scuro.setColor(QPalette::ButtonText, testo);
  scuro.setColor(QPalette::Base, campo);
  scuro.setColor(QPalette::AlternateBase, finestra);
  scuro.setColor(QPalette::Text, testo);
  scuro.setColor(QPalette::BrightText, Qt::white);
  scuro.setColor(QPalette::PlaceholderText, spento);
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    scuro.setColor(QPalette::Disabled, r, spento);
  scuro.setColor(QPalette::Highlight, QColor(35, 110, 190));
  scuro.setColor(QPalette::HighlightedText, Qt::white);
  scuro.setColor(QPalette::Link, QColor(100, 170, 255));
  scuro.setColor(QPalette::ToolTipBase, campo);
  scuro.setColor(QPalette::ToolTipText, testo);
  return scuro;
}

namespace {
// The desktop portal's color-scheme (0 none, 1 dark, 2 light), or 0 without
// a portal. A desktop that runs one answers at once; the wait is short so
// that a bus without it never delays the window.
int schemaDelPortale() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return 0;
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  m << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  // No activation: a portal that is not running yet is not started for this.
  m.setAutoStartService(false);
  // Waits at most 300 ms; a timeout or a missing service comes back as an error message, which the
  // next line turns into 0.
  const QDBusMessage r = bus.call(m, QDBus::Block, 300);
  if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return 0;
  QVariant v = r.arguments().first();
  // The value comes wrapped in one or two variants.
  for (int i = 0; i < 3 && v.canConvert<QDBusVariant>(); ++i) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const uint schema = v.toUInt(&ok);
  // A value above 2, or one that is no number, counts as no preference: 1 stays 1, 3 becomes 0.
  return ok && schema <= 2 ? static_cast<int>(schema) : 0;
}
}  // namespace

AmbienteColori ambienteColori() {
  AmbienteColori a;
  a.avvio = QApplication::palette();
  // The factory hands over ownership of the style, so it is deleted on return; the palette is a
  // copy and stays valid.
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  if (fusion) a.predefinita = fusion->standardPalette();
  a.richiesta = qEnvironmentVariable("FONIVAR_PALETTE");
  a.schema = schemaDelPortale();
  // Looked at only when the portal gave no preference, so its light (2) is not overruled. The
  // variant must follow a colon: "Name:dark" matches, "Name-dark" does not.
  if (a.schema == 0 && qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark"), Qt::CaseInsensitive))
    a.schema = 1;
  return a;
}
