/*
 * Holds the table of keyboard shortcuts and shows it in a dialog, grouped by where each one
 * applies. groupShortcutEntries() turns the flat table into groups in the order of
 * shortcutScopeOrder(), leftColumnGroupCount() finds where to split them, and column() builds the
 * labels for each side. The window's width on opening decides between one and two columns and sets
 * the dialog's width to match. The table is display text only: changing a row here changes no
 * key's effect.
 */
#include "help/centre/ShortcutOverview.h"

#include "shell/ViewLog.h"
#include "ui/feedback/Dialog.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane::help {

// The scope text is the grouping key and has to match shortcutScopeOrder() to the letter, the dash
// in "Kalender – Schnellansicht" included. Within a scope the rows appear in the order they have
// here. The key text is no unique id: "Esc" stands in four scopes.
const QList<ShortcutHelpEntry>& shortcutHelpEntries() {
  static const QList<ShortcutHelpEntry> entries = {
      {QStringLiteral("Esc"), QStringLiteral("Dialog, Menü, Hilfe oder Detail-Ansicht schließen"), QStringLiteral("Überall")},
      {QStringLiteral("F1"), QStringLiteral("Hilfe öffnen"), QStringLiteral("Überall")},
      {QStringLiteral("F2"), QStringLiteral("Terminplaner öffnen (Patientenauswahl)"), QStringLiteral("Überall")},
      {QStringLiteral("F3"), QStringLiteral("Warteliste öffnen"), QStringLiteral("Überall")},
      {QStringLiteral("F4"), QStringLiteral("Kalender öffnen, Tagesansicht auf heute"), QStringLiteral("Überall")},
      {QStringLiteral("F5"), QStringLiteral("Patientenübersicht öffnen"), QStringLiteral("Überall")},
      {QStringLiteral("F6"), QStringLiteral("KI-Scanner öffnen"), QStringLiteral("Überall")},
      {QStringLiteral("F9"), QStringLiteral("App sperren"), QStringLiteral("Überall")},
      {QStringLiteral("Strg/Cmd + S"), QStringLiteral("Speichern"), QStringLiteral("Überall")},
      {QStringLiteral("Strg/Cmd + F"), QStringLiteral("In die Suche springen"), QStringLiteral("Überall")},
      {QStringLiteral("Strg/Cmd + N (nur Desktop-App)"), QStringLiteral("Erstellen im aktuellen Bereich (Patient, Therapeut, Behandlung …)"), QStringLiteral("Überall")},
      {QStringLiteral("Strg/Cmd + P"), QStringLiteral("Drucken (Rechnung, Rezeptscan, Termine, Bild, Dokument, Liste „Alle Termine\")"), QStringLiteral("Überall")},
      {QStringLiteral("Strg/Cmd + 1–9"), QStringLiteral("Detail-Ansicht: Tab wechseln"), QStringLiteral("Überall")},
      {QStringLiteral("H"), QStringLiteral("Heute"), QStringLiteral("Kalender")},
      {QStringLiteral("T / W / 9"), QStringLiteral("Tag, Woche bzw. 9 Wochen"), QStringLiteral("Kalender")},
      {QStringLiteral("A"), QStringLiteral("Alle Termine"), QStringLiteral("Kalender")},
      {QStringLiteral("Esc"), QStringLiteral("Aufgenommenen Termin zurücklegen („Termin verschieben\" abbrechen)"), QStringLiteral("Kalender")},
      {QStringLiteral("Pfeil links/rechts"), QStringLiteral("Vorheriger/nächster Tag bzw. Woche"), QStringLiteral("Kalender")},
      {QStringLiteral("Shift + Klick"), QStringLiteral("Schnellansicht der Rezept-Termine statt Termin-Detail"), QStringLiteral("Kalender")},
      {QStringLiteral("Strg/Cmd + Klick"), QStringLiteral("Auf einem Termin: Bericht erstellen oder bearbeiten"), QStringLiteral("Kalender")},
      {QStringLiteral("Strg/Cmd + Klick oder Ziehen"), QStringLiteral("Auf freier Zeit: Patiententermin, Freier Termin oder Abwesenheit wählen"), QStringLiteral("Kalender")},
      {QStringLiteral("Strg/Cmd + Klick"), QStringLiteral("Beim Sporttherapeuten: Paralleltermin auf belegter Zeit anlegen"), QStringLiteral("Kalender")},
      {QStringLiteral("Esc"), QStringLiteral("Schnellansicht schließen"), QStringLiteral("Kalender – Schnellansicht")},
      {QStringLiteral("Pfeil hoch/runter"), QStringLiteral("Termin darüber/darunter in derselben Spalte"), QStringLiteral("Kalender – Schnellansicht")},
      {QStringLiteral("Enter"), QStringLiteral("Markierten Termin im Termin-Detail öffnen"), QStringLiteral("Kalender – Schnellansicht")},
      {QStringLiteral("Pfeil links/rechts"), QStringLiteral("Nächstgelegener Termin in der Nachbarspalte"), QStringLiteral("Kalender – Schnellansicht")},
      {QStringLiteral("S"), QStringLiteral("Vergangenen Termin als stattgefunden setzen"), QStringLiteral("Kalender – Schnellansicht")},
      {QStringLiteral("Pfeil links/rechts"), QStringLiteral("Als Therapeut: vorheriger/nächster Termin des Tages"), QStringLiteral("Termin")},
      {QStringLiteral("Strg/Cmd + Enter"), QStringLiteral("Vergangenen Termin als stattgefunden markieren"), QStringLiteral("Termin")},
      {QStringLiteral("Enter"), QStringLiteral("Patient erstellen: nächster Schritt, zuletzt anlegen"), QStringLiteral("Patienten")},
      {QStringLiteral("Pfeil links/rechts (oder Bild auf/ab)"), QStringLiteral("Bildvorschau: vorheriges/nächstes Bild"), QStringLiteral("Patienten")},
      {QStringLiteral("Tab"), QStringLiteral("Rechnungsposition: von der Beschreibung zur Menge"), QStringLiteral("Abrechnung")},
      {QStringLiteral("Enter"), QStringLiteral("Bestätigen (nicht bei Löschen, Verwerfen, Senden)"), QStringLiteral("Dialoge")},
      {QStringLiteral("Strg/Cmd + S"), QStringLiteral("Dialog mit „Speichern\": speichern"), QStringLiteral("Dialoge")},
      {QStringLiteral("Pfeil hoch/runter"), QStringLiteral("Vorschlag in der Liste wählen"), QStringLiteral("Eingabefelder")},
      {QStringLiteral("Enter"), QStringLiteral("Gewählten Vorschlag übernehmen"), QStringLiteral("Eingabefelder")},
      {QStringLiteral("Esc"), QStringLiteral("Vorschlagsliste schließen"), QStringLiteral("Eingabefelder")},
      {QStringLiteral("Enter"), QStringLiteral("Bogen-Editor: nächste Option hinzufügen"), QStringLiteral("Eingabefelder")},
      {QStringLiteral("Backspace"), QStringLiteral("Bogen-Editor: leere Option löschen"), QStringLiteral("Eingabefelder")}};
  return entries;
}

// The order of the groups on screen, first down the left column and then down the right. A scope
// used in the table but absent here still appears, after these.
const QStringList& shortcutScopeOrder() {
  static const QStringList order = {QStringLiteral("Überall"),       QStringLiteral("Kalender"),
                                    QStringLiteral("Kalender – Schnellansicht"), QStringLiteral("Termin"),
                                    QStringLiteral("Patienten"),     QStringLiteral("Abrechnung"),
                                    QStringLiteral("Dialoge"),       QStringLiteral("Eingabefelder")};
  return order;
}

// Two passes: first the scopes of `order` that have entries, then the remaining scopes as they
// first occur. With the order A, B and entries of the scopes B, C, A, C the groups are A, B, C.
// `order` must not name a scope twice, as the first pass would then add its group twice.
QList<ShortcutGroup> groupShortcutEntries(const QList<ShortcutHelpEntry>& entries, const QStringList& order) {
  QList<ShortcutGroup> groups;
  // Searches the whole list, so entries of one scope end up together even when they are scattered,
  // and keep their order.
  auto entriesOf = [&entries](const QString& scope) {
    QList<ShortcutHelpEntry> out;
    for (const ShortcutHelpEntry& e : entries)
      if (e.scope == scope) out << e;
    return out;
  };
  QStringList seen;
  for (const QString& scope : order) {
    QList<ShortcutHelpEntry> of = entriesOf(scope);
    if (of.isEmpty()) continue;
    groups << ShortcutGroup{scope, of};
    seen << scope;
  }
  for (const ShortcutHelpEntry& e : entries) {
    // Skips scopes of the first pass and those this pass has already added, so a scope with
    // several entries gives one group.
    if (seen.contains(e.scope)) continue;
    groups << ShortcutGroup{e.scope, entriesOf(e.scope)};
    seen << e.scope;
  }
  return groups;
}

// Each group weighs its entries plus one for the heading. Groups go to the left for as long as
// their middle lies within the first half of the total. The present table weighs 14, 10, 6, 3, 3,
// 2, 3 and 6, together 47: the second group's middle is at 14 + 5 = 19, within 23.5, the third's
// at 24 + 3 = 27, beyond it. So two groups go left, 24 against 23.
int leftColumnGroupCount(const QList<ShortcutGroup>& groups) {
  double total = 0;
  for (const ShortcutGroup& g : groups) total += double(g.second.size()) + 1;
  double running = 0;
  int left = 0;
  for (const ShortcutGroup& g : groups) {
    // A double, so that half of an odd weight is not cut off (3 gives 1.5).
    const double count = double(g.second.size()) + 1;
    // The first group is taken whatever its size, so the left column is empty only if there are no
    // groups. Leaving the loop at the first group that does not fit keeps the groups in order
    // across both columns.
    if (running != 0 && running + count / 2 > total / 2) break;
    running += count;
    ++left;
  }
  return left;
}

// The same limit of 900 stands in both functions and has to be changed in both: 899 gives one
// column in a dialog of 520, 900 gives two in one of 960. Otherwise two columns could land in the
// narrow dialog.
bool shortcutOverviewTwoColumns(int windowWidth) { return windowWidth >= 900; }
int shortcutOverviewDialogWidth(int windowWidth) { return windowWidth >= 900 ? 960 : 520; }

namespace {

QWidget* keyCap(const QString& keys, const QColor& text) {
  auto* cap = new QLabel(keys);
  QFont font(QStringLiteral("Menlo"));
  // Tried in this order, as no single one of these fonts is present on every system; the style
  // hint asks for another monospaced font if none is found.
  font.setFamilies({QStringLiteral("Menlo"), QStringLiteral("Consolas"), QStringLiteral("Courier New"),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::Monospace);
  font.setWeight(QFont::DemiBold);
  cap->setFont(font);
  // One line where it fits in 200 pixels, wrapped at that width otherwise.
  const int oneLine = QFontMetrics(font).horizontalAdvance(keys) + 2 * 8 + 2;
  // The sum above adds the style sheet's padding of 8 and border of 1 on either side, so those
  // numbers must change together. Keys 182 pixels wide make exactly 200 and stay on one line; 183
  // wraps. The width is fixed because a wrapping label would otherwise choose a width of its own.
  if (oneLine > 200) {
    cap->setWordWrap(true);
    cap->setFixedWidth(200);
  }
  // Fill and border are the text colour at 12 % and 40 %, so the cap follows the theme. The
  // colours are written with their alpha, or the style sheet would paint them solid.
  QColor fill = text;
  fill.setAlphaF(0.12);
  QColor border = text;
  border.setAlphaF(0.40);
  cap->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                    "padding: 4px 8px; }")
                         .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  return cap;
}

QWidget* column(const QList<ShortcutGroup>& groups, const QColor& text) {
  auto* w = new QWidget;
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  bool first = true;
  for (const ShortcutGroup& g : groups) {
    if (!first) layout->addSpacing(12);  // 16 between groups with the rows' 4
    first = false;
    auto* heading = new ui::TitleText(g.first);
    heading->setObjectName(QStringLiteral("shortcut_scope"));
    layout->addWidget(heading);
    for (const ShortcutHelpEntry& e : g.second) {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      // At the top, so that the cap stays level with the first line when the action's text wraps;
      // the action takes the rest of the width.
      row->addWidget(keyCap(e.keys, text), 0, Qt::AlignTop);
      auto* action = new ui::AppText(e.action);
      row->addWidget(action, 1);
      layout->addLayout(row);
    }
  }
  // Keeps the rows together at the top when the other column is taller.
  layout->addStretch(1);
  return w;
}

}  // namespace

ShortcutOverview::ShortcutOverview(bool twoColumns, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shortcut_overview"));
  shell::noteRootView(this);
  const QList<ShortcutGroup> groups = groupShortcutEntries(shortcutHelpEntries(), shortcutScopeOrder());
  const QColor text = ui::onPrimaryColor(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  // A single column holds every group, so no split is worked out.
  if (!twoColumns) {
    row->addWidget(column(groups, text));
    columns_ = 1;
    return;
  }
  // Both calls cut at the same index, so no group is lost or shown twice, and the equal stretch
  // gives both columns the same share of the width. If everything fits on the left, the right
  // column is simply empty.
  const int left = leftColumnGroupCount(groups);
  row->addWidget(column(groups.mid(0, left), text), 1);
  row->addWidget(column(groups.mid(left), text), 1);
  columns_ = 2;
}

// One reading of the window's width decides both the columns and the dialog's width, so the two
// agree. It is taken on opening: resizing the window later does not regroup the list. The dialog's
// answer is dropped, so a caller learns only that the dialog has finished.
QCoro::Task<void> showShortcutOverview(QWidget* context, std::optional<QColor> accent) {
  const int windowWidth = ui::windowSizeOf(context).width();
  ui::AppDialogParams p;
  p.title = QStringLiteral("Tastenkürzel");
  p.body = new ShortcutOverview(shortcutOverviewTwoColumns(windowWidth));
  p.width = shortcutOverviewDialogWidth(windowWidth);
  p.confirmLabel = QStringLiteral("Alles klar");
  p.cancelLabel.clear();
  p.backgroundColor = accent;
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context, std::move(p));
  co_await std::move(showing);
}

}  // namespace tolvane::help
