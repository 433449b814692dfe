/*
 * Builds the rows of the patient settings once, in the constructor, from the patient handed in,
 * and reports each choice as a column key with a JSON value. No row changes the patient or
 * refreshes its neighbours, so rows that depend on each other agree again only when the section is
 * built anew. Defaults are reported as null: the entries -1 and "office" exist only in the fields
 * and are translated on the way out.
 */
#include "patients/detail/CommunicationPreferencesSection.h"

#include "patients/detail/PatientDetailRules.h"
#include "ui/cards/Cards.h"
#include "ui/fields/SelectField.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {

const QColor kMissingRed(195, 74, 54);

// A disabled row gets an empty callback as well as a disabled switch, so it can report nothing.
// The object name lets the switch be found from outside.
QWidget* switchRow(QWidget* parent, const QString& label, const char* name, bool value, bool enabled,
                   std::function<void(bool)> onChanged) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 2);
  auto* text = new QLabel(label, row);
  text->setStyleSheet(QStringLiteral("color: white;"));
  line->addWidget(text, 1);
  auto* toggle = new ui::AppSwitch(value, enabled ? std::move(onChanged) : std::function<void(bool)>(), row);
  toggle->setObjectName(QString::fromLatin1(name));
  toggle->setEnabled(enabled);
  line->addWidget(toggle);
  return row;
}

QWidget* chipRow(QWidget* parent, const QString& chip, const QString& text, const char* name) {
  auto* row = new QWidget(parent);
  row->setObjectName(QString::fromLatin1(name));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(8);
  // The chip is made without a parent; adding it to the layout hands it to the row, which then
  // owns it.
  line->addWidget(ui::makeStatusChip(chip, kMissingRed));
  auto* label = new QLabel(text, row);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: white;"));
  line->addWidget(label, 1);
  return row;
}

}  // namespace

qint64 shownAnamnesisFormId(const Patient& patient, const QList<AnamnesisForm>& forms) {
  if (!patient.anamnesisFormId) return -1;
  // Both sides are optionals, but the check above ensures that the patient's is set, so a form
  // without an id cannot match. A patient with form 7 gets -1 when 7 is deleted or not in the
  // list.
  for (const AnamnesisForm& f : forms)
    if (!f.deleted && f.id == patient.anamnesisFormId) return *patient.anamnesisFormId;
  return -1;
}

QString shownSalutation(const Patient& patient) {
  const QString s = patient.salutation.value_or(QString());
  // Null, an empty text and unknown values all fall through to "office", so the result is one of
  // the three entries that the field offers.
  if (s == QLatin1String("formal") || s == QLatin1String("informal")) return s;
  return QStringLiteral("office");
}

CommunicationPreferencesSection::CommunicationPreferencesSection(CommunicationPreferencesInputs inputs,
                                                                 QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("communicationPreferences"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Without a patient the section stays an empty column.
  if (!inputs_.patient) return;
  const Patient& p = inputs_.patient->patient;
  // The callbacks hold their own copy of this function and refer neither to the section nor to the
  // patient. It may be empty, so each callback checks it before the call.
  const auto set = inputs_.setSetting;
  // The lambda keeps only the pointer to the key, so it must be given text that lives as long as
  // the program, such as the key constants.
  const auto setter = [set](const char* key) {
    return [set, key](bool on) {
      if (set) set(QString::fromLatin1(key), on);
    };
  };

  if (!inputs_.hideTherapistGender) {
    // Two switches share one column that names the only accepted gender, with null for no
    // preference. Null shows both on; "female" shows the male switch off. Switching one on writes
    // null, and switching one off writes the other gender. With "female" stored, switching the
    // female one off therefore writes "male": the two swap, and both are never off after a
    // rebuild.
    const QString pref = p.preferredTherapistGender.value_or(QString());
    col->addWidget(switchRow(this, QStringLiteral("Männlicher Therapeut"), "maleTherapist", pref != QLatin1String("female"),
                             true, [set](bool on) {
                               if (set) set(QString::fromLatin1(kPreferredTherapistGender), on ? Json(nullptr) : Json("female"));
                             }));
    col->addWidget(switchRow(this, QStringLiteral("Weibliche Therapeutin"), "femaleTherapist", pref != QLatin1String("male"),
                             true, [set](bool on) {
                               if (set) set(QString::fromLatin1(kPreferredTherapistGender), on ? Json(nullptr) : Json("male"));
                             }));
    col->addSpacing(8);
  }
  col->addWidget(switchRow(this, QStringLiteral("Geburtstagsgrüße"), kBirthdayGreetings, p.birthdayGreetingsEnabled, true,
                           setter(kBirthdayGreetings)));
  col->addWidget(switchRow(this, QStringLiteral("Terminerinnerungen"), kAppointmentReminders,
                           p.appointmentRemindersEnabled, true, setter(kAppointmentReminders)));
  col->addWidget(switchRow(this, QStringLiteral("Bewertungsanfrage"), kReviewRequests, p.reviewRequestsEnabled, true,
                           setter(kReviewRequests)));
  col->addWidget(switchRow(this, QStringLiteral("Folgerezept-Erinnerung"), kRecallEmails, p.recallEmailsEnabled, true,
                           setter(kRecallEmails)));
  col->addWidget(
      switchRow(this, QStringLiteral("Newsletter"), kNewsletter, p.newsletterEnabled, true, setter(kNewsletter)));
  // An address of blanks alone counts as none, both for the letter switch and for the notice
  // below.
  const bool hasEmail = !p.email.value_or(QString()).trimmed().isEmpty();
  // Without an e-mail address letters are the only way left, so the switch shows on and is locked,
  // while the stored value stays untouched. If false is stored, the switch shows off again once an
  // address is entered.
  col->addWidget(switchRow(this, QStringLiteral("Briefversand"), kPostalDispatch, p.postalDispatch || !hasEmail, hasEmail,
                           setter(kPostalDispatch)));
  col->addWidget(switchRow(this, QStringLiteral("Verstorben"), kDeceased, p.deceased, true, setter(kDeceased)));
  if (p.deceased)
    col->addWidget(chipRow(this, QStringLiteral("Verstorben"),
                           QStringLiteral("Keine automatischen Mails mehr (Geburtstag, Erinnerungen, Newsletter)."),
                           "deceasedNotice"));
  if (!hasEmail)
    col->addWidget(chipRow(this, QStringLiteral("Keine E-Mail hinterlegt"),
                           QStringLiteral("Dokumente müssen per Brief verschickt werden."), "noEmailNotice"));

  col->addSpacing(16);
  // The id -1 stands for "no form of its own" and comes first, so the list has an entry even when
  // the practice has no forms.
  QList<qint64> formIds{-1};
  QHash<qint64, QString> formNames;
  for (const AnamnesisForm& f : inputs_.anamnesisForms) {
    // This skips the same forms as shownAnamnesisFormId does; the shown value is thus found among
    // the items. Change both conditions together.
    if (f.deleted || !f.id) continue;
    formIds.append(*f.id);
    formNames.insert(*f.id, f.name);
  }
  ui::SelectField<qint64>::Params forms;
  forms.options.label = QStringLiteral("Anamnesebogen");
  forms.options.onDarkSurface = true;
  forms.items = formIds;
  forms.value = shownAnamnesisFormId(p, inputs_.anamnesisForms);
  // The names are captured by value, because the field may ask for labels after this constructor
  // has ended.
  forms.itemLabel = [formNames](const qint64& id) {
    return id == -1 ? QStringLiteral("Standard (Termintyp)") : formNames.value(id);
  };
  // No choice and the default entry are both reported as null, so -1 never reaches the column;
  // form 7 is reported as the number 7.
  forms.onChanged = [set](std::optional<qint64> id) {
    if (!set) return;
    set(QString::fromLatin1(kAnamnesisFormId), (!id || *id == -1) ? Json(nullptr) : Json(*id));
  };
  auto* formField = new ui::SelectField<qint64>(forms, this);
  formField->setObjectName(QStringLiteral("anamnesisForm"));
  col->addWidget(formField);

  col->addSpacing(8);
  ui::SelectField<QString>::Params salutation;
  salutation.options.label = QStringLiteral("Anrede");
  salutation.options.onDarkSurface = true;
  salutation.items = {QStringLiteral("office"), QStringLiteral("informal"), QStringLiteral("formal")};
  salutation.value = shownSalutation(p);
  salutation.itemLabel = [](const QString& v) {
    if (v == QLatin1String("informal")) return QStringLiteral("Du");
    if (v == QLatin1String("formal")) return QStringLiteral("Sie");
    return QStringLiteral("Praxis-Einstellung");
  };
  // Choosing "office" clears the column, while "formal" and "informal" are passed on as text, the
  // two values that shownSalutation recognises.
  salutation.onChanged = [set](std::optional<QString> v) {
    if (!set) return;
    set(QString::fromLatin1(kSalutation), (!v || *v == QLatin1String("office")) ? Json(nullptr) : Json(v->toStdString()));
  };
  auto* salutationField = new ui::SelectField<QString>(salutation, this);
  salutationField->setObjectName(QStringLiteral("salutation"));
  col->addWidget(salutationField);
}

}  // namespace tolvane::patients
