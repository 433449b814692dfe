/*
 * Turns stored practice settings into row descriptions for the calendar, colour and AI service
 * sections, and hands what the user enters to callbacks. A row carries a function that creates its
 * control, so the functions returning rows create no widgets themselves. Those functions copy
 * values and callbacks, while the texts being typed stay in AiServiceDraft and ColourFields, which
 * rows reach by pointer and which therefore have to outlive the rows and their controls. For both
 * objects follow() comes before the rows are made: it takes over newly stored values and leaves
 * typed text alone while those values stay the same.
 */
#include "practice/settings/SettingsSections.h"

#include "appointments/AppointmentLength.h"
#include "practice/settings/SettingsRules.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/SettingCards.h"
#include "ui/components/AnchoredPanel.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Colours.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kCalendarIcon{0xE878};
constexpr ui::IconGlyph kGridIcon{0xE3EC};
constexpr ui::IconGlyph kTimerIcon{0xE425};
constexpr ui::IconGlyph kPauseIcon{0xE034};
constexpr ui::IconGlyph kPrintIcon{0xE8AD};
constexpr ui::IconGlyph kPaletteIcon{0xE40A};
constexpr ui::IconGlyph kSparkleIcon{0xE65F};

// The choice lists are passed to the choice fields as they stand, so a new enum value has to be
// added here as well before it can be picked.
const QList<SlotLength> kSlotLengths{SlotLength::minutes15, SlotLength::minutes20, SlotLength::minutes30,
                                     SlotLength::minutes60};
const QList<AppointmentDurationPreset> kPresets{
    AppointmentDurationPreset::always15Minutes, AppointmentDurationPreset::always20Minutes,
    AppointmentDurationPreset::always25Minutes, AppointmentDurationPreset::alwaysHalfHour, AppointmentDurationPreset::alwaysHour};
// The entry for asking is a choice of the page; printFormatOf turns the picked option into the
// optional format that the callback takes.
const QList<AppointmentPrintFormatOption> kPrintOptions{AppointmentPrintFormatOption::ask, AppointmentPrintFormatOption::a4,
                                                        AppointmentPrintFormatOption::a5, AppointmentPrintFormatOption::a6};

}  // namespace

// A const at namespace scope has internal linkage by default. The extern declarations in the
// header give the three section frames external linkage, so that the settings tab can use them.
const SettingsSectionFrame kCalendarSectionFrame{QStringLiteral("calendar-settings-section"),
                                                 QStringLiteral("Termineinstellungen"), kCalendarIcon,
                                                 QStringLiteral("Kalender & Dauer"), {QStringLiteral("Termineinstellungen")}};
const SettingsSectionFrame kColourSectionFrame{
    QStringLiteral("brand-color-settings-section"), QStringLiteral("Farben"), kPaletteIcon, std::nullopt,
    {QStringLiteral("Farben"), QStringLiteral("Markenfarbe"), QStringLiteral("Hintergrundfarbe"), QStringLiteral("Brand")}};

const SettingsSectionFrame kAiServiceSectionFrame{QStringLiteral("ai-service-settings-section"),
                                                  QStringLiteral("KI-Funktionen"), kSparkleIcon, std::nullopt,
                                                  {QStringLiteral("KI"), QStringLiteral("KI-Dienst"), QStringLiteral("Diktat")}};

// The host counts only while the service is enabled: with false and "server1" the text still says
// it is off, with true and "server1" it ends in "über server1", and with true and an empty host it
// is just "An".
QString aiServiceStateText(bool enabled, const QString& host) {
  if (!enabled) return QStringLiteral("Aus — kein KI-Dienst eingerichtet");
  return host.isEmpty() ? QStringLiteral("An") : QStringLiteral("An — über %1").arg(host);
}

namespace {

// The field edits the controller it is given and keeps no text of its own for the draft, so a
// rebuilt field shows what was typed before. It is created without a parent; whoever runs the
// row's function has to place it.
QWidget* aiServiceField(const QString& key, const QString& hint, ui::TextController& controller, bool password) {
  ui::LabeledTextFieldParams p;
  p.hint = hint;
  p.controller = &controller;
  p.password = password;
  auto* field = new ui::LabeledTextField(std::move(p));
  field->setObjectName(key);
  return field;
}

SettingsRow aiServiceFieldRow(const QString& title, const QString& key, const QString& hint,
                              ui::TextController& controller, const QString& description, bool password = false) {
  // Capturing the reference by value would mean copying the controller itself. The pointer keeps
  // the field on the draft's own controller, which has to exist for as long as the row's function
  // may run.
  ui::TextController* c = &controller;
  return SettingsRow{title, [key, hint, c, password] { return aiServiceField(key, hint, *c, password); }, false,
                     description, 5};
}

// Saving is offered in each state, testing and switching off only for a service that is already
// enabled. The callbacks are copied into the buttons and checked before the call, so an unset one
// makes its button do nothing.
QWidget* aiServiceButtons(const AiServiceStatus& status, AiServiceDraft* draft, const AiServiceCallbacks& on) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("ai-service-actions"));
  // Two lines: the row is too narrow for the three side by side.
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* l = new QHBoxLayout();
  l->setSpacing(8);
  column->addLayout(l);
  // Gives a button its label, object name and handler, with the box as parent; the flag picks the
  // filled style for the main action and the outlined one for the others.
  const auto button = [box](const QString& label, const char* key, bool filled, std::function<void()> pressed) {
    ui::ButtonParams p;
    p.label = label;
    p.compact = true;
    p.onPressed = std::move(pressed);
    QWidget* b = filled ? ui::makeFilledButton(p, box) : ui::makeOutlineButton(p, box);
    b->setObjectName(QString::fromLatin1(key));
    return b;
  };
  // The draft is read when the button is pressed, not when it is built. The choice thus holds what
  // the fields contain at that moment, without the button having to follow the typing.
  l->addWidget(button(QStringLiteral("Speichern"), "ai-service-save", true, [draft, on] {
    if (on.save) on.save(draft->choice());
  }));
  // This tests the status the rows were made with. After the service is switched on or off, the
  // rows must be made again for these two buttons to appear or go.
  if (status.enabled) {
    l->addWidget(button(QStringLiteral("Testen"), "ai-service-test", false, [on] {
      if (on.test) on.test();
    }));
    // Added to the outer column rather than the button line, which puts it on the second line. The
    // left alignment keeps it at its own width instead of stretching it across the row.
    column->addWidget(button(QStringLiteral("Ausschalten"), "ai-service-off", false,
                             [on] {
                               if (on.switchOff) on.switchOff();
                             }),
                      0, Qt::AlignLeft);
  }
  // Takes up the rest of the first line, so its buttons stay together on the left.
  l->addStretch(1);
  return box;
}

}  // namespace

// The first call fills the fields, because an empty optional equals no status. Later, a status
// that compares unequal replaces all the texts together, including one that is half typed; an
// equal status touches nothing. This lets the page call it with every new state.
void AiServiceDraft::follow(const AiServiceStatus& status) {
  if (followed_ == status) return;
  followed_ = status;
  url.setText(status.url);
  textModel.setText(status.textModel);
  visionModel.setText(status.visionModel);
  speechModel.setText(status.speechModel);
  // The status has no key text to show, just whether one is set. Clearing the field also returns
  // it to the meaning "keep the stored key", so a key that was just saved is not sent again with
  // the next save.
  key.clear();
}

// Reads the controllers without changing them. Surrounding spaces are dropped from the result
// only, and an emptied model field is passed on as an empty string rather than as a missing value.
AiServiceChoice AiServiceDraft::choice() const {
  AiServiceChoice c{url.text().trimmed(), textModel.text().trimmed(), visionModel.text().trimmed(),
                    speechModel.text().trimmed(), std::nullopt};
  // A missing key and an entered one are kept apart here: "   " leaves the key at nullopt, while "
  // abc " gives "abc". An empty string is therefore never passed on as a key.
  if (!key.text().trimmed().isEmpty()) c.key = key.text().trimmed();
  return c;
}

// The state row comes first in every case and its description depends on two flags: a settable
// service gets the text for entering it here, otherwise enabled decides between the two texts that
// point to the backend. The form rows follow only for a settable service.
QList<SettingsRow> aiServiceSettingsRows(const AiServiceStatus& status, AiServiceDraft& draft,
                                         const AiServiceCallbacks& on) {
  // Worked out now and captured as a string, so the row's function does not refer back to the
  // status, which may be gone when the function runs.
  const QString state = aiServiceStateText(status.enabled, status.host);
  QList<SettingsRow> rows{SettingsRow{
      QStringLiteral("KI-Dienst"),
      [state] {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("ai-service-state"));
        box->setMinimumHeight(48);
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new ui::BodyText(state, {}, box));
        return box;
      },
      false,
      status.settable
          ? QStringLiteral("Diktate, Zusammenfassungen, Berichtstexte und das Auslesen von Dokumenten gehen an den hier "
                           "eingerichteten Dienst (OpenAI-kompatibel, z. B. ein eigener Server im Praxisnetz).")
      : status.enabled
          ? QStringLiteral("Diktate, Zusammenfassungen, Berichtstexte und das Auslesen von Dokumenten gehen an diesen "
                           "Dienst. Eingerichtet wird er im Backend der Praxis.")
          : QStringLiteral("Diktate, Zusammenfassungen und das Auslesen von Dokumenten stehen zur Verfügung, sobald im "
                           "Backend der Praxis ein KI-Dienst eingerichtet ist."),
      4}};
  // Without this return, a practice that cannot set the service would get fields and a save
  // button.
  if (!status.settable) return rows;
  rows << aiServiceFieldRow(QStringLiteral("Adresse des KI-Dienstes"), QStringLiteral("ai-service-url"),
                            QStringLiteral("https://ki.example.org"), draft.url,
                            QStringLiteral("Adresse des KI-Dienstes. Ein Schlüssel wird nur über https:// oder an diesen "
                                           "Rechner gesendet."));
  rows << aiServiceFieldRow(QStringLiteral("Textmodell"), QStringLiteral("ai-service-text-model"),
                            QStringLiteral("Textmodell"), draft.textModel,
                            QStringLiteral("Modell für Texte, Zusammenfassungen und Charts."));
  rows << aiServiceFieldRow(QStringLiteral("Bildmodell"), QStringLiteral("ai-service-vision-model"),
                            QStringLiteral("Bildmodell"), draft.visionModel,
                            QStringLiteral("Modell für Fotos und Scans von Dokumenten. Leer: aus."));
  rows << aiServiceFieldRow(QStringLiteral("Sprachmodell"), QStringLiteral("ai-service-speech-model"),
                            QStringLiteral("Sprachmodell"), draft.speechModel,
                            QStringLiteral("Modell für Diktate. Leer: aus."));
  // The hint and description tell whether a key is already stored, since the field itself stays
  // empty in both cases. The last argument makes it a password field, so typed characters are
  // masked.
  rows << aiServiceFieldRow(
      QStringLiteral("Schlüssel"), QStringLiteral("ai-service-key"),
      status.keySet ? QStringLiteral("Schlüssel gespeichert") : QStringLiteral("Schlüssel"), draft.key,
      status.keySet ? QStringLiteral("Leer lassen behält den gespeicherten Schlüssel. Er liegt im Backend der Praxis, nur "
                                     "für seinen Besitzer lesbar, und wird nicht wieder angezeigt.")
                    : QStringLiteral("Wird im Backend der Praxis nur für seinen Besitzer lesbar gespeichert und nicht "
                                     "wieder angezeigt. Ohne Schlüssel für einen eigenen Server."),
      true);
  // Status and callbacks are copied into the row, but the draft is held by pointer: a copy would
  // freeze the texts as they were when the rows were made.
  AiServiceDraft* d = &draft;
  rows << SettingsRow{QStringLiteral("KI-Dienst speichern"), [status, d, on] { return aiServiceButtons(status, d, on); },
                      true, QString(), 3};
  return rows;
}

// Converts stored fields to what the controls show. Without an office the struct's defaults stand,
// for example half-hour appointments and no gap, so the section can be drawn before the office has
// arrived.
CalendarSettingsValues calendarSettingsValuesOf(const Office* office, std::optional<qint64> slotLength) {
  CalendarSettingsValues v;
  // The slot length comes from the state and not from the office, so it is set before the null
  // check and is kept even when there is no office.
  v.slotLength = slotLengthOf(slotLength);
  if (!office) return v;
  v.durationPreset = appointmentDurationPresetFromStored(office->appointmentDurationPreset);
  // The switch is derived from a number of units: 1 shows it off, 2 shows it on.
  v.doubleSessions = defaultUnitsPerAppointment(office) > 1;
  // An office that has no stored answer counts as not asking.
  v.askUnitsOnSlotClick = office->askUnitsOnSlotClick.value_or(false);
  v.gapEnabled = office->appointmentGapEnabled;
  v.autoComplete = office->autoCompleteAppointments;
  v.printFormat = printFormatOptionOf(office->appointmentPrintFormat);
  return v;
}

// Each row's function captures its own copy of the values and callbacks, so it can run after the
// arguments are gone. The controls do not update those copies: a changed setting shows up once
// rows are made from new values. Unset callbacks are skipped.
QList<SettingsRow> calendarSettingsRows(const CalendarSettingsValues& v, const CalendarSettingsCallbacks& on) {
  QList<SettingsRow> rows;
  rows << SettingsRow{QStringLiteral("Terminraster"),
                      [v, on] {
                        return ui::makeSettingsChoiceField<SlotLength>(
                            QStringLiteral("slot-length"), kGridIcon, v.slotLength, QStringLiteral("Terminraster"), kSlotLengths,
                            slotLengthLabel, [on](const SlotLength& o) { if (on.slotLength) on.slotLength(o); });
                      },
                      false, QStringLiteral("Abstand der Startzeiten im Kalender und in der Online-Buchung."), 3};
  // Only the description depends on the chosen preset here: the 25-minute one adds a note on what
  // older app versions display.
  rows << SettingsRow{
      QStringLiteral("Terminlänge"),
      [v, on] {
        return ui::makeSettingsChoiceField<AppointmentDurationPreset>(
            QStringLiteral("appointment-duration-preset"), kTimerIcon, v.durationPreset, QStringLiteral("Terminlänge"),
            kPresets, durationPresetLabel, [on](const AppointmentDurationPreset& p) { if (on.durationPreset) on.durationPreset(p); });
      },
      false,
      v.durationPreset == AppointmentDurationPreset::always25Minutes
          ? QStringLiteral("Länge jedes neuen Termins. Im Terminplaner und per Ziehen im Kalender je Termin änderbar. Ältere "
                           "App-Versionen zeigen bis zum Update 30 Minuten.")
          : QStringLiteral("Länge jedes neuen Termins. Im Terminplaner und per Ziehen im Kalender je Termin änderbar."),
      4};
  // The description follows the stored value, not the switch as it is being moved, so it changes
  // with the next set of rows.
  rows << SettingsRow{
      QStringLiteral("Doppeltermine"),
      [v, on] {
        return settingsSwitch(QStringLiteral("double-sessions-default"), QStringLiteral("Standardmäßig Doppeltermine"),
                              v.doubleSessions, [on](bool b) { if (on.doubleSessions) on.doubleSessions(b); });
      },
      true,
      v.doubleSessions
          ? QStringLiteral("Neue Termine verbrauchen zwei Behandlungseinheiten und dauern doppelt so lang; auf eine andere "
                           "Länge gezogen, wird es ein Einzeltermin. Die Kasse zahlt die zweite Einheit nur bei verordneter "
                           "Doppelbehandlung — je Rezept lässt sich das ändern.")
          : QStringLiteral("Jeder Termin verbraucht eine Behandlungseinheit. Doppeltermine bei verordneter Doppelbehandlung "
                           "lassen sich je Rezept einstellen."),
      6};
  // The question makes sense only where double sessions are the default. Hiding the row does not
  // reset askUnitsOnSlotClick; the stored answer is shown again when double sessions are switched
  // back on.
  if (v.doubleSessions)
    rows << SettingsRow{QStringLiteral("Klick in den Kalender"),
                        [v, on] {
                          return settingsSwitch(QStringLiteral("ask-units-on-slot-click"),
                                                QStringLiteral("Einzel- oder Doppeltermin fragen"), v.askUnitsOnSlotClick,
                                                [on](bool b) { if (on.askUnitsOnSlotClick) on.askUnitsOnSlotClick(b); });
                        },
                        true,
                        QStringLiteral("Ein Klick auf eine freie Zeit fragt zuerst „Einzel- oder Doppeltermin?\". Aufgezogene "
                                       "Termine fragen nicht."),
                        4};
  rows << SettingsRow{
      QStringLiteral("Pause nach Terminen"),
      [v, on] {
        // A yes/no value shown as a choice field instead of a switch, so that both states can
        // carry a name. The label function has to cover false and true, the two entries of the
        // list.
        return ui::makeSettingsChoiceField<bool>(
            QStringLiteral("appointment-gap"), kPauseIcon, v.gapEnabled, QStringLiteral("Pause nach Terminen"), {false, true},
            [](const bool& b) { return b ? QStringLiteral("Bis zum nächsten Raster") : QStringLiteral("Keine Pause"); },
            [on](const bool& b) { if (on.gapEnabled) on.gapEnabled(b); });
      },
      false,
      QStringLiteral("Nach jedem Termin bleibt die Zeit bis zur nächsten Linie des Terminrasters frei (25 min im 30er-Raster → "
                     "5 min Pause); im Kalender erscheint sie wie die Mittagspause. Füllt der Termin das Raster schon aus, gibt "
                     "es keine Pause."),
      7};
  // The switch only passes on the new value; the automatic change of appointments that the text
  // describes does not happen in this row.
  rows << SettingsRow{
      QStringLiteral("Stattgefunden automatisch"),
      [v, on] {
        return settingsSwitch(QStringLiteral("auto-complete-appointments"),
                              QStringLiteral("Nach Terminende auf „Stattgefunden\" setzen"), v.autoComplete,
                              [on](bool b) { if (on.autoComplete) on.autoComplete(b); });
      },
      true,
      QStringLiteral("Geplante Termine werden nach ihrem Ende automatisch auf „Stattgefunden\" gesetzt (spätestens nach 10 "
                     "Minuten). Absagen und „Nicht erschienen\" trägst du weiter selbst ein — am besten vor Terminende."),
      5};
  rows << SettingsRow{
      QStringLiteral("Termine drucken"),
      [v, on] {
        // The field works with the option type, which has an entry for asking, and the conversion
        // to the stored form happens only in the callback. The callback therefore receives an
        // optional format and not the option.
        return ui::makeSettingsChoiceField<AppointmentPrintFormatOption>(
            QStringLiteral("appointment-print-format"), kPrintIcon, v.printFormat, QStringLiteral("Termine drucken"),
            kPrintOptions, printFormatOptionLabel,
            [on](const AppointmentPrintFormatOption& o) { if (on.printFormat) on.printFormat(printFormatOf(o)); });
      },
      false,
      QStringLiteral("Papierformat der Terminübersicht für den Patienten: DIN A4, A5 oder A6. „Beim Drucken fragen\" fragt beim "
                     "nächsten Drucken und merkt sich die Antwort."),
      4};
  return rows;
}

// Each colour is compared on its own. With "#112233" stored and "#44" typed, a call that brings
// "#112233" again keeps "#44", while one that brings "#556677" replaces it; a half-typed
// background is kept in both cases.
void ColourFields::follow(const std::optional<QString>& brandValue, const std::optional<QString>& backgroundValue) {
  // The comparison has to precede the assignments below, which would make old and new equal. The
  // filled_ flag makes the first call write both texts even when the stored value is nullopt,
  // which is also what the members start with.
  if (!filled_ || brandValue != storedBrand) brand.setText(brandValue.value_or(QString()));
  if (!filled_ || backgroundValue != storedBackground) background.setText(backgroundValue.value_or(QString()));
  filled_ = true;
  storedBrand = brandValue;
  storedBackground = backgroundValue;
}

// Works on the text as it stands, so the swatch can follow unfinished input. Only an empty text
// falls back to the stored colour: text that is present but unreadable gives transparent, not the
// old colour.
QColor swatchColour(const QString& text, const std::optional<QString>& stored, bool brand, const QColor& primary) {
  QString t = text.trimmed();
  if (t.isEmpty()) t = stored.value_or(QString());
  const std::optional<QColor> c = ui::colorFromHex(t);
  if (!c) return QColor(Qt::transparent);
  // Only the brand colour is darkened, so its swatch can differ from the hex value in the field.
  // The background is shown exactly as entered.
  return brand ? ui::darkenForWhiteText(*c, primary) : *c;
}

namespace {

// Joins a text field and a swatch through their shared controller: the field writes to it, the
// swatch listens to it, and the commit function hears of the text only when it is submitted. Both
// children get names derived from the key, such as "brand_color-field".
QWidget* colourControl(const QString& key, const QString& title, ui::TextController& controller,
                       const std::optional<QString>& stored, bool brand, std::function<void(std::optional<QString>)> commit) {
  auto* w = new QWidget;
  w->setObjectName(key);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  ui::IconTextFieldParams p;
  p.icon = kPaletteIcon;
  p.hint = title;
  p.placeholder = title;
  p.controller = &controller;
  p.saveOnLeaving = true;
  // An emptied field means that the colour is to be removed: "  " is passed on as nullopt, "
  // #336699 " as "#336699". Without the distinction an empty string would be passed on as if it
  // were a colour.
  p.onSubmitted = [commit](const QString& text) {
    const QString t = text.trimmed();
    if (commit) commit(t.isEmpty() ? std::nullopt : std::optional<QString>(t));
  };
  auto* field = new ui::IconTextField(std::move(p), w);
  field->setObjectName(key + QStringLiteral("-field"));
  auto* swatch = new ColourSwatch(w);
  swatch->setObjectName(key + QStringLiteral("-swatch"));
  // Read once while the control is built; the swatch keeps using this value until the control is
  // built again.
  const QColor primary = ui::primaryColor(w);
  // The controller belongs to the caller and not to this widget. The guarded pointer turns null
  // when it is destroyed, and the swatch then keeps its last colour.
  QPointer<ui::TextController> c(&controller);
  const auto follow = [swatch, c, stored, brand, primary] {
    if (c) swatch->setColour(swatchColour(c->text(), stored, brand, primary));
  };
  // The swatch is the context object of the connection, so the connection ends with it. The
  // controller outlasts rebuilt rows, and without the context a later keystroke would reach a
  // deleted swatch.
  QObject::connect(&controller, &ui::TextController::changed, swatch, follow);
  // The signal reports changes only, so the colour for the text already in the controller is set
  // here.
  follow();
  l->addWidget(field, 1);
  l->addWidget(swatch, 0, Qt::AlignVCenter);
  return w;
}

}  // namespace

// The pointer to the fields is captured, so text and stored colour are read when a control is
// created. follow() should thus have run by then, or the control starts from the previous colours.
QList<SettingsRow> colourSettingsRows(ColourFields& fields, const ColourSettingsCallbacks& on) {
  ColourFields* f = &fields;
  return {
      SettingsRow{QStringLiteral("Markenfarbe (Hex)"),
                  [f, on] {
                    return colourControl(QStringLiteral("brand_color"), QStringLiteral("Markenfarbe (Hex)"), f->brand,
                                         f->storedBrand, true, on.brand);
                  },
                  false,
                  QStringLiteral("Färbt Rechnungen, E-Mails an Patienten, die Online-Buchung, die Patienten-Web-App und "
                                 "Meetings im Kalender. Zu helle Farben werden automatisch abgedunkelt, damit weiße Schrift "
                                 "darauf lesbar bleibt."),
                  5},
      SettingsRow{QStringLiteral("Hintergrundfarbe (Hex)"),
                  [f, on] {
                    return colourControl(QStringLiteral("brand_background_color"), QStringLiteral("Hintergrundfarbe (Hex)"),
                                         f->background, f->storedBackground, false, on.background);
                  },
                  false,
                  QStringLiteral("Fläche hinter dem Buchungs-Assistenten, wenn er auf der Webseite nicht transparent sein "
                                 "kann. Leer = transparent. Bei fast weißer Farbe bekommt die Karte einen leichten Ton der "
                                 "Markenfarbe."),
                  5},
  };
}

// The constant size gives equal width and height, which is what makes the drawn ellipse a circle.
ColourSwatch::ColourSwatch(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }

// Called for every change of the text; an unchanged colour, such as transparent during unreadable
// input, causes no repaint.
void ColourSwatch::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

// Fills and outlines the circle in one step. With a transparent colour only the ring is visible,
// so the swatch still marks its place when there is nothing to show.
void ColourSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Taken from the theme at each paint and made 60 percent opaque, so the ring follows a theme
  // change with the next repaint.
  QColor border = ui::onPrimaryColor(this);
  border.setAlphaF(0.6);
  p.setPen(QPen(border, 1));
  p.setBrush(colour_);
  // A pen one pixel wide is centred on the outline. Moving each edge in by half a pixel lets the
  // ring run from 0 to 28, where the full rectangle would have half of it cut off.
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace tolvane::practice
