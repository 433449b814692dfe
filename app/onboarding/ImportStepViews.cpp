/*
 * Builds the bodies, footer buttons and texts of the two import steps, patient list and calendar.
 * Each step is a FollowingView given a key function and a body function: when the model reports a
 * change the key is computed again, and only a different key makes the body be built anew from the
 * state. Whatever a body shows must therefore be reflected in its key, or it goes stale. User
 * actions go back to the model through callbacks, and the widgets keep no import data of their
 * own. Footer lists are computed from the same state and have to match the body shown.
 */
#include "onboarding/ImportStepViews.h"

#include "model/Staff.h"
#include "onboarding/FollowingView.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/OnboardingPage.h"
#include "onboarding/OnboardingWidgets.h"
#include "onboarding/PatientImport.h"
#include "onboarding/StepActions.h"
#include "ui/Launch.h"
#include "ui/components/Components.h"
#include "ui/components/FilePickArea.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/SelectField.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>

namespace tolvane::onboarding {

namespace {

constexpr ui::IconGlyph kImportUploadIcon{0xE2C6};
constexpr ui::IconGlyph kShieldIcon{0xE9E0};
constexpr ui::IconGlyph kImportCalendarIcon{0xEBCC};
constexpr ui::IconGlyph kHelpIcon{0xE887};
constexpr ui::IconGlyph kArrowIcon{0xE5C8};
constexpr ui::IconGlyph kDoneIcon{0xE86C};
constexpr ui::IconGlyph kEventIcon{0xE878};
constexpr ui::IconGlyph kPatientsIcon{0xE7FB};
// Caps on the preview rows; what lies beyond them is summed up in one closing line.
constexpr int kPreviewPatients = 5;
constexpr int kPreviewEvents = 6;

QColor cardColor(const QWidget* w) { return ui::onPrimaryContainerOf(w); }

QWidget* iconLine(ui::IconGlyph icon, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // Aligned to the top, so the icon stays beside the first line when the text wraps.
  layout->addWidget(iconLabel(icon, 18, cardColor(parent), row), 0, Qt::AlignTop);
  layout->addWidget(textLabel(text, ui::themeOf(parent).text.bodySmall.withColor(cardColor(parent)), row), 1);
  return row;
}

QLabel* importErrorLine(const QString& text, QWidget* parent) {
  auto* label = textLabel(text, ui::themeOf(parent).text.bodyMedium.withColor(ui::errorColor(parent)), parent);
  // Both steps use this one object name, so a search by name has to start from the step's own
  // view.
  label->setObjectName(QStringLiteral("import_error"));
  return label;
}

QWidget* progressBlock(const QString& text, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 12, 0, 12);
  layout->setSpacing(12);
  auto* bar = new QProgressBar(box);
  // An empty range switches the bar to its busy animation, as no progress value is at hand.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  layout->addWidget(bar);
  auto* label = textLabel(text, ui::themeOf(parent).text.bodyMedium.withColor(cardColor(parent)), box);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return box;
}

// Takes the date parts as they stand, without a change of time zone: a birth date converted to
// local time could slip to the neighbouring day. Callers with a moment in time convert it first,
// as dateTimeText does.
QString dateText(const DateTime& at) {
  return QDate(at.year(), at.month(), at.day()).toString(QStringLiteral("dd.MM.yyyy"));
}

QString dateTimeText(const DateTime& at) {
  // Converted before the date is taken, so date and time change together: 23:30 UTC in a zone one
  // hour ahead reads 00:30 of the following day.
  const DateTime local = at.toLocal();
  return dateText(local) + QStringLiteral(" %1:%2").arg(local.hour(), 2, 10, QLatin1Char('0')).arg(local.minute(), 2, 10,
                                                                                                     QLatin1Char('0'));
}

// Absent, empty and blank-only texts all become the dash; any other text is returned as it is,
// with its outer blanks.
QString orDash(const std::optional<QString>& text) {
  return text && !text->trimmed().isEmpty() ? *text : QStringLiteral("–");
}

// ---- patient list ----

QString mappingText(const QMap<int, PatientImportField>& mapping) {
  // QMap iterates in ascending key order, so equal mappings give equal texts however they were
  // filled. Column 0 on field value 1 and column 2 on field value 4 give "0=1,2=4,".
  QString text;
  for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) text += QStringLiteral("%1=%2,").arg(it.key()).arg(int(it.value()));
  return text;
}

// The preview is not in the key itself but enters through what it depends on: file name, mapping
// and number of rows. A new piece of state shown by one of the patient bodies has to be added here
// as well.
QString patientImportKey(const OnboardingViewModel& viewModel) {
  const OnboardingState& s = viewModel.state();
  // Before an import has run there is no result; it then counts as zero imported and zero skipped,
  // which keeps the key stable.
  const PatientImportResult result = s.importResult.value_or(PatientImportResult{});
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
      .arg(int(s.importPhase))
      .arg(s.mappingLoading)
      .arg(s.importFileName.value_or(QString()))
      .arg(s.importError.value_or(QString()))
      .arg(mappingText(s.importMapping))
      .arg(s.importRows.size())
      .arg(result.imported)
      .arg(result.skipped);
}

// The file choice's column: the upload area first, the caller adds the rest.
QVBoxLayout* pickColumn(QWidget* body, ui::IconGlyph icon, const QString& line, const QString& hint,
                        const QString& name, std::function<void()> onPick) {
  // The layout belongs to the body, so the returned pointer is only for adding further lines below
  // the upload area and must not be deleted by the caller.
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* area = new ui::FilePickArea(icon, line, hint, std::move(onPick), body);
  area->setObjectName(name);
  layout->addWidget(area);
  return layout;
}

// The body of the idle phase. The upload area and the footer's file button start the same model
// method, so both ways of picking a file behave alike.
QWidget* patientFileChoice(OnboardingViewModel& viewModel, QWidget* parent) {
  auto* body = new QWidget(parent);
  QVBoxLayout* layout = pickColumn(
      body, kImportUploadIcon, QStringLiteral("Datei auswählen (.csv oder .xlsx)"),
      QStringLiteral("Erwartet: Kopfzeile mit z. B. Vorname, Nachname, Geburtsdatum, Telefon …"),
      QStringLiteral("patient_import_pick"), onModel(viewModel, &OnboardingViewModel::importPatientsFile));
  layout->addWidget(iconLine(kShieldIcon,
                             QStringLiteral("Datenschutz: Die Datei wird lokal verarbeitet. Für den Zuordnungs-Vorschlag "
                                            "werden nur die Spaltenüberschriften an die KI übertragen — niemals "
                                            "Patientendaten."),
                             body));
  // An error that leaves the phase idle appears right below the upload area, where another file
  // can be picked at once.
  if (viewModel.state().importError) layout->addWidget(importErrorLine(*viewModel.state().importError, body));
  return new ui::SectionCard(kPatientsIcon, QStringLiteral("Patienten"), QStringLiteral("Bestandspatienten übernehmen?"),
                             QStringLiteral("Lade eine CSV- oder Excel-Datei mit einer Kopfzeile hoch — Tolvane erkennt "
                                            "automatisch, welche Spalte zu welchem Feld gehört. Du kannst das auch "
                                            "überspringen."),
                             body, parent);
}

// Grid row 0 holds the headings, patient r stands in row r + 1, and the closing line takes the row
// after the last patient across all four columns. With 12 patients rows 1 to 5 are filled and row
// 6 says that 7 more follow.
QWidget* previewTable(const PatientImportPreview& preview, QWidget* parent) {
  auto* table = new QWidget(parent);
  table->setObjectName(QStringLiteral("patient_import_preview"));
  auto* grid = new QGridLayout(table);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(6);
  const ui::TextTheme& t = ui::themeOf(parent).text;
  const QColor color = cardColor(parent);
  const QStringList heads{QStringLiteral("Name"), QStringLiteral("Geburtsdatum"), QStringLiteral("Kontakt"),
                          QStringLiteral("Ort")};
  // One factor per heading, read by the same index; a new column needs an entry here, a cell below
  // and a wider span for the closing line.
  const int stretch[] = {3, 2, 3, 2};
  for (int c = 0; c < heads.size(); ++c) {
    grid->addWidget(textLabel(heads[c], t.labelLarge.withColor(color), table), 0, c);
    grid->setColumnStretch(c, stretch[c]);
  }
  const int shown = std::min<int>(kPreviewPatients, int(preview.patients.size()));
  for (int r = 0; r < shown; ++r) {
    const Patient& p = preview.patients[r];
    // The e-mail address goes first, then the phone number, then the dash.
    const QString contact = p.email && !p.email->isEmpty() ? *p.email : orDash(p.phoneNumber);
    // Trimmed because a patient may have only one of the two names, which would leave a blank at
    // the start or end.
    const QStringList cells{(p.firstName + u' ' + p.lastName).trimmed(),
                            p.birthDate ? dateText(*p.birthDate) : QStringLiteral("–"), contact, orDash(p.city)};
    for (int c = 0; c < cells.size(); ++c) grid->addWidget(textLabel(cells[c], t.bodyMedium.withColor(color), table), r + 1, c);
  }
  if (preview.patients.size() > shown) {
    grid->addWidget(textLabel(QStringLiteral("… und %1 weitere").arg(preview.patients.size() - shown),
                              t.bodySmall.withColor(color), table),
                    shown + 1, 0, 1, 4);
  }
  return table;
}

// The body of the mapping phase, which has two states: while the columns are still being assigned
// only the progress is shown and the preview is not asked for; afterwards the preview is drawn
// from the mapping found.
QWidget* patientPreview(OnboardingViewModel& viewModel, QWidget* parent) {
  const OnboardingState& s = viewModel.state();
  auto* body = new QWidget(parent);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  const ui::TextTheme& t = ui::themeOf(parent).text;
  if (s.mappingLoading) {
    layout->addWidget(progressBlock(QStringLiteral("Spalten werden zugeordnet — dabei werden nur die "
                                                   "Spaltenüberschriften an die KI übertragen …"),
                                    body));
  } else {
    // Bound by reference and used only while the widgets are built; the labels receive finished
    // texts, so nothing holds on to the preview afterwards.
    const PatientImportPreview& preview = viewModel.importPreview();
    layout->addWidget(textLabel(importPreviewHeading(int(preview.patients.size()), preview.skippedWithoutName),
                                t.titleSmall.withColor(cardColor(parent)), body));
    // No patient at all means that no row gave a name under the present mapping, so the hint about
    // the name columns takes the table's place.
    if (!preview.patients.isEmpty()) {
      layout->addWidget(previewTable(preview, body));
    } else {
      layout->addWidget(textLabel(QStringLiteral("Mindestens eine Spalte muss dem Vor- oder Nachnamen (oder dem "
                                                 "kompletten Namen) zugeordnet sein."),
                                  t.bodyMedium.withColor(cardColor(parent)), body));
    }
  }
  // Outside the branch above, so an error shows beside the progress as well as below the preview.
  if (s.importError) layout->addWidget(importErrorLine(*s.importError, body));
  return new ui::SectionCard(kPatientsIcon, QStringLiteral("Patienten"), QStringLiteral("Vorschau"),
                             importPreviewDescription(s.importFileName.value_or(QString()), int(s.importRows.size())),
                             body, parent);
}

QWidget* patientResult(OnboardingViewModel& viewModel, QWidget* parent) {
  const PatientImportResult result = viewModel.state().importResult.value_or(PatientImportResult{});
  auto* body = new QWidget(parent);
  body->setObjectName(QStringLiteral("patient_import_result"));
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 12, 0, 12);
  layout->setSpacing(8);
  const ui::TextTheme& t = ui::themeOf(parent).text;
  const QColor color = cardColor(parent);
  layout->addWidget(iconLabel(kDoneIcon, 56, ui::primaryColor(parent), body), 0, Qt::AlignHCenter);
  // Captures by reference, which is sound only because it is called during this function and never
  // stored in a widget.
  const auto centred = [&](const QString& text, const ui::TextStyle& style) {
    auto* label = textLabel(text, style, body);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  };
  centred(QStringLiteral("%1 %2 importiert")
              .arg(result.imported)
              .arg(result.imported == 1 ? QStringLiteral("Patient") : QStringLiteral("Patienten")),
          t.titleMedium.withColor(color));
  // Singular and plural are chosen together with the verb: one skipped row reads "1 Zeile wurde
  // übersprungen", three read "3 Zeilen wurden übersprungen". Without skipped rows the line is
  // left out.
  if (result.skipped > 0)
    centred(QStringLiteral("%1 %2 übersprungen (kein Vor- und Nachname).")
                .arg(result.skipped)
                .arg(result.skipped == 1 ? QStringLiteral("Zeile wurde") : QStringLiteral("Zeilen wurden")),
            t.bodyMedium.withColor(color));
  centred(QStringLiteral("Die Patienten findest du jetzt im Bereich \"Patienten\"."), t.bodyMedium.withColor(color));
  return body;
}

QWidget* patientImportBody(OnboardingViewModel& viewModel, QWidget* parent) {
  // Without a default branch the compiler can warn here when a phase is added to the enumeration.
  // The footer function switches over the same phases and needs the new one too.
  switch (viewModel.state().importPhase) {
    case OnboardingImportPhase::idle: return patientFileChoice(viewModel, parent);
    case OnboardingImportPhase::mapping: return patientPreview(viewModel, parent);
    case OnboardingImportPhase::importing: return progressBlock(QStringLiteral("Patienten werden importiert …"), parent);
    case OnboardingImportPhase::finished: return patientResult(viewModel, parent);
  }
  // Gives the function a result on the path past the switch, falling back to the file choice.
  return patientFileChoice(viewModel, parent);
}

// ---- calendar ----

QString calendarImportKey(const OnboardingViewModel& viewModel) {
  // The chosen therapist and the option labels are part of the key, so a changed choice or a
  // member renamed in an earlier step rebuilds the select field. Matched events enter by their
  // number.
  const OnboardingState& s = viewModel.state();
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
      .arg(s.calendarLoading)
      .arg(s.calendarFileName.value_or(QString()))
      .arg(s.calendarError.value_or(QString()))
      .arg(s.calendarMatched.size())
      .arg(s.calendarSkipped)
      .arg(s.calendarTherapistOptionIndex)
      .arg(viewModel.calendarTherapistOptions().join(u'|'));
}

QString exportInstructions() {
  return QStringLiteral(
      "Google Kalender (am Computer): calendar.google.com öffnen, oben rechts \"Einstellungen (Zahnrad)\" → "
      "\"Import & Export\", unter \"Exportieren\" auf \"Exportieren\" klicken. Es wird eine ZIP-Datei geladen: "
      "entpacken und die enthaltene .ics-Datei hochladen.\n\n"
      "Apple Kalender (Mac): die Kalender-App öffnen, links den Kalender wählen, dann im Menü \"Ablage\" → "
      "\"Exportieren\" → \"Exportieren…\" und die .ics-Datei sichern.\n\n"
      "Microsoft Outlook: im Desktop-Programm \"Datei\" → \"Kalender speichern\" und im iCalendar-Format (.ics) "
      "sichern; oder in der Web-Version (outlook.office.com) unter Einstellungen → Kalender → \"Freigegebene "
      "Kalender\" den Kalender veröffentlichen und die ICS-Datei laden.\n\n"
      "Danach die .ics-Datei hier hochladen.");
}

// The clickable help line of the file choice.
class HelpLine : public QWidget {
 public:
  explicit HelpLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendar_export_help"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QColor primary = ui::primaryColor(parent);
    layout->addWidget(iconLabel(kHelpIcon, 18, primary, this));
    auto* text = textLabel(QStringLiteral("Wie exportiere ich meinen Kalender?"),
                           ui::themeOf(parent).text.bodyMedium.withColor(primary).withWeight(500), this, false);
    // Mouse events pass through the words to this row, so a click on the text ends in the release
    // handler below.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text);
    layout->addWidget(iconLabel(kArrowIcon, 16, primary, this));
    layout->addStretch(1);
  }

 protected:
  // Acts on the release of the left button only; other buttons get just the base class's handling.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    ui::AppDialogParams params;
    params.title = QStringLiteral("Kalender als .ics exportieren");
    params.message = exportInstructions();
    params.kind = ui::DialogAlertKind::message;
    params.confirmLabel = QStringLiteral("Verstanden");
    params.cancelLabel = QString();
    // An event handler cannot wait for a coroutine, so the dialog's task is handed to ui::launch
    // and the handler goes on without its answer, which is not needed for a plain message.
    ui::launch(ui::showAppDialog(this, std::move(params)), this);
  }
};

// Shown as long as no file name is set. It is also the only calendar body that shows
// calendarError, so an error has to come with an empty calendarFileName to be seen.
QWidget* calendarFileChoice(OnboardingViewModel& viewModel, QWidget* parent) {
  auto* body = new QWidget(parent);
  QVBoxLayout* layout = pickColumn(
      body, kImportCalendarIcon, QStringLiteral("Kalender-Datei auswählen (.ics)"),
      QStringLiteral("Nur zukünftige Termine werden übernommen. Termine ohne passenden Patienten werden übersprungen."),
      QStringLiteral("calendar_import_pick"), onModel(viewModel, &OnboardingViewModel::importCalendarFile));
  layout->addWidget(new HelpLine(body));
  layout->addWidget(iconLine(kShieldIcon,
                             QStringLiteral("Datenschutz: Die Datei wird vollständig lokal verarbeitet — es werden "
                                            "keine Kalenderdaten übertragen."),
                             body));
  if (viewModel.state().calendarError) layout->addWidget(importErrorLine(*viewModel.state().calendarError, body));
  return new ui::SectionCard(kImportCalendarIcon, QStringLiteral("Termine"), QStringLiteral("Bestehende Termine übernehmen?"),
                             QStringLiteral("Hattest du deine Termine bisher in Google, Apple oder Microsoft Kalender? "
                                            "Exportiere sie als .ics-Datei und lade sie hoch — die Termine werden über "
                                            "den Namen deinen Patienten zugeordnet. Du kannst das auch überspringen."),
                             body, parent);
}

// Has three outcomes: no event matched, which leaves only a hint; events but no therapist to take
// them, which shows an error line above the preview; and events with a therapist choice above the
// preview.
QWidget* calendarResult(OnboardingViewModel& viewModel, QWidget* parent) {
  const OnboardingState& s = viewModel.state();
  auto* body = new QWidget(parent);
  body->setObjectName(QStringLiteral("calendar_import_result"));
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  const ui::TextTheme& t = ui::themeOf(parent).text;
  const QColor color = cardColor(parent);
  if (s.calendarMatched.isEmpty()) {
    layout->addWidget(textLabel(QStringLiteral("Kein Termin konnte einem Patienten zugeordnet werden. Prüfe, ob die "
                                               "Patienten importiert wurden und die Namen in den Terminen stehen."),
                                t.bodyMedium.withColor(color), body));
  } else {
    const QStringList options = viewModel.calendarTherapistOptions();
    if (!options.isEmpty()) {
      layout->addWidget(textLabel(QStringLiteral("Wem sollen die importierten Termine zugewiesen werden?"),
                                  t.bodyMedium.withColor(color), body));
      // The field's values are positions, not names, so two therapists with the same name remain
      // separate choices. A position means the entry of calendarTherapistOptions() in the model.
      QList<int> indexes;
      for (int i = 0; i < options.size(); ++i) indexes << i;
      ui::SelectField<int>::Params params;
      params.options.label = QStringLiteral("Therapeut");
      params.items = indexes;
      // The stored index can lie beyond a list that has become shorter: index 3 with two options
      // shows option 1. The check for an empty list above is required, as std::clamp must not get
      // an upper bound of -1 below its lower bound of 0.
      params.value = std::clamp(s.calendarTherapistOptionIndex, 0, int(options.size()) - 1);
      // The labels are captured by value because the local list is gone by the time the field asks
      // for them.
      params.itemLabel = [options](const int& i) { return options.value(i); };
      QPointer<OnboardingViewModel> model(&viewModel);
      // The field may still report after the model has been destroyed, hence the QPointer. The new
      // index alters the key, so a change reported by the model replaces this very field while it
      // is in its own callback; FollowingView allows for that by deleting old content later.
      params.onChanged = [model](std::optional<int> i) {
        if (model && i) model->setCalendarTherapistOption(*i);
      };
      auto* select = new ui::SelectField<int>(std::move(params), body);
      select->setObjectName(QStringLiteral("calendar_import_therapist"));
      layout->addWidget(select);
    } else {
      layout->addWidget(importErrorLine(QStringLiteral("Lege zuerst einen Therapeuten an (Schritt zuvor), damit die Termine "
                                                 "zugewiesen werden können."),
                                  body));
    }
    layout->addWidget(textLabel(QStringLiteral("Vorschau"), t.titleSmall.withColor(color), body));
    // With 8 matched events six rows are drawn and the line after them counts 2 more.
    const int shown = std::min<int>(kPreviewEvents, int(s.calendarMatched.size()));
    for (int i = 0; i < shown; ++i) {
      const MatchedCalendarEvent& event = s.calendarMatched[i];
      auto* row = new QWidget(body);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      line->addWidget(iconLabel(kEventIcon, 18, ui::primaryColor(parent), row), 0, Qt::AlignTop);
      auto* name = textLabel(event.patientName, t.bodyMedium.withColor(color).withWeight(500), row);
      // Room for two lines of text plus 2 px, so a very long name is cut instead of stretching the
      // row.
      name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
      line->addWidget(name, 1);
      line->addWidget(textLabel(dateTimeText(event.start), t.bodyMedium.withColor(color), row, false));
      layout->addWidget(row);
    }
    if (s.calendarMatched.size() > shown)
      layout->addWidget(textLabel(QStringLiteral("… und %1 weitere").arg(s.calendarMatched.size() - shown),
                                  t.bodySmall.withColor(color), body));
  }
  return new ui::SectionCard(kImportCalendarIcon, QStringLiteral("Termine"), QStringLiteral("Termine zuordnen"),
                             calendarResultDescription(s.calendarFileName.value_or(QString()),
                                                       int(s.calendarMatched.size()), s.calendarSkipped),
                             body, parent);
}

QWidget* calendarImportBody(OnboardingViewModel& viewModel, QWidget* parent) {
  const OnboardingState& s = viewModel.state();
  // Asked before the file name, so a running read shows the progress whether or not a name is set
  // already. calendarImportFooterButtons tests in the same order, which keeps body and buttons in
  // step.
  if (s.calendarLoading) return progressBlock(QStringLiteral("Kalender wird gelesen …"), parent);
  if (!s.calendarFileName) return calendarFileChoice(viewModel, parent);
  return calendarResult(viewModel, parent);
}

}  // namespace

// Zero takes the plural, "0 Patienten importieren", which is the label of the disabled button
// while the columns are being assigned or nobody was found.
QString importButtonLabel(int count) {
  return count == 1 ? QStringLiteral("1 Patient importieren") : QStringLiteral("%1 Patienten importieren").arg(count);
}

// The number is that of the rows held in the state, including those the preview skips for want of
// a name. One row of "liste.csv" gives "liste.csv — 1 Zeile erkannt."
QString importPreviewDescription(const QString& fileName, int rows) {
  return QStringLiteral("%1 — %2 %3 erkannt.").arg(fileName).arg(rows).arg(rows == 1 ? QStringLiteral("Zeile")
                                                                                       : QStringLiteral("Zeilen"));
}

// With no patients the skipped rows are not mentioned. For 12 patients and 1 skipped row the
// result is "Vorschau — 12 Patienten werden importiert, 1 Zeile ohne Namen übersprungen".
QString importPreviewHeading(int patients, int skippedWithoutName) {
  if (patients == 0) return QStringLiteral("Keine importierbaren Patienten gefunden");
  QString heading = QStringLiteral("Vorschau — %1 %2 importiert")
                        .arg(patients)
                        .arg(patients == 1 ? QStringLiteral("Patient wird") : QStringLiteral("Patienten werden"));
  if (skippedWithoutName > 0)
    heading += QStringLiteral(", %1 %2 ohne Namen übersprungen")
                   .arg(skippedWithoutName)
                   .arg(skippedWithoutName == 1 ? QStringLiteral("Zeile") : QStringLiteral("Zeilen"));
  return heading;
}

QString calendarResultDescription(const QString& fileName, int matched, int skipped) {
  QString text = QStringLiteral("%1 — %2 %3 zugeordnet")
                     .arg(fileName)
                     .arg(matched)
                     .arg(matched == 1 ? QStringLiteral("Termin") : QStringLiteral("Termine"));
  if (skipped >= 1) text += QStringLiteral(", %1 ohne passenden Patienten übersprungen").arg(skipped);
  // The full stop comes last because the part about skipped events is optional: 1 matched and 0
  // skipped end in "1 Termin zugeordnet.", 5 and 2 in "5 Termine zugeordnet, 2 ohne passenden
  // Patienten übersprungen."
  return text + u'.';
}

QWidget* buildPatientImportStepView(OnboardingViewModel& viewModel, QWidget* parent) {
  // Key and body are free functions that get the model on each call, so the frame has no captured
  // state that could outlive the model.
  return followingStepView(viewModel, &patientImportKey, &patientImportBody, QStringLiteral("PatientImportStepView"), parent);
}

QWidget* buildCalendarImportStepView(OnboardingViewModel& viewModel, QWidget* parent) {
  return followingStepView(viewModel, &calendarImportKey, &calendarImportBody, QStringLiteral("CalendarImportStepView"), parent);
}

// The list is a snapshot of the state at the time of the call; button labels and enabling do not
// follow the model by themselves, so the caller has to ask again after a change.
QList<FooterButton> patientImportFooterButtons(OnboardingViewModel& viewModel) {
  QList<FooterButton> buttons;
  switch (viewModel.state().importPhase) {
    case OnboardingImportPhase::idle:
      buttons << FooterButton{QStringLiteral("Ohne Import fortfahren"), false, true, onModel(viewModel, &OnboardingViewModel::next)};
      buttons << FooterButton{QStringLiteral("Datei auswählen"), true, true, onModel(viewModel, &OnboardingViewModel::importPatientsFile)};
      break;
    case OnboardingImportPhase::mapping: {
      // While the columns are being assigned the count is taken as 0 without asking for the
      // preview, which keeps the import button disabled. Afterwards one importable patient is
      // enough to enable it.
      const int count = viewModel.state().mappingLoading ? 0 : int(viewModel.importPreview().patients.size());
      buttons << FooterButton{QStringLiteral("Andere Datei wählen"), false, true, onModel(viewModel, &OnboardingViewModel::resetPatientImport)};
      buttons << FooterButton{importButtonLabel(count), true, count >= 1, onModel(viewModel, &OnboardingViewModel::runPatientImport)};
      break;
    }
    // No buttons during the import, so the footer offers no way to leave the step or start a
    // second run while patients are being saved.
    case OnboardingImportPhase::importing: break;
    case OnboardingImportPhase::finished:
      buttons << FooterButton{QStringLiteral("Weiter"), true, true, onModel(viewModel, &OnboardingViewModel::next)};
      break;
  }
  return buttons;
}

QList<FooterButton> calendarImportFooterButtons(OnboardingViewModel& viewModel) {
  QList<FooterButton> buttons;
  const OnboardingState& s = viewModel.state();
  // An empty list while the file is read, for the same reason as during the patient import.
  if (s.calendarLoading) return buttons;
  // Used in whichever branch applies, so going on without a file and going on with one take the
  // same path through the model.
  const auto next = onModel(viewModel, &OnboardingViewModel::next);
  if (!s.calendarFileName) {
    buttons << FooterButton{QStringLiteral("Ohne Kalender fortfahren"), false, true, next};
    buttons << FooterButton{QStringLiteral("Kalender-Datei auswählen"), true, true, onModel(viewModel, &OnboardingViewModel::importCalendarFile)};
  } else {
    buttons << FooterButton{QStringLiteral("Andere Datei wählen"), false, true, onModel(viewModel, &OnboardingViewModel::resetCalendarImport)};
    // Enabled even when no event matched or no therapist exists, so the calendar, which is
    // optional, cannot hold up the wizard.
    buttons << FooterButton{QStringLiteral("Weiter"), true, true, next};
  }
  return buttons;
}

}  // namespace tolvane::onboarding
