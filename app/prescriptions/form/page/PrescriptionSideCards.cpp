/*
 * Builds the cards around the prescription sheet as widget trees, taking wording and decisions
 * from the functions in PrescriptionPageContent. A factory fills a body with rows, texts or
 * buttons, wraps it in an AppCard and gives the card an object name. The cards for hints,
 * deadlines and remedy findings return null for an empty list, so callers must test the result.
 * User input leaves through the callbacks passed in, and nothing here redraws a card afterwards: a
 * changed prescription needs a newly built card. CorrectionEntriesList is the one class among
 * them, keeping its entries and their tiles in step by index.
 */
#include "prescriptions/form/page/PrescriptionSideCards.h"

#include "appointments/TimeFormats.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/PointMenus.h"
#include "ui/fields/SelectField.h"
#include "ui/layout/Layout.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kBackSideIcon{0xE873};
constexpr ui::IconGlyph kFrequencyIcon{0xE8B5};
constexpr ui::IconGlyph kGroupIcon{0xE7EF};
constexpr ui::IconGlyph kCorrectionIcon{0xE3C9};
constexpr ui::IconGlyph kAdminIcon{0xE8B8};
constexpr ui::IconGlyph kHintsIcon{0xE0F0};
constexpr ui::IconGlyph kDeadlineIcon{0xE855};
constexpr ui::IconGlyph kExpiredIcon{0xE000};
constexpr ui::IconGlyph kRemedyIcon{0xE8E8};
constexpr ui::IconGlyph kNewIcon{0xE145};
constexpr ui::IconGlyph kScanIcon{0xE3B0};
// Shares its code point with kNewIcon but serves the row action, not the card titles, so either
// can change without the other.
constexpr ui::IconGlyph kPlusIcon{0xE145};

// The same green as kConsultRecordedColor (49, 136, 67), which marks recorded consultations;
// change both together to keep the cards matching.
const QColor kGreen{0x31, 0x88, 0x43};
const QColor kTeal{0x08, 0x81, 0x77};
const QColor kCardColor{0xFF, 0xFF, 0xFF};

// Passing the widget to the layout's constructor installs the layout, which layoutOf depends on.
// Card bodies are created with a null parent and handed to the card later.
QWidget* column(QWidget* parent, int spacing = 8) {
  auto* w = new QWidget(parent);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return w;
}

// The cast is unchecked, so pass only widgets made by column(), whose layout is known to be a
// QVBoxLayout.
QVBoxLayout* layoutOf(QWidget* w) { return static_cast<QVBoxLayout*>(w->layout()); }

// Body text in the light cards' ink, at `opacity`.
QWidget* text(const QString& value, QWidget* parent, double opacity = 1.0) {
  ui::TextOptions options;
  options.useColouredStyle = true;
  // The opacity goes into the alpha of the ink, so it fades the letters without an effect on the
  // widget. The ink itself comes from the parent, which must therefore be given.
  QColor ink = ui::onPrimaryContainerOf(parent);
  ink.setAlphaF(opacity);
  options.color = ink;
  return new ui::ThemedText(ui::TextRole::body, value, options, parent);
}

// An empty title leaves both the card title and the accessible name unset, as the follow-up card
// does, whose heading sits in its body.
ui::AppCard* card(const QString& title, std::optional<QString> subtitle, std::optional<ui::IconGlyph> icon, QWidget* body,
                  QWidget* parent) {
  ui::AppCardParams p;
  if (!title.isEmpty()) p.title = title;
  p.subtitle = std::move(subtitle);
  p.titleIcon = icon;
  p.padding = QMargins(16, 12, 16, 16);
  p.glass = false;
  // A colour of its own: inside the paper form a card without one is drawn flat.
  p.color = kCardColor;
  auto* c = new ui::AppCard(std::move(p), body, nullptr, parent);
  // Tests the parameter and not p.title, because p has been moved into the card by now.
  if (!title.isEmpty()) c->setAccessibleName(title);
  return c;
}

QWidget* outlined(const QString& label, std::optional<ui::IconGlyph> icon, std::function<void()> onPressed,
                  QWidget* parent, const QString& name = {}) {
  ui::ButtonParams b;
  b.label = label;
  b.icon = icon;
  b.compact = true;
  b.onPressed = std::move(onPressed);
  QWidget* button = ui::makeOutlineButton(b, parent);
  if (!name.isEmpty()) button->setObjectName(name);
  return button;
}

// An empty subtitle stays unset instead of being passed as an empty string, which matters for
// corrections that have neither values nor a consultation.
QWidget* noticeRow(ui::IconGlyph icon, const QColor& color, const QString& title, const QString& subtitle,
                   QList<ui::NoticeAction> actions, QWidget* parent) {
  ui::NoticeRowParams p;
  p.icon = icon;
  p.color = color;
  p.title = title;
  if (!subtitle.isEmpty()) p.subtitle = subtitle;
  p.actions = std::move(actions);
  p.resolved = false;
  return new ui::NoticeRow(std::move(p), parent);
}

}  // namespace

// Heading and switch share one row inside the body, so the card gets no title of its own.
// onChanged goes straight to the switch.
QWidget* makeFollowUpCard(bool followUp, std::function<void(bool)> onChanged, QWidget* parent) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  auto* labels = column(body, 2);
  ui::TextOptions title;
  title.useColouredStyle = true;
  title.color = ui::onPrimaryContainerOf(parent);
  layoutOf(labels)->addWidget(new ui::ThemedText(ui::TextRole::smallTitle, QStringLiteral("Folgerezept"), title, labels));
  layoutOf(labels)->addWidget(text(QStringLiteral("Ohne erneuten Anamnesebogen"), labels, 0.8));
  // The stretch gives the labels the spare width and keeps the switch at the right edge.
  row->addWidget(labels, 1);
  auto* toggle = new ui::AppSwitch(followUp, std::move(onChanged), body);
  toggle->setObjectName(QStringLiteral("follow-up-switch"));
  row->addWidget(toggle);
  auto* c = card(QString(), std::nullopt, std::nullopt, body, parent);
  c->setObjectName(QStringLiteral("follow-up-card"));
  return c;
}

// The parameters are moved into the members first, so the body must read entries_ and not the
// emptied entries.
CorrectionEntriesList::CorrectionEntriesList(QList<PrescriptionCorrection> entries, Actions actions, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("correction-entries"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  // The button callbacks hold this guarded pointer instead of a bare this, so a press that arrives
  // after the list is gone does nothing.
  QPointer<CorrectionEntriesList> self(this);
  for (int i = 0; i < entries_.size(); ++i) {
    const CorrectionTileTexts t = correctionTileTexts(entries_[i]);
    ui::NoticeAction more;
    more.label = QString();
    more.icon = ui::icons::moreHoriz;
    // Captures the index by value, since i changes with the loop. The coroutine is started through
    // ui::launch because a button callback cannot await it.
    more.onPressed = [self, i] {
      if (self) ui::launch(self->openMenu(i), self.data());
    };
    QWidget* tile = noticeRow(kCorrectionIcon, entries_[i].consulted ? kGreen : kTeal, t.title, t.subtitle, {more}, this);
    tile->setObjectName(QStringLiteral("correction-tile-") + QString::number(i));
    l->addWidget(tile);
    // Appended once per entry and in the same order, so tiles_[i] belongs to entries_[i]; openMenu
    // uses one index for both.
    tiles_ << tile;
  }
  // Qt layouts skip hidden widgets, so an empty list takes no room in its parent.
  if (entries_.isEmpty()) hide();
}

// Runs up to the menu, suspends, and resumes once the menu has answered. The list may be destroyed
// in between, so what is needed later is copied first and members are read again only after self
// has been tested.
QCoro::Task<void> CorrectionEntriesList::openMenu(int index) {
  if (index < 0 || index >= entries_.size()) co_return;
  const PrescriptionCorrection entry = entries_[index];
  const CorrectionTileTexts t = correctionTileTexts(entry);
  QPointer<CorrectionEntriesList> self(this);
  QWidget* tile = tiles_[index];
  // The menu is placed in screen coordinates, so the tile's corner is mapped from its own system
  // before the wait.
  const QRect anchor(tile->mapToGlobal(QPoint(0, 0)), tile->size());
  // The position in this list is the number the menu returns: 0 is the flag, 1 is "Entfernen". The
  // tests on chosen below must follow if the order changes.
  QList<ui::MenuItemLook> items{{std::nullopt, t.flagLabel, true}, {ui::icons::deleteIcon, QStringLiteral("Entfernen"), true}};
  QCoro::Task<std::optional<int>> asking = ui::showAnchoredMenu(anchor, std::move(items), self.data());
  const std::optional<int> chosen = co_await std::move(asking);
  // Ends quietly if the list has gone or the menu was closed without a choice.
  if (!self || !chosen) co_return;
  // The callbacks receive a key derived from the copied entry, not the index, which would mean
  // nothing to a list that has changed meanwhile.
  const PrescriptionCorrectionKey key = correctionKeyOf(entry);
  // Sends the opposite of the copied state, matching the label just shown: a consulted entry
  // offered "Ohne Rücksprache" and now sends false.
  if (*chosen == 0 && actions_.setConsulted) actions_.setConsulted(key, !entry.consulted);
  // The local choice is compared before actions_ is touched. After a flag change this stops at the
  // comparison, so the members are not read even if that callback led to the list being replaced.
  if (*chosen == 1 && actions_.remove) actions_.remove(key);
}

// Stacks the two consultations, the video-therapy switch, the corrections, the treatment abort and
// the buttons. The prescription is read during the call alone; the callbacks copy what they need
// and keep no reference to it.
QWidget* makeBackSideCard(const Prescription& p, BackSideCardActions actions, QWidget* parent) {
  QWidget* body = column(nullptr, 4);
  QVBoxLayout* l = layoutOf(body);
  l->addWidget(text(QString::fromUtf8("Nach Rücksprache mit dem Arzt"), body, 0.6));
  // Captures by reference because it is called only within this function. The press handler inside
  // it outlives the call and therefore copies the callback and the kind.
  const auto consultRow = [&](DoctorConsultKind kind) {
    // A kind other than frequency is drawn from the group therapy fields, so a further kind would
    // need its own branch here.
    const bool frequency = kind == DoctorConsultKind::frequency;
    const std::optional<DateTime>& at = frequency ? p.doctorConsultFrequencyAt : p.doctorConsultGroupAt;
    const std::optional<QString>& note = frequency ? p.doctorConsultFrequencyNote : p.doctorConsultGroupNote;
    ui::NoticeAction action;
    // The date alone drives label, icon, colour and text: with one the row is green and offers
    // "Ändern", without one it is grey and offers "Vermerken".
    action.label = at ? QString::fromUtf8("Ändern") : QStringLiteral("Vermerken");
    action.icon = at ? kCorrectionIcon : kPlusIcon;
    action.onPressed = [open = actions.openConsult, kind] {
      if (open) open(kind);
    };
    QWidget* row = noticeRow(frequency ? kFrequencyIcon : kGroupIcon, at ? kConsultRecordedColor : kConsultOpenColor,
                             frequency ? QStringLiteral("Abweichung von der Frequenz")
                                       : QString::fromUtf8("Änderung in Gruppen-/Einzeltherapie"),
                             doctorConsultText(at, note), {action}, body);
    row->setObjectName(frequency ? QStringLiteral("consult-frequency") : QStringLiteral("consult-group"));
    l->addWidget(row);
  };
  consultRow(DoctorConsultKind::frequency);
  consultRow(DoctorConsultKind::groupTherapy);
  if (offersVideoTherapyExclusion(p)) {
    auto* line = new QWidget(body);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 0);
    row->addWidget(text(QStringLiteral("Videotherapie vom Arzt ausgeschlossen"), line), 1);
    auto* toggle = new ui::AppSwitch(p.videoTherapyExcluded, actions.setVideoTherapyExcluded, line);
    toggle->setObjectName(QStringLiteral("video-therapy-switch"));
    row->addWidget(toggle);
    l->addWidget(line);
  }
  // The heading and the list are added only if the log yields at least one entry; otherwise the
  // abort section follows directly.
  const QList<PrescriptionCorrection> corrections = parsePrescriptionCorrections(p.correctionLog);
  if (!corrections.isEmpty()) {
    l->addSpacing(8);
    l->addWidget(text(QString::fromUtf8("Korrekturen (Datum, „LE\" und Unterschrift auf der Verordnung vermerken)"),
                      body, 0.6));
    l->addWidget(new CorrectionEntriesList(corrections, actions.corrections, body));
  }
  l->addSpacing(8);
  auto* abort = column(body, 2);
  layoutOf(abort)->addWidget(text(QStringLiteral("Behandlungsabbruch"), abort, 0.6));
  QWidget* abortValue = text(treatmentAbortText(p.treatmentAbortedAt, p.abortReason), abort);
  abortValue->setObjectName(QStringLiteral("abort-value"));
  layoutOf(abort)->addWidget(abortValue);
  l->addWidget(abort);
  l->addSpacing(8);
  auto* buttons = new ui::ButtonRow(8, body);
  buttons->addButton(outlined(QStringLiteral("Drucken"), ui::icons::print, actions.print, buttons,
                              QStringLiteral("back-side-print")));
  // Tests the same field as the text above, so "Nein" always comes with the button to record an
  // abort and a dated abort with the one to take it back.
  if (p.treatmentAbortedAt)
    buttons->addButton(outlined(QStringLiteral("Abbruch zurücknehmen"), std::nullopt, actions.undoAbort, buttons,
                                QStringLiteral("abort-undo")));
  else
    buttons->addButton(outlined(QStringLiteral("Behandlungsabbruch"), std::nullopt, actions.openAbort, buttons,
                                QStringLiteral("abort-record")));
  l->addWidget(buttons);
  auto* c = card(QString::fromUtf8("Rückseite der Verordnung"), QStringLiteral("Unterschrift je Behandlungstag"),
                 kBackSideIcon, body, parent);
  c->setObjectName(QStringLiteral("back-side-card"));
  return c;
}

// The plan decides which buttons appear, in the order history, reopen, delete. The card is built
// even if none of them applies, so leaving the section out is up to the caller.
QWidget* makeAdminSection(AdminSectionParams params, QWidget* parent) {
  auto* body = new ui::ButtonRow(12);
  if (params.plan.history && params.prescriptionId) {
    // The history button can be null, in which case it is skipped. It is created without a parent
    // argument, hence the explicit setParent before it joins the row.
    if (QWidget* history = shell::changeHistoryButton(QStringLiteral("prescription"), params.prescriptionId)) {
      history->setParent(body);
      body->addButton(history);
    }
  }
  if (params.plan.reopen)
    body->addButton(outlined(QStringLiteral("Abschluss aufheben"), std::nullopt, params.reopenBilling, body,
                             QStringLiteral("prescription_reopen_billing_button")));
  if (params.plan.remove)
    body->addButton(outlined(QString::fromUtf8("Löschen"), ui::icons::deleteIcon, params.remove, body,
                             QStringLiteral("prescription_delete_button")));
  auto* c = card(QStringLiteral("Verwaltung"), std::nullopt, kAdminIcon, body, parent);
  c->setObjectName(QStringLiteral("prescription-admin-section"));
  return c;
}

// Rows appear in the order of prescriptionHintRows. One callback serves them all and learns from
// its argument which action was pressed.
QWidget* makeHintsCard(const QList<HintRow>& rows, std::function<void(HintAction)> onAction, QWidget* parent) {
  if (rows.isEmpty()) return nullptr;
  QWidget* body = column(nullptr, 4);
  for (const HintRow& r : rows) {
    QList<ui::NoticeAction> actions;
    if (r.action != HintAction::none) {
      ui::NoticeAction a;
      a.label = r.actionLabel;
      a.icon = ui::icons::check;
      // Copies the action out of the row, because r refers into the caller's list, which may be
      // gone when the button is pressed.
      a.onPressed = [onAction, action = r.action] {
        if (onAction) onAction(action);
      };
      actions << a;
    }
    const QColor color = r.error ? ui::errorColor(parent) : kGreen;
    layoutOf(body)->addWidget(noticeRow(r.error ? ui::icons::warning : ui::icons::info, color, r.title, r.text, actions, body));
  }
  ui::AppCardParams p;
  p.title = QStringLiteral("Hinweise");
  p.titleIcon = kHintsIcon;
  p.padding = QMargins(16, 12, 16, 16);
  p.glass = false;
  // Counts each row, errors or not, whereas the deadlines badge leaves info notices out.
  p.badgeCount = int(rows.size());
  p.badgeColor = hintsBadgeIsError(rows) ? ui::errorColor(parent) : kGreen;
  auto* c = new ui::AppCard(std::move(p), body, nullptr, parent);
  c->setObjectName(QStringLiteral("prescription-hints"));
  return c;
}

// The severities are collected while the rows are made, so title and badge describe exactly the
// notices shown. One expired and one info notice give a red badge of 1.
QWidget* makeDeadlinesCard(const QList<PrescriptionNotice>& notices, QWidget* parent) {
  if (notices.isEmpty()) return nullptr;
  QList<GkvDeadlineSeverity> severities;
  QWidget* body = column(nullptr, 4);
  for (const PrescriptionNotice& n : notices) {
    severities << n.severity;
    const bool expired = n.severity == GkvDeadlineSeverity::expired;
    // Three icons but two colours: info and pending notices are both teal and differ by icon, and
    // only expired ones take the error colour.
    const ui::IconGlyph icon = expired ? kExpiredIcon
                               : n.severity == GkvDeadlineSeverity::info ? ui::icons::info
                                                                         : kDeadlineIcon;
    layoutOf(body)->addWidget(noticeRow(icon, expired ? ui::errorColor(parent) : kTeal, n.title, n.text, {}, body));
  }
  const DeadlinesCardLook look = deadlinesCardLook(severities);
  ui::AppCardParams p;
  p.title = look.title;
  p.titleIcon = kDeadlineIcon;
  p.padding = QMargins(16, 12, 16, 16);
  p.glass = false;
  p.badgeCount = look.badge;
  p.badgeColor = look.red ? ui::errorColor(parent) : kTeal;
  p.color = kCardColor;
  auto* c = new ui::AppCard(std::move(p), body, nullptr, parent);
  c->setObjectName(QStringLiteral("prescription-deadlines"));
  return c;
}

// Findings carry no severity here: each one counts towards the badge, and rows and badge stay
// teal.
QWidget* makeRemedyCheckCard(const QList<RemedyLimitNotice>& findings, QWidget* parent) {
  if (findings.isEmpty()) return nullptr;
  QWidget* body = column(nullptr, 4);
  for (const RemedyLimitNotice& f : findings) layoutOf(body)->addWidget(noticeRow(kRemedyIcon, kTeal, f.title, f.text, {}, body));
  ui::AppCardParams p;
  p.title = QString::fromUtf8("Heilmittel prüfen");
  p.titleIcon = kRemedyIcon;
  p.padding = QMargins(16, 12, 16, 16);
  p.glass = false;
  p.badgeCount = int(findings.size());
  p.badgeColor = kTeal;
  p.color = kCardColor;
  auto* c = new ui::AppCard(std::move(p), body, nullptr, parent);
  c->setObjectName(QStringLiteral("remedy-check"));
  return c;
}

// The same flag picks the text and the subtitle, so the two cannot contradict each other.
QWidget* makeNewPrescriptionHint(bool prefilled, std::function<void()> onScan, QWidget* parent) {
  QWidget* body = column(nullptr, 16);
  layoutOf(body)->addWidget(text(newPrescriptionHintText(prefilled), body));
  // Offers the scan only if the data did not already come from one and the host supplied a
  // callback. The test must precede the move of onScan below.
  if (!prefilled && onScan) {
    auto* row = new QHBoxLayout;
    row->addWidget(outlined(QStringLiteral("Rezept jetzt scannen"), kScanIcon, std::move(onScan), body,
                            QStringLiteral("scan-now")));
    // The stretch takes the remaining width, so the button keeps its natural size at the left.
    row->addStretch(1);
    layoutOf(body)->addLayout(row);
  }
  auto* c = card(QStringLiteral("Neues Rezept"), newPrescriptionHintSubtitle(prefilled), kNewIcon, body, parent);
  c->setObjectName(QStringLiteral("new-prescription-hint"));
  return c;
}

// The trailing underscore keeps the parameter from hiding the text() helper that is called in the
// body.
QWidget* makeNoActivePrescriptionHint(const QString& text_, QWidget* parent) {
  QWidget* body = column(nullptr);
  layoutOf(body)->addWidget(text(text_, body));
  auto* c = card(QStringLiteral("Kein aktives Rezept"), QStringLiteral("Rezept erstellen"), kNewIcon, body, parent);
  c->setObjectName(QStringLiteral("no-active-prescription-hint"));
  return c;
}

}  // namespace tolvane
