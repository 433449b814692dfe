/*
 * Turns patient, prescription and appointment data into the German wording of letters and
 * templates: greetings, address lines and the values behind the {{...}} placeholders. For a
 * template, setAppointmentFacts can first put the appointments into a TemplateFacts, from which
 * fillTemplatePlaceholders then takes its values; a letter brings only the practice's name. The
 * placeholders offered for a template and the ones replaced in a text are two separate lists, so a
 * new placeholder has to be entered in both. No function keeps state between calls.
 */
#include "model/Salutations.h"

#include "model/Communication.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace tolvane {

namespace {

// Name without braces, then the description shown for it. The names are plain ASCII and are read
// as Latin-1, while the descriptions hold umlauts and must be read as UTF-8. The array's size is
// written out: an entry more than 26 does not compile until the number is raised.
constexpr std::array<std::pair<const char*, const char*>, 26> kPlaceholders = {{
    {"anrede_lieb", "Liebe/Lieber automatisch nach Geschlecht, bei Divers wird Hallo verwendet"},
    {"anrede_formell", "Formelle Anrede inkl. Nachname, z. B. Sehr geehrter Herr Berger"},
    {"patient_vorname", "Vorname des Patienten"},
    {"patient_nachname", "Nachname des Patienten"},
    {"patient_vollname", "Voller Name des Patienten"},
    {"praxis_name", "Name der Praxis"},
    {"termin_datum", "Datum des Termins"},
    {"termin_uhrzeit", "Uhrzeit des Termins"},
    {"terminliste", "Terminliste"},
    {"therapeut_name", "Name des Therapeuten"},
    {"aufgaben",
     "Aufforderung an den Patienten (Anamnesebogen ausfüllen, Daten vervollständigen, Dokumente bestätigen) "
     "inklusive Link-Button – wird automatisch passend eingefügt oder ausgeblendet"},
    {"rechnungsnummer", "Rechnungsnummer"},
    {"offener_betrag", "Offener Betrag"},
    {"rechnungsbetrag", "Rechnungsbetrag (Soll)"},
    {"mahngebuehr", "Mahngebühr der Praxis"},
    {"erhaltener_betrag", "Erhaltener Betrag (Summe der Überweisungen)"},
    {"mahnfrist_tage", "Mahnfrist in Tagen (aus den Einstellungen)"},
    {"praxis_telefon", "Telefonnummer der Praxis (aus den Stammdaten)"},
    {"rezept_datum", "Datum des Rezepts"},
    {"zuzahlung_betrag", "Offene Zuzahlung (Rezeptgebühr + Zuzahlung)"},
    {"zahlungsfrist", "Zahlungsfrist (14 Tage)"},
    {"bankverbindung", "Bankverbindung der Praxis (falls hinterlegt)"},
    {"anzahl_auswahl", "Anzahl der Patienten in der aktuellen Auswahl"},
    {"statistik_zeitraum", "Aktuell gewählter Zeitraum aus der Statistik"},
    {"statistik_altersgruppe", "Aktuell gewählte Altersgruppe aus der Statistik"},
    {"statistik_geschlecht", "Aktuell gewähltes Geschlecht aus der Statistik"},
}};

// Keeps the order of the names given. A misspelt name is not rejected; it comes out with an empty
// description.
QList<PlaceholderInfo> listOf(std::initializer_list<const char*> names) {
  QList<PlaceholderInfo> out;
  for (const char* n : names) out << placeholderInfo(QString::fromLatin1(n));
  return out;
}

// Absent and blank text both become the empty string, so callers need a single isEmpty() check.
QString trimmedOr(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// The non-empty of two trimmed parts, joined by a blank.
QString joined(const std::optional<QString>& a, const std::optional<QString>& b) {
  // "Hauptstr." and " 5 " give "Hauptstr. 5"; with one part absent the other stands alone, without
  // a stray blank.
  QStringList parts;
  for (const QString& p : {trimmedOr(a), trimmedOr(b)})
    if (!p.isEmpty()) parts << p;
  return parts.join(QLatin1Char(' '));
}

// Lower case with everything but a-z, ä, ö, ü and "." removed.
QString reducedTitle(const QString& text) {
  // "Prof. Dr." becomes "prof.dr." and "profDr" becomes "profdr". The dots stay, so the two
  // spellings remain different and normalizeTitle has to compare with both.
  QString out;
  for (const QChar c : text.toLower()) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || u == u'ä' || u == u'ö' || u == u'ü' || u == '.') out += c;
  }
  return out;
}

// The placeholders filled in order, each searching the text the earlier
// ones left. A letter knows no appointment or invoice: those are emptied,
// and what it is not given (phone, bank details, the prescription's and
// the dunning's values) stays for the writer to see.
QString filledPlaceholders(const Patient& patient, const TemplateFacts& facts, const QString& text, bool letter) {
  const QString first = patient.firstName.trimmed();
  const QString last = patient.lastName.trimmed();
  // The outer trim removes the joining blank when one of the names is empty: "" and "Berger" give
  // "Berger".
  const QString full = (first + QLatin1Char(' ') + last).trimmed();
  // The order matters when a value itself contains a placeholder. A {{termin_datum}} inside the
  // tasks text is still filled, because its turn comes later; a {{praxis_name}} in there would
  // stay, because its turn is over.
  QList<std::pair<const char*, QString>> replacements = {
      {"{{anrede_lieb}}", informalGreetingWord(patient.gender)},
      {"{{anrede_formell}}", formalGreeting(patient.gender, first, last)},
      {"{{patient_vollname}}", full},
      {"{{patient_vorname}}", first},
      {"{{patient_nachname}}", last},
      {"{{praxis_name}}", facts.practiceName},
      {"{{aufgaben}}", facts.tasks},
      {"{{termin_datum}}", facts.appointmentDate},
      {"{{termin_uhrzeit}}", facts.appointmentTime},
      {"{{terminliste}}", facts.appointmentList},
      {"{{therapeut_name}}", facts.therapistName.trimmed()},
      {"{{rechnungsnummer}}", facts.invoiceNumber},
      {"{{offener_betrag}}", facts.openAmount},
      {"{{rechnungsbetrag}}", facts.invoiceAmount},
      {"{{mahngebuehr}}", facts.dunningFee},
      {"{{erhaltener_betrag}}", facts.receivedAmount},
  };
  // Left out for a letter rather than replaced by empty text, so these six placeholders remain
  // readable in the result. Moving one of them into the list above would make it vanish from
  // letters.
  if (!letter)
    replacements << std::pair<const char*, QString>{"{{mahnfrist_tage}}", facts.dunningDays}
                 << std::pair<const char*, QString>{"{{praxis_telefon}}", facts.practicePhone.trimmed()}
                 << std::pair<const char*, QString>{"{{rezept_datum}}", facts.prescriptionDate}
                 << std::pair<const char*, QString>{"{{zuzahlung_betrag}}", facts.coPaymentAmount}
                 << std::pair<const char*, QString>{"{{zahlungsfrist}}", facts.paymentDeadline}
                 << std::pair<const char*, QString>{"{{bankverbindung}}", facts.bankDetails};
  QString out = text;
  // Replaces every occurrence, with exact, case-sensitive matching. A placeholder that is not in
  // the list stays in the text as written.
  for (const auto& [placeholder, value] : replacements) out.replace(QLatin1String(placeholder), value);
  return out;
}

}  // namespace

PlaceholderInfo placeholderInfo(const QString& name) {
  for (const auto& [n, description] : kPlaceholders)
    if (name == QLatin1String(n))
      return {QStringLiteral("{{") + name + QStringLiteral("}}"), QString::fromUtf8(description)};
  // An unknown name still yields a usable placeholder in braces, only without a description.
  return {QStringLiteral("{{") + name + QStringLiteral("}}"), QString()};
}

// Decides only what is offered for a template, in the order given here. Filling does not look at
// the key: a {{terminliste}} typed into a birthday text is replaced as well, although that
// template does not list it.
QList<PlaceholderInfo> templatePlaceholders(const QString& key) {
  if (key == QLatin1String("birthday") || key == QLatin1String("review_request"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "praxis_name"});
  if (key == QLatin1String("new_appointments") || key == QLatin1String("appointment_changes"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "terminliste", "therapeut_name", "aufgaben", "praxis_name"});
  if (key == QLatin1String("appointment_reminder"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "termin_datum", "termin_uhrzeit", "therapeut_name", "praxis_name"});
  if (key == QLatin1String("invoice"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "rechnungsnummer", "offener_betrag", "terminliste", "praxis_name"});
  if (key == QLatin1String("invoice_reminder"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "rechnungsnummer", "offener_betrag", "praxis_name"});
  if (key == QLatin1String("invoice_dunning"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "rechnungsnummer", "rechnungsbetrag", "mahngebuehr", "offener_betrag", "mahnfrist_tage",
                   "praxis_name"});
  if (key == QLatin1String("open_appointments_reminder"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "terminliste", "praxis_name"});
  if (key == QLatin1String("recall"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "praxis_telefon", "praxis_name"});
  if (key == QLatin1String("co_payment_request"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "rezept_datum", "zuzahlung_betrag", "zahlungsfrist", "bankverbindung", "praxis_name"});
  if (key == QLatin1String("invoice_wrong_amount") || key == QLatin1String("invoice_overpaid"))
    return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                   "rechnungsnummer", "rechnungsbetrag", "erhaltener_betrag", "praxis_name"});
  // Reached by every key not named above, the empty one included.
  return listOf({"anrede_lieb", "anrede_formell", "patient_vollname", "patient_vorname", "patient_nachname",
                 "termin_datum", "termin_uhrzeit", "terminliste", "praxis_name", "therapeut_name", "rechnungsnummer",
                 "offener_betrag"});
}

QList<PlaceholderInfo> placeholdersForTitle(const QString& title) {
  // The title is mapped to a key first, so a title whose key has no branch of its own gets the
  // general list.
  return templatePlaceholders(templateIdentifierForTitle(title));
}

QList<PlaceholderInfo> directMailPlaceholders() {
  // The last four describe the current selection and statistics. They have no counterpart in
  // TemplateFacts as used here, and filledPlaceholders leaves them in the text.
  return listOf({"anrede_lieb", "anrede_formell", "patient_vorname", "patient_nachname", "patient_vollname",
                 "praxis_name", "anzahl_auswahl", "statistik_zeitraum", "statistik_altersgruppe",
                 "statistik_geschlecht"});
}

QString fillLetterPlaceholders(const Patient& patient, const QString& practiceName, const QString& text) {
  TemplateFacts facts;
  // The other facts keep their defaults; the appointment and invoice placeholders are replaced by
  // those.
  facts.practiceName = practiceName;
  return filledPlaceholders(patient, facts, text, true);
}

QString fillTemplatePlaceholders(const Patient& patient, const TemplateFacts& facts, const QString& text) {
  return filledPlaceholders(patient, facts, text, false);
}

// Takes the list by value because it is sorted here; the caller's order is not touched.
void setAppointmentFacts(TemplateFacts& facts, QList<UpcomingAppointment> appointments) {
  std::sort(appointments.begin(), appointments.end(),
            [](const UpcomingAppointment& a, const UpcomingAppointment& b) {
              // Compares instants, not displayed times, so the order also holds across a change of
              // the clocks. Appointments with the same start may end up in either order.
              return a.start.microsecondsSinceEpoch() < b.start.microsecondsSinceEpoch();
            });
  // Pads with zeros: the 5th of March 2025 becomes "05.03.2025".
  auto day = [](const DateTime& at) {
    return QStringLiteral("%1.%2.%3")
        .arg(at.day(), 2, 10, QLatin1Char('0'))
        .arg(at.month(), 2, 10, QLatin1Char('0'))
        .arg(at.year(), 4, 10, QLatin1Char('0'));
  };
  auto time = [](const DateTime& at) {
    return QStringLiteral("%1:%2").arg(at.hour(), 2, 10, QLatin1Char('0')).arg(at.minute(), 2, 10, QLatin1Char('0'));
  };
  QStringList lines;
  for (const UpcomingAppointment& a : appointments) {
    // Date and time must come from the same local value: shortly before midnight in UTC the local
    // day can already be the next one.
    const DateTime at = a.start.toLocal();
    QString line = QStringLiteral("- ") + day(at) + QStringLiteral(", ") + time(at) + QStringLiteral(" Uhr");
    // Without a therapist's first name the line ends after the time, as in "- 05.03.2025, 09:30
    // Uhr"; with one it goes on, for example " bei Anna".
    if (!a.therapistFirstName.trimmed().isEmpty()) line += QStringLiteral(" bei ") + a.therapistFirstName.trimmed();
    lines << line;
  }
  facts.appointmentList = lines.join(QLatin1Char('\n'));
  // An empty list has already cleared the appointment list, but the date, time and therapist set
  // earlier in the facts remain as they were.
  if (appointments.isEmpty()) return;
  // After sorting, the first entry is the earliest one given. Nothing here compares it with the
  // current time, so leaving out past appointments is up to the caller.
  const DateTime next = appointments.first().start.toLocal();
  facts.appointmentDate = day(next);
  facts.appointmentTime = time(next);
  facts.therapistName = appointments.first().therapistFirstName.trimmed();
}

QString normalizedGender(const std::optional<QString>& gender) {
  // Blanks and case do not matter: " Weiblich " gives "female". Absent, blank and unlisted values
  // all end as "unknown", so callers can compare with four fixed words.
  const QString g = trimmedOr(gender).toLower();
  if (g == QLatin1String("male") || g == QLatin1String("m") || g == QLatin1String("mann") ||
      g == QLatin1String("maennlich") || g == QStringLiteral("männlich"))
    return QStringLiteral("male");
  if (g == QLatin1String("female") || g == QLatin1String("f") || g == QLatin1String("frau") ||
      g == QLatin1String("weiblich"))
    return QStringLiteral("female");
  if (g == QLatin1String("diverse") || g == QLatin1String("divers") || g == QLatin1String("d"))
    return QStringLiteral("diverse");
  return QStringLiteral("unknown");
}

QString informalGreetingWord(const std::optional<QString>& gender) {
  const QString g = normalizedGender(gender);
  if (g == QLatin1String("female")) return QStringLiteral("Liebe");
  if (g == QLatin1String("male")) return QStringLiteral("Lieber");
  // Covers "diverse" as well as "unknown", so a missing gender never leads to a gendered greeting.
  return QStringLiteral("Hallo");
}

QString formalGreeting(const std::optional<QString>& gender, const QString& firstName, const QString& lastName) {
  const QString g = normalizedGender(gender);
  if (g == QLatin1String("female")) return QStringLiteral("Sehr geehrte Frau ") + lastName;
  if (g == QLatin1String("male")) return QStringLiteral("Sehr geehrter Herr ") + lastName;
  // Names the person in full, since neither "Frau" nor "Herr" can be chosen. With both names empty
  // the trim leaves "Guten Tag".
  return (QStringLiteral("Guten Tag ") + firstName + QLatin1Char(' ') + lastName).trimmed();
}

SalutationPolicy parseSalutationPolicy(const std::optional<QString>& text) { return salutationPolicyFromStored(text); }

std::optional<Salutation> parsePatientSalutation(const std::optional<QString>& text) { return salutationFromStored(text); }

Salutation resolveSalutation(const std::optional<QString>& practicePolicy, const std::optional<QString>& patientChoice) {
  // The argument order turns round here: this function takes the practice's policy first,
  // effectiveSalutation the patient's choice. Each text must go through its own parser.
  return effectiveSalutation(salutationFromStored(patientChoice), salutationPolicyFromStored(practicePolicy));
}

Salutation parseSalutation(const std::optional<QString>& text) {
  // Only "formal", in any case and with blanks around it, is formal; absent or unknown text falls
  // back to informal.
  return trimmedOr(text).toLower() == QLatin1String("formal") ? Salutation::formal : Salutation::informal;
}

QString normalizeTitle(const std::optional<QString>& title) {
  const QString trimmed = trimmedOr(title);
  if (trimmed.isEmpty()) return {};
  const QString reduced = reducedTitle(trimmed);
  // The values of TitleType in their order: name and label.
  static const std::pair<const char*, const char*> kTitles[] = {
      {"herr", "Herr"},      {"frau", "Frau"}, {"dr", "Dr."},    {"profDr", "Prof. Dr."},
      {"drMed", "Dr. med."}, {"prof", "Prof."}, {"empty", "Keine Angaben"}};
  for (const auto& [name, label] : kTitles) {
    // Matches either the name or the label: "dr med" reduces to "drmed" and fits the name, "DR.
    // MED." to "dr.med." and fits the label, and both return "Dr. med.". The "empty" entry stands
    // for no title and returns empty text, not its label.
    if (reduced == reducedTitle(QString::fromLatin1(name)) || reduced == reducedTitle(QString::fromUtf8(label)))
      return QLatin1String(name) == QLatin1String("empty") ? QString() : QString::fromUtf8(label);
  }
  if (reduced == QLatin1String("keineangaben")) return {};
  // An unlisted title such as "Dipl.-Ing." is kept as typed, apart from the outer blanks.
  return trimmed;
}

QString recipientTitleLine(const Patient* patient) {
  if (!patient) return {};
  // A title wins over the gender. A stored "Keine Angaben" normalizes to empty and so still lets
  // the gender decide.
  if (const QString title = normalizeTitle(patient->title); !title.isEmpty()) return title;
  // Accepts fewer spellings than normalizedGender: the short forms "m" and "f" give no title line
  // here.
  const QString g = trimmedOr(patient->gender).toLower();
  if (g == QLatin1String("male") || g == QLatin1String("mann") || g == QStringLiteral("männlich"))
    return QStringLiteral("Herr");
  if (g == QLatin1String("female") || g == QLatin1String("frau") || g == QLatin1String("weiblich"))
    return QStringLiteral("Frau");
  return {};
}

// Tries the patient, then the prescription, then the number, so the line is never empty. With
// neither name, number 12 gives "Patient 12".
QString recipientNameLine(const Patient* patient, qint64 number, const Prescription* prescription) {
  if (patient) {
    const QString name = (patient->firstName + QLatin1Char(' ') + patient->lastName).trimmed();
    if (!name.isEmpty()) return name;
  }
  if (prescription) {
    const QString name = joined(prescription->firstName, prescription->lastName);
    if (!name.isEmpty()) return name;
  }
  return QStringLiteral("Patient ") + QString::number(number);
}

QString recipientStreetLine(const Patient* patient, const Prescription* prescription) {
  // The sources are not mixed: a patient with only a house number yields just that number, and the
  // prescription's street is not consulted.
  if (patient)
    if (const QString line = joined(patient->street, patient->houseNumber); !line.isEmpty()) return line;
  if (prescription)
    if (const QString line = joined(prescription->patientStreet, prescription->patientHouseNumber); !line.isEmpty())
      return line;
  return QStringLiteral("-");
}

QString recipientCityLine(const Patient* patient, const Prescription* prescription) {
  if (patient)
    if (const QString line = joined(patient->zip, patient->city); !line.isEmpty()) return line;
  // Also reached when the patient exists but has neither postal code nor city. The closing "-"
  // keeps the line from being empty.
  if (prescription)
    if (const QString line = joined(prescription->patientZipCode, prescription->patientCity); !line.isEmpty())
      return line;
  return QStringLiteral("-");
}

QString replaceLongDashes(const QString& text) {
  QString out = text;
  // U+2013 and U+2014 each become one hyphen, so the text keeps its length; blanks around them
  // stay.
  out.replace(QChar(0x2013), QLatin1Char('-')).replace(QChar(0x2014), QLatin1Char('-'));
  return out;
}

}  // namespace tolvane
