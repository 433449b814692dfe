/*
 * Turns audit entries into the German text a person reads: a headline for each entry and detail
 * lines for an update. auditDetailLines walks the changed fields, drops hidden and unchanged ones,
 * folds PIN columns into one line and sends every other value through auditValueText. That
 * function tries the special readings in a fixed order (therapist name, amount, enum word, date)
 * and ends with plain text. The readers return an empty optional for "not mine", which is what
 * lets the next one try.
 */
#include "history/AuditTexts.h"

#include "appointments/TimeFormats.h"
#include "core/Log.h"
#include "model/DomainRules.h"
#include "model/Money.h"
#include "model/StoredEnums.h"
#include "ui/theme/Assets.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace tolvane::history {

namespace {

// Booleans become "true" or "false", the words the setting labels compare with. Null gives an
// empty text; numbers, lists and objects give their JSON form.
QString textOf(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return QString();
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  return QString::fromStdString(value.dump());
}

// Accepts a number or a text holding a whole number: " 30 " gives 30, the number 12.9 gives 12,
// while the text "12.5", a boolean and null give nothing.
std::optional<qint64> integerOf(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_float()) return static_cast<qint64>(value.get<double>());
  if (value.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// The column labels come from assets/data/audit_field_labels.json, read once;
// a column not named there (or a missing file) shows by its name.
const QHash<QString, QString>& fieldLabels() {
  // Filled on first use and kept until the program ends, so a failed read is logged once and not
  // tried again.
  static const QHash<QString, QString> labels = [] {
    const QString path = ui::assetPath(QStringLiteral("data/audit_field_labels.json"));
    QHash<QString, QString> read = readAuditFieldLabels(path);
    if (read.isEmpty()) logf(QStringLiteral("⚠️ Feldnamen der Historie nicht lesbar: %1"), path);
    return read;
  }();
  return labels;
}

// "email_hash" is the e-mail's blind index, which the client writes beside
// the encrypted address: no PIN, and nothing a person reads.
const QSet<QString> kHiddenFields{"location",   "previous_names", "dismissed_patient_diff_keys",
                                  "dismissed_patient_diff_key", "ics_sequence", "email_hash"};
// Columns holding a day, shown without a time. Names ending in "_date" are also caught by the
// suffix test in auditDateText; the others need their place in this list.
const QSet<QString> kDateFields{"date",      "birth_date", "valid_from", "valid_to",
                                "valid_until", "co_payment_exempt_until"};
// Columns holding a moment, shown with its time. "start" and "end" depend on this list, as they
// lack the "_at" suffix that auditDateText also accepts.
const QSet<QString> kTimestampFields{"created_at",
                                     "updated_at",
                                     "changed_at",
                                     "start",
                                     "end",
                                     "no_more_appointments_confirmed_at",
                                     "onboarding_completed_at",
                                     "anamnesis_completed_at",
                                     "data_reset_at"};

QString roleLabel(TherapistRole role) {
  switch (role) {
    case TherapistRole::physiotherapist:
      return QStringLiteral("Physiotherapeut");
    case TherapistRole::heilpraktiker:
      return QStringLiteral("Heilpraktiker");
    case TherapistRole::sportTherapist:
      return QStringLiteral("Sporttherapeut");
  }
  return {};
}

// An unreadable or missing day gives nothing, and the payment line then simply leaves out its date
// part.
std::optional<QDate> manualPaymentReceivedOn(const Json& notes) {
  const auto it = notes.find("manual_payment_received_on");
  if (it == notes.end() || !it->is_string()) return std::nullopt;
  try {
    const DateTime at = DateTime::parse(QString::fromStdString(it->get<std::string>()));
    return QDate(at.year(), at.month(), at.day());
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// The notes column carries JSON inside a text, so it is parsed a second time. Only the new value
// counts. With the reason "Bar" and no day, the line reads "Bezahlt (manuell – Bar)".
std::optional<QString> manualPaymentLine(const Json& change) {
  if (!change.is_object()) return std::nullopt;
  const auto it = change.find("new");
  if (it == change.end() || !it->is_string()) return std::nullopt;
  // With exceptions off, ordinary prose yields a discarded value, which is not an object, so
  // normal notes end at the next test.
  const Json notes = Json::parse(it->get<std::string>(), nullptr, false);
  if (!notes.is_object()) return std::nullopt;
  const auto reason = notes.find("manual_payment_reason");
  if (reason == notes.end() || !reason->is_string()) return std::nullopt;
  const QString text = QString::fromStdString(reason->get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  QString line = QStringLiteral("Bezahlt (manuell – ") + text;
  if (const auto on = manualPaymentReceivedOn(notes))
    line += QStringLiteral(", eingegangen am ") + on->toString(QStringLiteral("dd.MM.yyyy"));
  return line + QStringLiteral(")");
}

}  // namespace

// Every failure, from a missing file to a wrong shape, gives an empty map, which fieldLabels takes
// as unreadable.
QHash<QString, QString> readAuditFieldLabels(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const Json doc = Json::parse(file.readAll().toStdString(), nullptr, false);
  if (!doc.is_object()) return {};
  const auto labels = doc.find("labels");
  if (labels == doc.end() || !labels->is_object()) return {};
  QHash<QString, QString> read;
  for (auto it = labels->begin(); it != labels->end(); ++it) {
    if (!it.value().is_string()) continue;  // one bad row costs its own label only
    const QString label = QString::fromStdString(it.value().get<std::string>()).trimmed();
    // A blank label is left out so that the column still shows by its name.
    if (!label.isEmpty()) read.insert(QString::fromStdString(it.key()), label);
  }
  return read;
}

// A table not listed here shows by its own name, so a new table stays readable before it gets a
// label.
QString auditEntityLabel(const QString& tableName) {
  static const QHash<QString, QString> labels{
      {"patient", "Patient"},
      {"therapist", "Therapeut"},
      {"prescription", "Rezept"},
      {"appointment", "Termin"},
      {"invoice", "Rechnung"},
      {"treatment", "Behandlung"},
      {"office", "Praxis"},
      {"office_document", "Dokument"},
      {"email_templates", "E-Mail-Vorlage"},
      {"therapist_absence", "Abwesenheit"},
      {"therapist_working_hours", "Arbeitszeit"},
      {"therapist_treatment", "Therapeut-Behandlung"},
      {"calendar_day_note", "Tagesnotiz"},
      {"prescription_treatment", "Rezept-Behandlung"},
      {"invoice_item", "Rechnungsposition"},
      {"appointment_treatment", "Termin-Behandlung"},
      {"pain_areas", "Beschwerde"},
      {"patient_signature", "Unterschrift"},
      {"heilpraktiker_service_block", "Leistungsblock"},
      {"heilpraktiker_service_block_item", "Leistungsposition"},
      {"default_heilpraktiker_service", "Gebührenposition"},
      {"patient_mail_occasion", "Automatische Patienten-Mail"},
      {"user_profile", "Benutzer"},
      {"office_invitation", "Einladung"},
      {"patient_images", "Patientendatei"},
      {"bank_transaction", "Bankumsatz"},
      {"sent_email", "Gesendete E-Mail"},
      {"room", "Raum"},
      {"accident_insurer", "Unfallversicherungsträger"},
      {"anamnesis_form", "Anamnesebogen"},
      {"examination", "Untersuchung"},
      {"working_time_entry", "Arbeitszeiteintrag"},
      {"working_time_month_close", "Monatsabschluss"},
      {"therapist_first_unlock", "Erste Entsperrung"},
      {"office_device", "Gerät"},
      {"waitlist_entries", "Wartelisteneintrag"},
      {"letter_dispatch", "Briefversand"},
      {"patient_referral", "Empfehlung"},
      {"therapist_meetings", "Teambesprechung"},
      {"therapist_shifts", "Schicht"},
      {"appointment_heilpraktiker_item", "Termin-Leistungsposition"},
      {"patient_review_feedback", "Patientenbewertung"},
      {"health_insurer", "Krankenkasse"},
      {"gkv_tariff", "Kassentarif"},
      {"gkv_billing_run", "Kassenabrechnung"},
      {"gkv_paper_address", "Papieranschrift der Kasse"},
      {"gkv_billing_deduction", "Rechnungskürzung"},
      {"gkv_certificate", "Abrechnungszertifikat"},
      {"bank_sync_state", "Bankabruf"},
      {"bank_api_log", "Bankprotokoll"},
      {"bank_api_dummy_response", "Bank-Testantwort"},
      {"invoice_dunning_step", "Mahnstufe"},
      {"tracking_event", "Nutzungsereignis"},
      {"office_form_qr_session", "Fragebogen-QR-Sitzung"},
      {"patient_form_token", "Fragebogen-Link"},
  };
  return labels.value(tableName, tableName);
}

QString auditFieldLabel(const QString& field) { return fieldLabels().value(field, field); }

// Builds a sentence such as "System hat Rezept #12 geändert". Blank names count as missing: the
// actor becomes "System", the subject the record number, or "#?" without one.
QString auditHeadline(const AuditEntry& entry) {
  QString actor = entry.actorName.value_or(QString()).trimmed();
  if (actor.isEmpty()) actor = QStringLiteral("System");
  QString subject = entry.subjectLabel.value_or(QString()).trimmed();
  if (subject.isEmpty())
    subject = entry.recordId ? QStringLiteral("#") + QString::number(*entry.recordId) : QStringLiteral("#?");
  // An import has its own form, "System: #12 importiert", and returns before the table label and
  // the questionnaire suffix are added.
  if (entry.operation == QLatin1String("import")) return actor + QStringLiteral(": ") + subject + QStringLiteral(" importiert");
  // The default for an operation not named below, so an unknown one reads as a change.
  QString verb = QStringLiteral("geändert");
  if (entry.operation == QLatin1String("insert")) verb = QStringLiteral("angelegt");
  else if (entry.operation == QLatin1String("delete")) verb = QStringLiteral("gelöscht");
  else if (entry.operation == QLatin1String("reveal")) verb = QStringLiteral("angezeigt");
  const QString suffix =
      entry.source == QStringLiteral("questionnaire") ? QStringLiteral(" (über Fragebogen)") : QString();
  return actor + QStringLiteral(" hat ") + auditEntityLabel(entry.tableName) + QLatin1Char(' ') + subject +
         QLatin1Char(' ') + verb + suffix;
}

bool isHiddenAuditField(const QString& field) { return kHiddenFields.contains(field); }

// The suffix tests reach beyond the named columns: "email_hash" matches too. Callers must
// therefore test isHiddenAuditField first, as auditDetailLines does, or an e-mail change would be
// reported as a changed PIN.
bool isPinField(const QString& field) {
  return field == QLatin1String("unlock_pin_hash") || field == QLatin1String("unlock_pin_salt") ||
         field == QLatin1String("unlock_pin_updated_at") || field == QLatin1String("questionnaire_pin_hash") ||
         field == QLatin1String("questionnaire_pin_salt") || field.endsWith(QLatin1String("_hash")) ||
         field.endsWith(QLatin1String("_salt"));
}

// Hides only an update whose changed fields are all hidden ones. An update of "location" alone is
// dropped; "location" together with "status" stays. Other operations, and updates without recorded
// changes, stay visible.
bool isVisibleAuditEntry(const AuditEntry& entry) {
  if (entry.operation != QLatin1String("update") || !entry.changes || entry.changes->empty()) return true;
  for (auto it = entry.changes->begin(); it != entry.changes->end(); ++it)
    if (!isHiddenAuditField(QString::fromStdString(it.key()))) return true;
  return false;
}

// Labels for settings of the office table. An empty result means there is no special wording, and
// the caller goes on to its general rules. Null is handled field by field, because for some
// settings it has a meaning of its own.
std::optional<QString> officeSettingValueLabel(const QString& field, const Json& value) {
  const QString text = textOf(value);
  if (field == QLatin1String("appointment_duration_preset")) {
    static const QHash<QString, QString> presets{{"always_15_minutes", "15 Minuten"},
                                                 {"always_20_minutes", "20 Minuten"},
                                                 {"always_25_minutes", "25 Minuten"},
                                                 {"always_half_hour", "30 Minuten"},
                                                 {"always_hour", "60 Minuten"}};
    if (presets.contains(text)) return presets.value(text);
    return std::nullopt;
  }
  if (field == QLatin1String("appointment_gap_minutes")) {
    // Null, unreadable text, zero and negative numbers all read as no gap; 10 reads as "10
    // Minuten".
    const qint64 n = integerOf(value).value_or(0);
    return n > 0 ? QString::number(n) + QStringLiteral(" Minuten") : QStringLiteral("Keine Pause");
  }
  if (field == QLatin1String("appointment_gap_enabled"))
    return text == QLatin1String("true") ? QStringLiteral("Bis zum nächsten Raster") : QStringLiteral("Keine Pause");
  // The boolean true and the text "true" both count as on, since textOf gives the same word;
  // everything else, null included, reads as off.
  if (field == QLatin1String("auto_complete_appointments"))
    return text == QLatin1String("true") ? QStringLiteral("An") : QStringLiteral("Aus");
  // From 2 units on it reads as double appointments; null or an unreadable value counts as 0 and
  // reads as single ones.
  if (field == QLatin1String("default_units_per_appointment"))
    return integerOf(value).value_or(0) >= 2 ? QStringLiteral("Standardmäßig Doppeltermine")
                                             : QStringLiteral("Einzeltermine");
  if (field == QLatin1String("patient_salutation")) {
    if (text == QLatin1String("formal")) return QStringLiteral("Sie");
    if (text == QLatin1String("informal")) return QStringLiteral("du");
    return std::nullopt;
  }
  if (field == QLatin1String("insurance_scope")) {
    // Tested first, since textOf would turn null into an empty text and pass it to the scope
    // parser.
    if (value.is_null()) return std::nullopt;
    switch (insuranceScopeFromText(text)) {
      case InsuranceScope::both:
        return QStringLiteral("Gesetzlich und privat");
      case InsuranceScope::privateOnly:
        return QStringLiteral("Nur privat");
      case InsuranceScope::statutoryOnly:
        return QStringLiteral("Nur gesetzlich");
    }
    return std::nullopt;
  }
  if (field == QLatin1String("no_show_fee_mode")) {
    // Null is a real setting here: no fee mode chosen means off.
    if (value.is_null()) return QStringLiteral("Aus");
    if (text == QLatin1String("fixed")) return QStringLiteral("Fester Betrag");
    if (text == QLatin1String("percent")) return QStringLiteral("Prozent vom Preis");
    return std::nullopt;
  }
  if (field == QLatin1String("scan_engine")) {
    if (text == QLatin1String("ai")) return QStringLiteral("KI");
    if (text == QLatin1String("ocr")) return QStringLiteral("Texterkennung");
  }
  return std::nullopt;
}

// Finds the German word for a stored code. The column name picks the word list, and for "status"
// the table does as well. A code outside its list gives nothing, so auditValueText goes on and the
// raw text can still appear.
std::optional<QString> auditEnumLabel(const QString& table, const QString& field, const Json& value) {
  // Runs before the null test below, because a null office setting can have a label, such as "Aus"
  // for no_show_fee_mode.
  if (table == QLatin1String("office"))
    if (auto label = officeSettingValueLabel(field, value)) return label;
  if (value.is_null()) return std::nullopt;
  const QString text = textOf(value);
  if (field == QLatin1String("scheduling_mode")) {
    if (text == QLatin1String("fixed")) return QStringLiteral("Feste Arbeitszeiten");
    if (text == QLatin1String("roster")) return QStringLiteral("Dienstplan");
    return std::nullopt;
  }
  if (field == QLatin1String("roles")) {
    QStringList labels;
    // The parser gets either the stored text or, for a JSON list, the list's JSON form, as textOf
    // hands it over.
    for (TherapistRole r : parseTherapistRoles(text)) labels << roleLabel(r);
    if (labels.isEmpty()) return std::nullopt;
    return labels.join(QStringLiteral(", "));
  }
  if (field == QLatin1String("review_status")) {
    static const QHash<QString, QString> s{
        {"pending", "Ausstehend"}, {"accepted", "Angenommen"}, {"rejected", "Abgelehnt"}, {"received", "Eingegangen"}};
    if (s.contains(text)) return s.value(text);
    return std::nullopt;
  }
  // The same column name has different words by table: invoices use their own list, and every
  // other table is matched against the appointment status names.
  if (field == QLatin1String("status")) {
    if (table == QLatin1String("invoice")) {
      static const QHash<QString, QString> s{{"draft", "Entwurf"},      {"issued", "Gestellt"},
                                             {"paid", "Bezahlt"},       {"canceled", "Storniert"},
                                             {"cancelled", "Storniert"}, {"overdue", "Überfällig"}};
      // Invoice states match in any letter case, so "Paid" gives "Bezahlt"; the appointment names
      // below must match exactly.
      const QString key = text.toLower();
      if (s.contains(key)) return s.value(key);
      return std::nullopt;
    }
    // The position in names is cast straight to the enum, so names must follow the order of the
    // enumerators, counted from 0.
    for (int i = 0; i < static_cast<int>(EnumInfo<AppointmentStatus>::names.size()); ++i)
      if (text == QLatin1String(EnumInfo<AppointmentStatus>::names[static_cast<size_t>(i)]))
        return label(static_cast<AppointmentStatus>(i));
    return std::nullopt;
  }
  if (field == QLatin1String("gender") || field == QLatin1String("preferred_therapist_gender")) {
    static const QHash<QString, QString> g{{"male", "männlich"},
                                           {"female", "weiblich"},
                                           {"diverse", "divers"},
                                           {"notSpecified", "Keine Angabe"},
                                           {"not_specified", "Keine Angabe"}};
    if (g.contains(text)) return g.value(text);
    return std::nullopt;
  }
  if (field == QLatin1String("insurance_type")) {
    const std::optional<InsuranceType> type = insuranceTypeFromText(text);
    if (!type) return std::nullopt;
    // Each case returns; a value outside them would leave the switch and end at the empty result
    // below.
    switch (*type) {
      case InsuranceType::private_:
        return QStringLiteral("Privat");
      case InsuranceType::law:
        return QStringLiteral("Gesetzlich");
      case InsuranceType::professionalAssociation:
        return QStringLiteral("Berufsgenossenschaft");
      case InsuranceType::selfPayer:
        return QStringLiteral("Selbstzahler");
      case InsuranceType::other:
        return QStringLiteral("Sonstige");
    }
  }
  return std::nullopt;
}

// Reads a text as a day or a moment and formats it. The column name is asked first and the look of
// the value only when the name says nothing. Text that fails to parse gives nothing and is shown
// as it stands.
std::optional<QString> auditDateText(const QString& field, const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const QString text = QString::fromStdString(value.get<std::string>());
  // A column's name says whether it holds a day or a moment ("…_date",
  // "…_at"); a value written as a moment with its time is one whatever the
  // column is called, and reads in the practice's local time.
  static const QRegularExpression moment(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}"));
  // A day column stays one even when its value carries a time, because this flag alone picks the
  // format below.
  const bool date = kDateFields.contains(field) || field.endsWith(QLatin1String("_date"));
  if (!date && !kTimestampFields.contains(field) && !field.endsWith(QLatin1String("_at")) &&
      !moment.match(text).hasMatch())
    return std::nullopt;
  try {
    const DateTime at = DateTime::parse(text);
    // Only moments move to local time. Shifting a day stored as midnight could show the day before
    // or after.
    return date ? formatDate(at) : formatDateTime(at.toLocal());
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// The suffix alone marks an amount: 1250 in a column ending in "_cents" is formatted as 1250
// cents. Null has no integer, so it falls through to the dash.
std::optional<QString> auditCentsText(const QString& field, const Json& value) {
  if (!field.endsWith(QLatin1String("_cents"))) return std::nullopt;
  const std::optional<qint64> cents = integerOf(value);
  if (!cents) return std::nullopt;
  return formatEuroCents(*cents);
}

// The last resort for a value no other reader claimed.
QString auditPlainValueText(const Json& value) {
  if (value.is_null()) return QStringLiteral("—");
  // Must come before textOf, which would give the English words "true" and "false".
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("Ja") : QStringLiteral("Nein");
  const QString text = textOf(value);
  // Cuts only above the limit: 60 characters stay whole, 61 become the first 60 and an ellipsis.
  if (text.size() > 60) return text.left(60) + QStringLiteral("…");
  return text;
}

// The first reader with an answer wins, so the order matters: amounts go by their suffix before
// any word list is asked, and dates come after the enum words.
QString auditValueText(const QString& table, const QString& field, const Json& value, const TherapistNames& names) {
  if (field == QLatin1String("therapist_id") && !value.is_null())
    if (const auto id = integerOf(value)) {
      // An id missing from the map gives an empty name and falls through, so the number itself is
      // shown.
      const QString name = names.value(*id);
      if (!name.isEmpty()) return name;
    }
  if (auto t = auditCentsText(field, value)) return *t;
  if (auto t = auditEnumLabel(table, field, value)) return *t;
  if (auto t = auditDateText(field, value)) return *t;
  return auditPlainValueText(value);
}

// Gives the lines below an entry's headline. Only an update with recorded changes has any; other
// operations return an empty list.
QList<AuditLine> auditDetailLines(const AuditEntry& entry, const TherapistNames& names) {
  QList<AuditLine> out;
  if (entry.operation != QLatin1String("update") || !entry.changes || entry.changes->empty()) return out;
  const Json& changes = *entry.changes;
  // A manual payment is written into the invoice's notes. When one is found, its line stands alone
  // and the entry's other changes are not listed.
  if (entry.tableName == QLatin1String("invoice"))
    if (const auto it = changes.find("notes"); it != changes.end())
      if (auto line = manualPaymentLine(*it)) return {AuditLine{AuditLine::Kind::manualPayment, *line, {}}};
  // Collected over the whole loop, so a new PIN that writes hash, salt and time gives one line
  // instead of three.
  bool pin = false;
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const QString field = QString::fromStdString(it.key());
    if (isHiddenAuditField(field)) continue;
    // Both start as null, so a side that was not recorded reads as "—". The skip below asks for
    // both keys, so a change with only a null "new" is still listed.
    Json oldValue, newValue;
    if (it->is_object()) {
      oldValue = it->value("old", Json());
      newValue = it->value("new", Json());
    }
    // A write of the whole row names its unchanged columns as well.
    if (it->is_object() && it->contains("old") && it->contains("new") && oldValue == newValue) continue;
    // Leaves the loop step before any value is turned into text, so hashes and salts never reach a
    // line.
    if (isPinField(field)) {
      pin = true;
      continue;
    }

    // The address itself is not put into the text. A changed picture carries it in the line's last
    // member; an empty, null or non-text new value counts as removed.
    if (field == QLatin1String("image_url")) {
      const QString url = newValue.is_string() ? QString::fromStdString(newValue.get<std::string>()) : QString();
      if (url.isEmpty())
        out << AuditLine{AuditLine::Kind::pictureRemoved, QStringLiteral("Das Bild des Patienten wurde gelöscht."), {}};
      else
        out << AuditLine{AuditLine::Kind::pictureChanged, QStringLiteral("Das Bild des Patienten wurde geändert."), url};
      continue;
    }
    // For an invoice whose status goes from "draft" to "issued", the part after the label reads
    // "Entwurf → Gestellt". Each side is worded on its own, so one may get a label and the other
    // plain text.
    out << AuditLine{AuditLine::Kind::field,
                     auditFieldLabel(field) + QStringLiteral(": ") + auditValueText(entry.tableName, field, oldValue, names) +
                         QStringLiteral(" → ") + auditValueText(entry.tableName, field, newValue, names),
                     {}};
  }
  // Added after the loop, so the PIN line comes last wherever its columns stood.
  if (pin) out << AuditLine{AuditLine::Kind::pin, QStringLiteral("PIN geändert"), {}};
  return out;
}

}  // namespace tolvane::history
