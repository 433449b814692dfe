#pragma once
// The calendar and colour sections of the practice settings tab
// ("Termineinstellungen", "Farben"): what they show, in which order, when
// a row is shown, and what each control passes on. Plain views over values
// and callbacks; the colour texts being typed live in ColourFields, which
// outlasts the rebuilt rows. UI thread only.

#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "practice/settings/AiServiceValues.h"
#include "practice/settings/SettingsRows.h"
#include "ui/feedback/TextController.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::practice {

struct CalendarSettingsValues {
  std::optional<SlotLength> slotLength;
  AppointmentDurationPreset durationPreset = AppointmentDurationPreset::alwaysHalfHour;
  bool doubleSessions = false;
  bool askUnitsOnSlotClick = false;
  bool gapEnabled = false;
  bool autoComplete = false;
  AppointmentPrintFormatOption printFormat = AppointmentPrintFormatOption::ask;
  bool operator==(const CalendarSettingsValues&) const = default;
};
// The values of a practice row (`slotLength` from the state).
CalendarSettingsValues calendarSettingsValuesOf(const Office* office, std::optional<qint64> slotLength);

struct CalendarSettingsCallbacks {
  std::function<void(SlotLength)> slotLength;
  std::function<void(AppointmentDurationPreset)> durationPreset;
  std::function<void(bool)> doubleSessions;
  std::function<void(bool)> askUnitsOnSlotClick;
  std::function<void(bool)> gapEnabled;
  std::function<void(bool)> autoComplete;
  std::function<void(std::optional<AppointmentPrintFormat>)> printFormat;
};

extern const SettingsSectionFrame kCalendarSectionFrame;
extern const SettingsSectionFrame kColourSectionFrame;
extern const SettingsSectionFrame kAiServiceSectionFrame;

// "KI-Dienst": whether the backend's AI functions go to an outside service,
// and which host serves them. Where the backend lets the practice set it
// (its embedded backend), an administrator enters the service's address,
// models and key and saves, tests or switches it off; elsewhere the server's
// operator sets it up and the section only tells.
QString aiServiceStateText(bool enabled, const QString& host);

// The form's texts: filled from what the backend answered, and again only
// when that changes, so that typing survives other changes of the page. The
// key field starts empty each time: a stored key is never shown again.
class AiServiceDraft {
 public:
  void follow(const AiServiceStatus& status);
  // The entered service; an empty key field keeps the stored key.
  AiServiceChoice choice() const;
  ui::TextController url;
  ui::TextController textModel;
  ui::TextController visionModel;
  ui::TextController speechModel;
  ui::TextController key;

 private:
  std::optional<AiServiceStatus> followed_;
};

QList<SettingsRow> aiServiceSettingsRows(const AiServiceStatus& status, AiServiceDraft& draft,
                                         const AiServiceCallbacks& on);

// "Terminraster", "Terminlänge", "Doppeltermine", "Klick in den Kalender"
// (only while double sessions are on), "Pause nach Terminen", "Stattgefunden
// automatisch", "Termine drucken".
QList<SettingsRow> calendarSettingsRows(const CalendarSettingsValues& values, const CalendarSettingsCallbacks& on);

// The two colour texts of the section: filled from the stored colours, and
// replaced only when a stored colour changes, so that typing survives
// unrelated rebuilds.
class ColourFields {
 public:
  void follow(const std::optional<QString>& brand, const std::optional<QString>& background);
  ui::TextController brand;
  ui::TextController background;
  std::optional<QString> storedBrand;
  std::optional<QString> storedBackground;

 private:
  bool filled_ = false;
};

// The swatch's colour: the trimmed text, else the stored value, read as hex;
// transparent when that is no colour. The brand colour darkened as white
// text needs it against `primary`.
QColor swatchColour(const QString& text, const std::optional<QString>& stored, bool brand, const QColor& primary);

struct ColourSettingsCallbacks {
  std::function<void(std::optional<QString>)> brand;
  std::function<void(std::optional<QString>)> background;
};
// "Markenfarbe (Hex)" and "Hintergrundfarbe (Hex)": a text field that
// commits on Enter or leaving, and a round swatch following every keystroke.
QList<SettingsRow> colourSettingsRows(ColourFields& fields, const ColourSettingsCallbacks& on);

// A 28 by 28 round swatch with a thin border.
class ColourSwatch : public QWidget {
  Q_OBJECT
 public:
  explicit ColourSwatch(QWidget* parent = nullptr);
  void setColour(const QColor& colour);
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor colour_{Qt::transparent};
};

}  // namespace tolvane::practice
