/*
 * Finds out what lies under a point of a window and explains it in German. findTarget builds the
 * chain of widgets from the root to the point, weighs self-explaining regions against ordinary
 * controls and falls back to plain labels; the result is a TolTarget with caption, tooltip, badge,
 * area and texts. describe turns that target into a sentence, using the primary table first, then
 * the glossary, then the tooltip. explain hands the sentence to the hint service together with a
 * prepared follow-up question. Points and rectangles travel in window coordinates and are mapped
 * to a widget where it is asked.
 */
#include "help/explain/TolElementExplainer.h"

#include "help/hints/TolHintService.h"
#include "ui/components/Badges.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/guide/ExplainedArea.h"
#include "ui/guide/TolExplainRegion.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace tolvane::help {

namespace {

const QString kOpen = QString::fromUtf8("\u201E");
const QString kClose = QString::fromUtf8("\u201C");
QString quoted(const QString& s) { return kOpen + s + kClose; }

// The primary table: the main areas and the commonest buttons.
const QHash<QString, QString>& primaryTable() {
  // Keys must already have the form tolLookupKey returns: lower case, no quotation marks, no
  // trailing count or colon. An entry written as "Termine" would never be found. The table is
  // built on first use and then shared.
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> t;
    auto add = [&t](const char* key, const char* text) { t.insert(QString::fromUtf8(key), QString::fromUtf8(text)); };
    add("termine", "Der Kalender der Praxis: Termine ansehen, per Klick in eine freie Zeit anlegen und per Ziehen "
                   "verschieben. Dazu Terminplaner, Warteliste und offene Terminanfragen.");
    add("patienten", "Alle Patienten der Praxis mit Akte: Stammdaten, Rezepte, Termine, Dokumente, Fragebögen und "
                     "Rechnungen.");
    add("therapeuten", "Das Team: Arbeitszeiten, Abwesenheiten, Behandlungen je Therapeut und die Farbe im Kalender.");
    add("abrechnung", "Rechnungen erstellen und verschicken, offene Beträge und Mahnungen im Blick, Zahlungseingänge "
                      "zuordnen.");
    add("nachrichten", "Alle E-Mails und Briefe an Patienten: was gesendet wurde, was auf Freigabe wartet und was im "
                       "Briefversand liegt.");
    add("statistik", "Kennzahlen der Praxis: Umsatz, Termine, Ausfälle und Auslastung über die Zeit.");
    add("praxis", "Alles zur eigenen Praxis: Stammdaten, Einstellungen, Leistungen, Benutzer und Vorlagen.");
    add("profil", "Das eigene Konto: Name, Passwort, Hinweise von Tol und die App-Version.");
    add("mehr", "Weitere Bereiche des Menüs, die unten keinen Platz haben.");
    add("speichern", "Speichert die Eingaben dieses Datensatzes. Einstellungen speichern sich dagegen sofort beim "
                     "Ändern.");
    add("abbrechen", "Schließt ohne zu speichern. Bei ungespeicherten Eingaben kommt vorher eine Rückfrage.");
    add("löschen", "Entfernt den Eintrag. Vorher kommt immer eine Rückfrage.");
    add("senden / drucken", "Verschickt das Dokument per E-Mail, druckt es oder lädt es herunter — alles über diesen "
                            "einen Knopf.");
    add("drucken", "Öffnet den Druckdialog für dieses Dokument.");
    add("terminplaner", "Plant alle Termine eines Rezepts auf einmal: Wunschzeiten eingeben, passende freie Zeiten "
                        "wählen, gesammelt erstellen.");
    add("rechnung erstellen", "Öffnet den Rechnungs-Editor mit den abrechenbaren Terminen. Erst „final erstellen\" "
                              "vergibt die Rechnungsnummer.");
    add("freigeben", "Schickt die vorbereitete E-Mail jetzt ab.");
    add("briefversand", "Briefe mit erzeugtem Briefkopf drucken oder auf eigenes, vorbedrucktes Briefpapier — dann "
                        "ohne Kopf und Fußzeile.");
    add("absenderzeile", "Die kleine Absenderzeile über der Anschrift. Steht sie schon auf dem eigenen Briefpapier, "
                         "lässt sie sich hier ausblenden.");
    add("rezept-scan", "Wie Rezeptfotos ausgelesen werden: per KI oder per Texterkennung direkt auf dem Gerät.");
    add("online-buchung", "Ob Patienten selbst über die Patienten-App buchen — sofort fest oder erst nach Bestätigung "
                          "durch die Praxis.");
    return t;
  }();
  return table;
}

// ---- reading widgets ----

QRect windowRect(const QWidget* w) {
  const QWidget* top = w->window();
  return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
}

// False for null and for a widget whose width or height is zero, which has no area to point at or
// highlight.
bool laidOut(const QWidget* w) { return w && !w->size().isEmpty(); }

std::optional<QString> plainOf(const QString& text) {
  // Labels and tooltips may hold HTML; its tags must not reach the explanation or a lookup key.
  // Both ways end in tolNormalizedText, so blank text becomes no value.
  if (Qt::mightBeRichText(text)) return tolNormalizedText(QTextDocumentFragment::fromHtml(text).toPlainText());
  return tolNormalizedText(text);
}

bool isBadge(const QWidget* w) { return qobject_cast<const ui::CountBadge*>(w) || qobject_cast<const ui::StatusDot*>(w); }

// The text a widget shows of its own (not its children's).
std::optional<QString> ownText(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return plainOf(label->text());
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return tolNormalizedText(button->text());
  if (auto* chip = qobject_cast<const ui::ChoiceChip*>(w)) return tolNormalizedText(chip->label());
  return std::nullopt;
}

// Depth first below (and including) the element; each text widget counts
// once and is not searched further; badges are skipped.
void collectTexts(const QWidget* w, QStringList& out, int limit, bool distinct) {
  // The limit is tested before anything is added, so the list never grows past it. Badges are left
  // out because badgeOf reports them separately.
  if (out.size() >= limit || !w || isBadge(w)) return;
  // A label or button without usable text, for example one that shows just an icon glyph, gives no
  // value here, and the search goes on in its children.
  if (const std::optional<QString> t = ownText(w)) {
    if (!distinct || !out.contains(*t)) out << *t;
    return;
  }
  for (QObject* child : w->children()) {
    auto* cw = qobject_cast<QWidget*>(child);
    // Child windows such as dialogs are not part of the element. isHidden skips what was
    // explicitly hidden, while isVisible would also reject children whose parent is not shown yet.
    if (!cw || cw->isWindow() || cw->isHidden()) continue;
    collectTexts(cw, out, limit, distinct);
    if (out.size() >= limit) return;
  }
}

// What a widget counts as. strong marks a known control class; a weak result is inferred from an
// editor parent or the cursor, and findTarget then looks further out for a strong one.
struct Classified {
  TolTargetKind kind;
  bool strong;
};

// The order of the tests decides, since several classes derive from one another. Tab bars and item
// views count only where a tab or item lies under the point. The cursor test also asks for
// WA_SetCursor, because cursor() otherwise reports the parent's cursor and any child of a tap area
// would pass as one itself.
std::optional<Classified> classify(const QWidget* w, QPoint windowPoint) {
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
      qobject_cast<const QAbstractSpinBox*>(w))
    return Classified{TolTargetKind::field, true};
  // An editable combo box takes typed text and is described as a field; a fixed one only opens a
  // choice, like a button.
  if (auto* combo = qobject_cast<const QComboBox*>(w))
    return Classified{combo->isEditable() ? TolTargetKind::field : TolTargetKind::button, true};
  // Must stand before the QAbstractButton test: check boxes and radio buttons derive from that
  // class and would come out as plain buttons.
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) || qobject_cast<const ui::AppSwitch*>(w))
    return Classified{TolTargetKind::toggle, true};
  if (auto* bar = qobject_cast<const QTabBar*>(w)) {
    if (bar->tabAt(bar->mapFrom(bar->window(), windowPoint)) >= 0) return Classified{TolTargetKind::tab, true};
    return std::nullopt;
  }
  if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const ui::ChoiceChip*>(w))
    return Classified{TolTargetKind::button, true};
  if (auto* view = qobject_cast<const QAbstractItemView*>(w)) {
    // indexAt expects viewport coordinates, which differ from the view's own by headers and frame.
    const QPoint at = view->viewport()->mapFrom(view->window(), windowPoint);
    if (view->indexAt(at).isValid()) return Classified{TolTargetKind::button, true};
    return std::nullopt;
  }
  // An inner editor of a text field.
  if (w->parentWidget() && (qobject_cast<const QTextEdit*>(w->parentWidget()) ||
                            qobject_cast<const QPlainTextEdit*>(w->parentWidget())))
    return Classified{TolTargetKind::field, false};
  // A self-made tap area: it shows the pointing hand.
  if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor)
    return Classified{TolTargetKind::button, false};
  return std::nullopt;
}

QModelIndex rowAt(const QAbstractItemView* view, QPoint windowPoint) {
  return view->indexAt(view->viewport()->mapFrom(view->window(), windowPoint));
}

// For tab bars and item views the caption is that of the tab or item under the point, not of the
// whole widget. Fields try the accessible name, then the enclosing form field, then the
// placeholder. Typed content is not used as a caption.
std::optional<QString> labelOf(const QWidget* w, TolTargetKind kind, QPoint windowPoint) {
  if (auto* bar = qobject_cast<const QTabBar*>(w)) {
    const int tab = bar->tabAt(bar->mapFrom(bar->window(), windowPoint));
    return tab >= 0 ? tolNormalizedText(bar->tabText(tab)) : std::nullopt;
  }
  if (auto* view = qobject_cast<const QAbstractItemView*>(w)) {
    const QModelIndex index = rowAt(view, windowPoint);
    return index.isValid() ? tolNormalizedText(index.data(Qt::DisplayRole).toString()) : std::nullopt;
  }
  if (kind == TolTargetKind::field) {
    if (auto t = tolNormalizedText(w->accessibleName())) return t;
    // The kit's text field carries its caption as its accessible name.
    for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
      if (qobject_cast<const ui::FormTextField*>(up)) {
        if (auto t = tolNormalizedText(up->accessibleName())) return t;
        // Stops at the nearest form field even if it has no name, so a field does not take the
        // caption of one further out.
        break;
      }
    }
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return tolNormalizedText(line->placeholderText());
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return tolNormalizedText(plain->placeholderText());
    return std::nullopt;
  }
  if (auto t = tolNormalizedText(w->accessibleName())) return t;
  QStringList texts;
  // A composed button or tile often spreads its caption over several labels; the first three are
  // joined, repeated ones included.
  collectTexts(w, texts, 3, false);
  if (texts.isEmpty()) return std::nullopt;
  QString joined = texts.join(QLatin1Char(' '));
  // Keeps the caption within 60 characters: 75 characters become the first 59 plus the ellipsis.
  if (joined.size() > 60) joined = joined.left(59).trimmed() + QString::fromUtf8("…");
  return joined;
}

// The tooltip of the tab or item under the point goes before that of the whole widget.
std::optional<QString> ownTooltip(const QWidget* w, QPoint windowPoint) {
  if (auto* bar = qobject_cast<const QTabBar*>(w)) {
    const int tab = bar->tabAt(bar->mapFrom(bar->window(), windowPoint));
    if (tab >= 0)
      if (auto t = plainOf(bar->tabToolTip(tab))) return t;
  }
  if (auto* view = qobject_cast<const QAbstractItemView*>(w)) {
    const QModelIndex index = rowAt(view, windowPoint);
    if (index.isValid())
      if (auto t = plainOf(index.data(Qt::ToolTipRole).toString())) return t;
  }
  return plainOf(w->toolTip());
}

// chain: outermost first.
std::optional<QString> tooltipAt(const QList<QWidget*>& chain, int i, QPoint windowPoint) {
  // Outward first, through at most 20 ancestors. The walk ends at another control, so a button
  // inside a tappable card does not borrow the card's tooltip.
  for (int j = i, steps = 0; j >= 0 && steps <= 20; --j, ++steps) {
    if (j != i && classify(chain[j], windowPoint)) break;
    if (auto t = ownTooltip(chain[j], windowPoint)) return t;
  }
  // Then inward towards the point. A BadgedIcon ends the walk, because badgeOf reads its tooltip
  // as the meaning of the badge.
  for (int j = i + 1; j < chain.size(); ++j) {
    if (qobject_cast<const ui::BadgedIcon*>(chain[j])) break;
    if (auto t = ownTooltip(chain[j], windowPoint)) return t;
  }
  return std::nullopt;
}

const QWidget* badgeBelow(const QWidget* w, QPoint windowPoint) {
  if (!w || w->isHidden()) return nullptr;
  // Three extra pixels on each side make small badges easier to hit. Parent rectangles are not
  // tested, so a badge that sticks out of its parent is found too.
  if (isBadge(w) && windowRect(w).adjusted(-3, -3, 3, 3).contains(windowPoint)) return w;
  for (QObject* child : w->children()) {
    auto* cw = qobject_cast<QWidget*>(child);
    if (!cw || cw->isWindow()) continue;
    if (const QWidget* found = badgeBelow(cw, windowPoint)) return found;
  }
  return nullptr;
}

std::optional<TolBadgeInfo> badgeOf(const QWidget* w, QPoint windowPoint) {
  const QWidget* badge = badgeBelow(w, windowPoint);
  if (!badge) return std::nullopt;
  TolBadgeInfo info;
  if (auto* count = qobject_cast<const ui::CountBadge*>(badge)) {
    bool ok = false;
    // A capped count such as "99+" is read as 99. Text that is no number leaves the count unset,
    // and the badge is then described like a dot.
    const int n = count->text().remove(QLatin1Char('+')).toInt(&ok);
    if (ok) info.count = n;
  }
  int steps = 0;
  // The meaning of a badge comes from the nearest tooltip above it, up to and including the
  // BadgedIcon that holds it, and at most 25 levels up.
  for (const QWidget* up = badge->parentWidget(); up && steps < 25; up = up->parentWidget(), ++steps) {
    if (qobject_cast<const ui::BadgedIcon*>(up)) {
      if (!info.hint) info.hint = plainOf(up->toolTip());
      break;
    }
    if (!info.hint) info.hint = plainOf(up->toolTip());
  }
  return info;
}

// Walks from the widget itself outwards, so the innermost titled area wins. A widget can name its
// area through the tolAreaTitle property without being an ExplainedArea.
std::optional<QString> areaOf(const QWidget* w) {
  for (const QWidget* up = w; up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<const ui::ExplainedArea*>(up))
      if (auto t = tolNormalizedText(area->title())) return t;
    if (auto t = tolNormalizedText(up->property("tolAreaTitle").toString())) return t;
  }
  return std::nullopt;
}

QStringList textsOf(const QWidget* w) {
  QStringList texts;
  collectTexts(w, texts, 20, true);
  return texts;
}

// Computed in 64 bits, since the product of two int sides can overflow. Negative sides count as
// zero.
qint64 areaOfRect(const QRect& r) { return qint64(std::max(0, r.width())) * std::max(0, r.height()); }

// Collects everything known about one control of the chain. No value means that it has neither
// caption nor tooltip, or no size; findTarget then tries the next control further out.
std::optional<TolTarget> candidateTarget(const QList<QWidget*>& chain, int index, Classified c, QPoint windowPoint) {
  QWidget* w = chain[index];
  std::optional<QString> label = labelOf(w, c.kind, windowPoint);
  // A switch in a tappable row often has no text of its own. The caption then comes from the
  // nearest button-like ancestor that has one, within 12 levels.
  if (c.kind == TolTargetKind::toggle && !label) {
    for (int j = index - 1, steps = 0; j >= 0 && steps < 12; --j, ++steps) {
      const std::optional<Classified> up = classify(chain[j], windowPoint);
      if (up && up->kind == TolTargetKind::button) {
        label = labelOf(chain[j], TolTargetKind::button, windowPoint);
        if (label) break;
      }
    }
  }
  const std::optional<QString> tooltip = tooltipAt(chain, index, windowPoint);
  if ((!label && !tooltip) || !laidOut(w)) return std::nullopt;
  TolTarget t;
  t.kind = c.kind;
  t.rect = windowRect(w);
  if (auto* bar = qobject_cast<const QTabBar*>(w)) {
    const int tab = bar->tabAt(bar->mapFrom(bar->window(), windowPoint));
    // tabRect is relative to the bar and must be shifted, or the rectangle would sit at the
    // window's corner.
    if (tab >= 0) t.rect = bar->tabRect(tab).translated(bar->mapTo(bar->window(), QPoint(0, 0)));
  } else if (auto* view = qobject_cast<const QAbstractItemView*>(w)) {
    const QModelIndex row = rowAt(view, windowPoint);
    if (row.isValid()) {
      t.rect = view->visualRect(row).translated(view->viewport()->mapTo(view->window(), QPoint(0, 0)));
      // For a table the texts are those of the whole row, not just the cell hit: different ones
      // only, and at most 20.
      for (int col = 0; col < view->model()->columnCount(row.parent()) && t.texts.size() < 20; ++col)
        if (auto text = tolNormalizedText(row.siblingAtColumn(col).data(Qt::DisplayRole).toString()))
          if (!t.texts.contains(*text)) t.texts << *text;
    }
  }
  t.label = label;
  t.tooltip = tooltip;
  t.badge = badgeOf(w, windowPoint);
  t.area = areaOf(w);
  // An item view is left out here, because texts gathered from its child widgets would not belong
  // to the row under the point.
  if (t.texts.isEmpty() && !qobject_cast<const QAbstractItemView*>(w)) t.texts = textsOf(w);
  return t;
}

}  // namespace

QString tolTargetKindName(TolTargetKind kind) {
  switch (kind) {
    case TolTargetKind::button: return QStringLiteral("button");
    case TolTargetKind::field: return QStringLiteral("field");
    case TolTargetKind::toggle: return QStringLiteral("toggle");
    case TolTargetKind::tab: return QStringLiteral("tab");
    case TolTargetKind::tile: return QStringLiteral("tile");
    case TolTargetKind::text: return QStringLiteral("text");
  }
  return {};
}

namespace {
QString orNull(const std::optional<QString>& s) { return s ? *s : QStringLiteral("null"); }
}  // namespace

QString TolBadgeInfo::toString() const {
  // Both values go into one arg call, which fills the places in a single pass; a "%1" inside a
  // hint stays as it is.
  return QStringLiteral("TolBadgeInfo(count: %1, hint: %2)")
      .arg(count ? QString::number(*count) : QStringLiteral("null"), orNull(hint));
}

// A missing count and one below 1 are treated alike, as a dot. With count 3 and the hint "offene
// Anfragen" the result is "Die Zahl 3: offene Anfragen".
QString TolBadgeInfo::describe() const {
  if (!count || *count < 1)
    return hint ? QStringLiteral("Der Punkt: ") + *hint : QStringLiteral("Der Punkt zeigt: Hier wartet etwas.");
  // The hint is filled in last, so percent signs in it are not taken for places still to be
  // filled.
  if (hint) return QStringLiteral("Die Zahl %1: %2").arg(*count).arg(*hint);
  return QStringLiteral("Die Zahl %1 zeigt, wie viel hier offen ist.").arg(*count);
}

QString TolTarget::toString() const {
  return QStringLiteral("TolTarget(%1, label: %2, tooltip: %3, badge: %4, area: %5)")
      .arg(tolTargetKindName(kind), orNull(label), orNull(tooltip),
           badge ? badge->toString() : QStringLiteral("null"), orNull(area));
}

std::optional<QString> tolNormalizedText(const QString& text) {
  const QString folded = text.simplified();
  if (folded.isEmpty()) return std::nullopt;
  // U+E000 to U+F8FF is the private use area, where icon fonts keep their glyphs. One such
  // character discards the whole text, so an icon is never shown or looked up as a caption.
  for (const QChar c : folded)
    if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) return std::nullopt;
  return folded;
}

// Brings captions and table keys to one form. "Nachrichten 3" becomes "nachrichten". The count
// goes before the colon, so "Termine: 4" turns into "termine:" and then "termine". A digit without
// a space before it stays, as it belongs to the name.
QString tolLookupKey(const QString& caption) {
  QString key = caption.toLower();
  static const QString quotes = QString::fromUtf8("\u201E\u201C\u201D\u201A\u2018\u2019\"'");
  for (const QChar q : quotes) key.remove(q);
  static const QRegularExpression trailingCount(QStringLiteral("\\s+\\d+$"));
  key.remove(trailingCount);
  if (key.endsWith(QLatin1Char(':'))) key.chop(1);
  return key.simplified();
}

TolGlossary TolGlossary::fromJson(const QByteArray& json) {
  TolGlossary g;
  // Broken JSON or a missing "entries" object gives an empty object and so an empty glossary, not
  // an error.
  const QJsonObject entries = QJsonDocument::fromJson(json).object().value(QStringLiteral("entries")).toObject();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // Counts every entry, also those whose text is empty or not a string; these are not stored and
    // textFor does not find them.
    ++g.known_;
    const QString text = it.value().toString().trimmed();
    if (!text.isEmpty()) g.texts_.insert(tolLookupKey(it.key()), text);
  }
  return g;
}

// Read once, on first use. If the resource cannot be opened, the glossary stays empty for the run
// and explanations rest on the primary table and tooltips.
const TolGlossary& TolGlossary::builtIn() {
  static const TolGlossary glossary = [] {
    QFile file(QStringLiteral(":/help/help_glossary.json"));
    return file.open(QIODevice::ReadOnly) ? fromJson(file.readAll()) : TolGlossary();
  }();
  return glossary;
}

// Looks the key up as given. Pass it through tolLookupKey first, since the stored keys have that
// form.
std::optional<QString> TolGlossary::textFor(const QString& key) const {
  const auto it = texts_.constFind(key);
  if (it == texts_.constEnd()) return std::nullopt;
  return *it;
}

std::optional<QString> elementExplanationFor(const std::optional<QString>& label, const std::optional<QString>& tooltip,
                                             const TolGlossary& glossary) {
  // The caption is tried in both tables before the tooltip is tried in either, so a glossary text
  // for the caption beats a primary text for the tooltip.
  for (const std::optional<QString>& caption : {label, tooltip}) {
    if (!caption) continue;
    const QString key = tolLookupKey(*caption);
    const auto primary = primaryTable().constFind(key);
    if (primary != primaryTable().constEnd()) return *primary;
    if (auto text = glossary.textFor(key)) return text;
  }
  return std::nullopt;
}

// windowPoint is relative to the window of root, not to root. No value comes back if root is
// hidden or has no size, if the point lies outside it, or if nothing there can be named.
std::optional<TolTarget> TolElementExplainer::findTarget(QWidget* root, QPoint windowPoint) {
  if (!laidOut(root) || !root->isVisible()) return std::nullopt;
  const QPoint local = root->mapFrom(root->window(), windowPoint);
  if (!root->rect().contains(local)) return std::nullopt;
  QWidget* deepest = root->childAt(local);
  if (!deepest) deepest = root;
  QList<QWidget*> chain;
  // Builds the chain with root at index 0 and the widget under the point last. A higher index
  // therefore means further inside, which the searches below rely on.
  for (QWidget* w = deepest; w; w = w->parentWidget()) {
    chain.prepend(w);
    if (w == root) break;
  }
  if (chain.first() != root) return std::nullopt;

  // The explained region nearest to the point.
  int regionIndex = -1;
  ui::TolExplainRegion* region = nullptr;
  std::optional<ui::TolExplainAnswer> answer;
  // Ends at the first region that has an answer for this point; one without an answer is passed
  // over for the next further out. region, regionIndex and answer thus belong together whenever
  // region is set.
  for (int i = chain.size() - 1; i >= 0 && !region; --i) {
    if (ui::TolExplainRegion* r = ui::TolExplainRegion::of(chain[i])) {
      const QPoint at = laidOut(chain[i]) ? chain[i]->mapFrom(chain[i]->window(), windowPoint) : QPoint(0, 0);
      if ((answer = r->answerAt(at))) {
        region = r;
        regionIndex = i;
      }
    }
  }
  auto regionTarget = [&]() -> std::optional<TolTarget> {
    QWidget* surface = chain[regionIndex];
    TolTarget t;
    t.kind = TolTargetKind::button;
    // The answer's rectangle is relative to the surface and is moved into the window. Without one
    // the whole surface is marked.
    if (answer->rect)
      t.rect = answer->rect->translated(surface->mapTo(surface->window(), QPoint(0, 0)));
    else if (laidOut(surface))
      t.rect = windowRect(surface);
    else
      return std::nullopt;
    t.label = tolNormalizedText(answer->label);
    t.explanation = tolNormalizedText(answer->explanation);
    t.badge = badgeOf(surface, windowPoint);
    t.area = areaOf(surface);
    // If the answer covers just a part of the surface, the surface's texts would include those of
    // its neighbours, so they are left out.
    if (!answer->rect) t.texts = textsOf(surface);
    return t;
  };

  // The control: the innermost classified widget, a strong one preferred.
  int from = chain.size() - 1;
  // Each round takes the innermost control not yet tried. from shrinks every time, so the loop
  // ends.
  while (from >= 0) {
    int index = -1;
    std::optional<Classified> c;
    for (int i = from; i >= 0; --i)
      if ((c = classify(chain[i], windowPoint))) {
        index = i;
        break;
      }
    if (index < 0) break;
    // A weak hit gives way to a strong control up to 40 levels further out. The viewport inside a
    // text edit is such a weak hit, and the text edit around it supplies the name and the full
    // rectangle.
    if (!c->strong) {
      for (int j = index - 1, steps = 0; j >= 0 && steps < 40; --j, ++steps)
        if (const std::optional<Classified> s = classify(chain[j], windowPoint); s && s->strong) {
          index = j;
          c = s;
          break;
        }
    }
    if (region) {
      const QRect candidateBox = laidOut(chain[index]) ? windowRect(chain[index]) : QRect();
      // The two boxes use different origins, which does no harm because just their sizes are
      // compared.
      const QRect regionBox = answer->rect ? *answer->rect : (laidOut(chain[regionIndex]) ? chain[regionIndex]->rect() : QRect());
      // A control beats the region if it lies inside it, is strong and is clearly smaller: the
      // region's area must exceed 1.5 times its own. In a region of 20000 square pixels a control
      // of 10000 wins (15000), one of 15000 does not (22500). An unknown size counts in the
      // control's favour.
      const bool candidateWins =
          index > regionIndex && c->strong &&
          (candidateBox.isEmpty() || regionBox.isEmpty() || areaOfRect(candidateBox) == 0 ||
           double(areaOfRect(regionBox)) > 1.5 * double(areaOfRect(candidateBox)));
      if (!candidateWins) break;
    }
    if (std::optional<TolTarget> t = candidateTarget(chain, index, *c, windowPoint)) return t;
    // The control had neither caption nor tooltip, or no size; go on outside it.
    from = index - 1;
  }
  if (region)
    if (std::optional<TolTarget> t = regionTarget()) return t;

  // A plain text.
  for (int i = chain.size() - 1; i >= 0; --i) {
    if (qobject_cast<const QLabel*>(chain[i]) && laidOut(chain[i])) {
      if (const std::optional<QString> text = ownText(chain[i])) {
        TolTarget t;
        t.kind = TolTargetKind::text;
        t.rect = windowRect(chain[i]);
        t.label = text;
        t.tooltip = tooltipAt(chain, i, windowPoint);
        t.area = areaOf(chain[i]);
        return t;
      }
    }
  }
  return std::nullopt;
}

// Prefers the target's own explanation, then the tables, then a sentence by kind around the
// tooltip. A badge sentence is added at the end or stands alone. Plain text with no tooltip, table
// entry or badge yields no value.
std::optional<QString> TolElementExplainer::describe(const TolTarget& target, const TolGlossary& glossary) {
  std::optional<QString> base = target.explanation;
  const std::optional<QString> name = target.label ? target.label : target.tooltip;
  if (!base && name) {
    if (const std::optional<QString> table = elementExplanationFor(target.label, target.tooltip, glossary)) {
      base = quoted(*name) + QStringLiteral(": ") + *table;
    } else {
      // A tooltip that only repeats the caption is dropped, so the sentence does not say the same
      // thing twice.
      const std::optional<QString> t =
          target.tooltip && target.tooltip != target.label ? target.tooltip : std::nullopt;
      const QString fallback = QStringLiteral("Zu ") + quoted(*name) +
                               QStringLiteral(" habe ich noch keine eigene Erklärung. ") + quoted(QStringLiteral("Mehr dazu")) +
                               QStringLiteral(" fragt die Hilfe.");
      switch (target.kind) {
        case TolTargetKind::button:
          // Without a label the name came from the tooltip, so the tooltip is certain to be set
          // here.
          if (!target.label)
            base = QStringLiteral("Dieser Knopf: ") + *target.tooltip;
          else
            base = t ? QStringLiteral("Der Knopf ") + quoted(*target.label) + QStringLiteral(": ") + *t : fallback;
          break;
        case TolTargetKind::field:
          base = QStringLiteral("Ein Eingabefeld für ") + quoted(*name) + (t ? QStringLiteral(": ") + *t : QStringLiteral("."));
          break;
        case TolTargetKind::toggle:
          base = QStringLiteral("Ein Schalter für ") + quoted(*name) +
                 (t ? QStringLiteral(": ") + *t : QStringLiteral(": antippen schaltet um."));
          break;
        case TolTargetKind::tab:
          base = QStringLiteral("Der Tab ") + quoted(*name) + (t ? QStringLiteral(": ") + *t : QStringLiteral(" zeigt diesen Bereich."));
          break;
        case TolTargetKind::tile:
          base = t ? QStringLiteral("Die Kachel ") + quoted(*name) + QStringLiteral(": ") + *t : fallback;
          break;
        case TolTargetKind::text:
          // Has no fallback sentence: base stays empty, and a label nobody has explained causes no
          // hint unless it carries a badge.
          if (t) base = quoted(*name) + QStringLiteral(": ") + *t;
          break;
      }
    }
  }
  if (target.badge) {
    const QString badge = target.badge->describe();
    return base ? *base + QLatin1Char(' ') + badge : badge;
  }
  return base;
}

// Describes the element for the help conversation, one fact per line, and leaves out lines for
// values that are not set. The explanation already given is added so that the answer can build on
// it.
QString TolElementExplainer::buildQuestion(const TolTarget& target, const QString& explanation) {
  QStringList lines;
  lines << QStringLiteral("Der Nutzer hat Tol über einem Element der App losgelassen und möchte wissen, was es ist und "
                          "was es tut.");
  QString kind;
  switch (target.kind) {
    case TolTargetKind::button: kind = QStringLiteral("Knopf/Kachel"); break;
    case TolTargetKind::field: kind = QStringLiteral("Eingabefeld"); break;
    case TolTargetKind::toggle: kind = QStringLiteral("Schalter"); break;
    case TolTargetKind::tab: kind = QStringLiteral("Tab"); break;
    case TolTargetKind::tile: kind = QStringLiteral("Kachel"); break;
    case TolTargetKind::text: kind = QStringLiteral("Text"); break;
  }
  lines << QStringLiteral("Art: ") + kind;
  if (target.label) lines << QStringLiteral("Beschriftung: ") + *target.label;
  if (target.tooltip && target.tooltip != target.label) lines << QStringLiteral("Tooltip: ") + *target.tooltip;
  if (target.area) lines << QStringLiteral("Bereich (Section): ") + *target.area;
  if (target.badge) {
    QString badge = target.badge->count ? QStringLiteral("Zahl %1").arg(*target.badge->count) : QStringLiteral("Punkt");
    if (target.badge->hint) badge += QString::fromUtf8(" — ") + *target.badge->hint;
    lines << QStringLiteral("Badge unter der Spitze: ") + badge;
  }
  if (!target.texts.isEmpty()) lines << QStringLiteral("Texte im Element: ") + target.texts.join(QStringLiteral(" | "));
  lines << QStringLiteral("Tol hat schon erklärt: ") + explanation;
  return lines.join(QLatin1Char('\n'));
}

QString TolElementExplainer::userQuestion(const TolTarget& target) {
  const std::optional<QString> name = target.label ? target.label : target.tooltip;
  if (!name) return QStringLiteral("Was bedeutet das?");
  // With a badge the question is about the mark: "Was bedeutet die Markierung an „Nachrichten“?"
  // and not "Was macht „Nachrichten“?".
  if (target.badge) return QStringLiteral("Was bedeutet die Markierung an ") + quoted(*name) + QStringLiteral("?");
  return QStringLiteral("Was macht ") + quoted(*name) + QStringLiteral("?");
}

bool TolElementExplainer::explain(TolHintService& hints, const TolTarget& target, const TolGlossary& glossary) {
  const std::optional<QString> explanation = describe(target, glossary);
  // Leaves before anything is changed: without an explanation the drag tip is not muted either.
  if (!explanation) return false;
  // The user has found the feature the drag tip would point to.
  const QString tip = QString::fromLatin1(kDragTipId);
  if (!hints.isSuppressed(tip)) hints.mute(tip);
  ui::TolHint hint;
  hint.kind = ui::TolHintKind::explanation;
  hint.text = *explanation;
  ui::TolHintFollowUp followUp;
  // The conversation opens with the same text the hint shows, so the user finds it again after
  // choosing "Mehr dazu".
  followUp.openingMessage = *explanation;
  // The element's texts may name a patient: the help conversation sends
  // this context only through its name protection.
  followUp.context = buildQuestion(target, *explanation);
  followUp.question = userQuestion(target);
  hint.followUp = followUp;
  hint.actionLabel = QStringLiteral("Mehr dazu");
  hint.displayMs = 15000;
  // Passes on the hint service's answer. The drag tip is muted by then, whatever that answer is.
  return hints.showRequested(hint);
}

}  // namespace tolvane::help
