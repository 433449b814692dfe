/*
 * Pins the wording of the history: the headline of an entry, the text of a value, the detail lines
 * of an update, and which entries are listed at all. Most tests run tables of inputs against the
 * expected German text, with entries built from a table name, an operation and a JSON change set.
 * The later tests read label files and then hold the labels against the server's table
 * descriptions and the local schema, so a new table or column without a German name fails here.
 */
#include "history/AuditTexts.h"

#include "appointments/TimeFormats.h"
#include "model/FieldCipher.h"
#include "model/StoredEnums.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::history {
namespace {

// The entry has record id 7 and neither actor nor subject. Without a changes argument the field
// stays unset, which is not the same as the empty object {}.
AuditEntry entry(const char* table, const char* operation, const char* changes = nullptr) {
  AuditEntry e;
  e.tableName = QString::fromUtf8(table);
  e.operation = QString::fromUtf8(operation);
  e.recordId = 7;
  if (changes) e.changes = Json::parse(changes);
  return e;
}

// Drops kind and picture address, so a comparison of texts alone does not tell a picture line from
// a plain one.
QStringList texts(const QList<AuditLine>& lines) {
  QStringList out;
  for (const AuditLine& l : lines) out << l.text;
  return out;
}

TEST(AuditHeadline, ActorSubjectVerbAndSource) {
  struct Case {
    std::optional<QString> actor;
    std::optional<QString> subject;
    std::optional<qint64> recordId;
    const char* table;
    const char* operation;
    std::optional<QString> source;
    const char* expected;
  };
  // A blank actor counts as none and reads as System. A blank or absent subject gives # and the
  // record id, or #? when that is absent too. An import has its own form, without the table's name
  // and without the source even where one is set. An unknown table shows by its stored name, and
  // the unknown operation reads as geändert.
  const Case cases[] = {
      {"Eva Berg", "Max Muster", 7, "patient", "insert", std::nullopt, "Eva Berg hat Patient Max Muster angelegt"},
      {"Eva Berg", "Max Muster", 7, "patient", "update", "questionnaire",
       "Eva Berg hat Patient Max Muster geändert (über Fragebogen)"},
      {"   ", std::nullopt, 12, "appointment", "delete", std::nullopt, "System hat Termin #12 gelöscht"},
      {std::nullopt, QStringLiteral(" "), std::nullopt, "invoice", "reveal", std::nullopt,
       "System hat Rechnung #? angezeigt"},
      {"Eva", "Liste.csv", 3, "patient", "import", "questionnaire", "Eva: Liste.csv importiert"},
      {"Eva", "X", 3, "some_table", "whatever", std::nullopt, "Eva hat some_table X geändert"},
      {"Eva", "Block A", 3, "heilpraktiker_service_block", "update", std::nullopt,
       "Eva hat Leistungsblock Block A geändert"},
      {std::nullopt, std::nullopt, 34, "tracking_event", "insert", std::nullopt, "System hat Nutzungsereignis #34 angelegt"},
      {"Eva", std::nullopt, 2, "office_device", "update", std::nullopt, "Eva hat Gerät #2 geändert"},
  };
  for (const Case& c : cases) {
    AuditEntry e;
    e.actorName = c.actor;
    e.subjectLabel = c.subject;
    e.recordId = c.recordId;
    e.tableName = QString::fromUtf8(c.table);
    e.operation = QString::fromUtf8(c.operation);
    e.source = c.source;
    EXPECT_EQ(auditHeadline(e), QString::fromUtf8(c.expected)) << c.expected;
  }
}

TEST(AuditValueText, FormatsByFieldAndTable) {
  // Only therapist 3 has a name, so id 5 below shows as the bare number.
  TherapistNames names{{3, "Eva Berg"}};
  struct Case {
    const char* table;
    const char* field;
    const char* value;  // JSON
    QString expected;
  };
  const QString sixty(60, QLatin1Char('a'));
  // Cents are shown as euros, 4500 as 45,00 €, and a number stored as a string is read the same
  // way. Null has a meaning of its own in some office columns, such as Keine Pause or Aus, and is
  // a dash in a patient's note. The table matters as well as the field: scan_engine is translated
  // for office but stays ocr for patient. A birth date that does not parse shows as stored.
  const Case cases[] = {
      {"appointment", "therapist_id", "3", "Eva Berg"},
      {"appointment", "therapist_id", "5", "5"},
      {"treatment", "price_cents", "4500", "45,00 €"},
      {"treatment", "price_cents", "\"5000\"", "50,00 €"},
      {"patient", "birth_date", "\"1980-05-01\"", "01.05.1980"},
      {"patient", "gender", "\"female\"", "weiblich"},
      {"patient", "gender", "\"not_specified\"", "Keine Angabe"},
      {"patient", "insurance_type", "\"law\"", "Gesetzlich"},
      {"invoice", "status", "\"CANCELLED\"", "Storniert"},
      {"invoice", "status", "\"paid\"", "Bezahlt"},
      {"appointment", "status", "\"planned\"", QString()},
      {"therapist", "scheduling_mode", "\"roster\"", "Dienstplan"},
      {"therapist", "roles", "\"physiotherapist,heilpraktiker\"", "Physiotherapeut, Heilpraktiker"},
      {"office", "appointment_gap_minutes", "10", "10 Minuten"},
      {"office", "appointment_gap_minutes", "null", "Keine Pause"},
      {"office", "no_show_fee_mode", "null", "Aus"},
      {"office", "appointment_duration_preset", "\"always_half_hour\"", "30 Minuten"},
      {"office", "default_units_per_appointment", "2", "Standardmäßig Doppeltermine"},
      {"office", "insurance_scope", "\"private_only\"", "Nur privat"},
      {"office", "scan_engine", "\"ocr\"", "Texterkennung"},
      {"patient", "scan_engine", "\"ocr\"", "ocr"},
      {"patient", "note", "null", "—"},
      {"patient", "is_completed", "true", "Ja"},
      {"patient", "is_completed", "false", "Nein"},
      {"patient", "birth_date", "\"kein Datum\"", "kein Datum"},
  };
  for (const Case& c : cases) {
    QString expected = c.expected;
    // The row for a planned appointment holds an empty expectation; the text is taken from the
    // shared enum label here, so a new wording there does not break this test.
    if (QLatin1String(c.field) == QLatin1String("status") && QLatin1String(c.table) == QLatin1String("appointment"))
      expected = label(AppointmentStatus::planned);
    EXPECT_EQ(auditValueText(QString::fromUtf8(c.table), QString::fromUtf8(c.field), Json::parse(c.value), names),
              expected)
        << c.table << " " << c.field << " " << c.value;
  }
  // 60 characters stand whole, longer texts are cut at 60.
  EXPECT_EQ(auditPlainValueText(Json(sixty.toStdString())), sixty);
  // The ellipsis is added to the 60 kept characters, so the shown text is 61 long.
  EXPECT_EQ(auditPlainValueText(Json(QString(120, QLatin1Char('b')).toStdString())),
            QString(60, QLatin1Char('b')) + QStringLiteral("…"));
  // A time stamp is shown in local time.
  EXPECT_EQ(auditValueText("appointment", "start", Json("2025-06-02T07:00:00.000Z"), {}),
            formatDateTime(DateTime::utc(2025, 6, 2, 7, 0).toLocal()));
  // Every moment reads as the practice's date and time, not in the stored
  // form, whatever its column; a column of days shows the day.
  struct Moment {
    const char* table;
    const char* field;
    const char* value;
    QString expected;
  };
  // The first value has 28 seconds and a fraction, while its expectation is built from 19:22
  // alone, so the shown text must not carry seconds. The values ending in Z are UTC and are
  // converted to local time; a plain day has no zone and must not shift, and the bare clock time
  // 08:05 passes unchanged.
  const Moment moments[] = {
      {"office_device", "last_seen_at", "2026-12-30T19:22:28.138118Z",
       formatDateTime(DateTime::utc(2026, 12, 30, 19, 22).toLocal())},
      {"prescription", "co_payment_reminder_sent_at", "2026-03-01T08:05:00Z",
       formatDateTime(DateTime::utc(2026, 3, 1, 8, 5).toLocal())},
      {"working_time_entry", "original_start_time", "2026-03-01T08:05:00.000Z",
       formatDateTime(DateTime::utc(2026, 3, 1, 8, 5).toLocal())},
      {"prescription", "valid_until", "2026-05-01", "01.05.2026"},
      {"therapist_absence", "start_date", "2026-07-14", "14.07.2026"},
      {"working_time_entry", "start_time", "08:05", "08:05"},
  };
  for (const Moment& m : moments)
    EXPECT_EQ(auditValueText(QString::fromUtf8(m.table), QString::fromUtf8(m.field), Json(m.value), {}), m.expected)
        << m.field << " " << m.value;
}

TEST(AuditDetailLines, FieldsHiddenFieldsPinsAndPictures) {
  // No change below names a therapist, so an empty map is enough.
  const TherapistNames none;
  // Labels, arrows, the order of the changes, unknown columns by name.
  EXPECT_EQ(texts(auditDetailLines(entry("patient", "update", R"({"last_name":{"old":"A","new":"B"},
      "city":{"old":null,"new":"Köln"},"loyalty_points":{"old":1,"new":2}})"),
                                   none)),
            (QStringList{"Nachname: A → B", "Stadt: — → Köln", "loyalty_points: 1 → 2"}));
  // Hidden fields are never shown; PIN values never, only "PIN geändert" last.
  EXPECT_EQ(texts(auditDetailLines(entry("patient", "update", R"({"unlock_pin_hash":{"old":"x","new":"y"},
      "unlock_pin_salt":{"old":"s","new":"t"},"location":{"old":"a","new":"b"},"note":{"old":"a","new":"b"},
      "card_hash":{"old":"1","new":"2"}})"),
                                   none)),
            (QStringList{"Notiz: a → b", "PIN geändert"}));
  // Hash and salt both change, yet they share one line.
  EXPECT_EQ(texts(auditDetailLines(entry("patient", "update", R"({"unlock_pin_hash":{"old":"x","new":"y"},
      "unlock_pin_salt":{"old":"s","new":"t"}})"),
                                   none)),
            (QStringList{"PIN geändert"}));
  // A whole-row write names unchanged columns too: they give no line, and an
  // unchanged PIN column says nothing about the PIN.
  EXPECT_EQ(texts(auditDetailLines(entry("patient", "update", R"({"first_name":{"old":"Eva","new":"Eva"},
      "phone_number":{"old":"030 1","new":"030 2"},"unlock_pin_hash":{"old":null,"new":null}})"),
                                   none)),
            (QStringList{"Telefon: 030 1 → 030 2"}));
  // The e-mail's blind index changes with the address; it is no PIN.
  EXPECT_EQ(texts(auditDetailLines(entry("patient", "update", R"({"email":{"old":"a@b.de","new":"c@d.de"},
      "email_hash":{"old":"1f","new":"2e"}})"),
                                   none)),
            (QStringList{"E-Mail: a@b.de → c@d.de"}));
  // Pictures.
  const QList<AuditLine> picture =
      auditDetailLines(entry("patient", "update", R"({"image_url":{"old":"a","new":"https://x/p.jpg"}})"), none);
  // Stops the test on a wrong count, because the index 0 used next must exist.
  ASSERT_EQ(picture.size(), 1);
  // The new address is not empty, so the line reports a change and carries that address along for
  // display.
  EXPECT_EQ(picture[0].kind, AuditLine::Kind::pictureChanged);
  EXPECT_EQ(picture[0].text, QStringLiteral("Das Bild des Patienten wurde geändert."));
  EXPECT_EQ(picture[0].pictureUrl, QStringLiteral("https://x/p.jpg"));
  // An empty new value means the picture is gone, so the same column now gives the wording for a
  // deletion.
  EXPECT_EQ(texts(auditDetailLines(entry("patient", "update", R"({"image_url":{"old":"a","new":""}})"), none)),
            (QStringList{"Das Bild des Patienten wurde gelöscht."}));
  // Only updates have lines.
  EXPECT_TRUE(auditDetailLines(entry("patient", "insert", R"({"note":{"old":null,"new":"b"}})"), none).isEmpty());
  // An update with no changes has no lines either, though it stays in the list, as the visibility
  // test below shows.
  EXPECT_TRUE(auditDetailLines(entry("patient", "update", "{}"), none).isEmpty());
  // A manual payment of an invoice is one line of its own.
  EXPECT_EQ(texts(auditDetailLines(
                entry("invoice", "update",
                      R"({"status":{"old":"issued","new":"paid"},"notes":{"old":null,
                      "new":"{\"manual_payment_reason\":\" Bar \",\"manual_payment_received_on\":\"2025-03-04\"}"}})"),
                none)),
            (QStringList{"Bezahlt (manuell – Bar, eingegangen am 04.03.2025)"}));
  // In the case above the notes hold JSON as text: the reason loses its blanks, 2025-03-04 becomes
  // 04.03.2025, and status and notes merge into one line. Here the notes are no JSON, so the
  // payment is not recognised and both columns fall back to ordinary lines.
  EXPECT_EQ(texts(auditDetailLines(
                entry("invoice", "update", R"({"status":{"old":"issued","new":"paid"},"notes":{"old":null,"new":"kein json"}})"),
                none)),
            (QStringList{"Status: Gestellt → Bezahlt", "Notizen: — → kein json"}));
}

TEST(AuditVisibility, AnUpdateOfHiddenFieldsOnlyIsNotListed) {
  // Both fields are hidden, so the headline would stand with nothing to explain it.
  EXPECT_FALSE(isVisibleAuditEntry(entry("appointment", "update", R"({"location":{},"ics_sequence":{}})")));
  EXPECT_TRUE(isVisibleAuditEntry(entry("appointment", "update", R"({"location":{},"note":{}})")));
  // An empty change set stays listed, so the rule cannot simply be that at least one visible field
  // is needed.
  EXPECT_TRUE(isVisibleAuditEntry(entry("appointment", "update", "{}")));
  // The same hidden field that would suppress an update does not suppress a deletion.
  EXPECT_TRUE(isVisibleAuditEntry(entry("appointment", "delete", R"({"location":{}})")));
}

}  // namespace
}  // namespace tolvane::history

namespace tolvane::history {
namespace {

TEST(AuditFieldLabels, TheShippedFileNamesTheColumnsAndAnUnknownOneShowsByItsName) {
  EXPECT_EQ(auditFieldLabel(QStringLiteral("first_name")), QStringLiteral("Vorname"));
  EXPECT_EQ(auditFieldLabel(QStringLiteral("dunning_fee_cents")), QStringLiteral("Mahngebühr"));
  // The key comes back unchanged when there is no label; the schema test below finds unlabelled
  // columns by this.
  EXPECT_EQ(auditFieldLabel(QStringLiteral("some_new_column")), QStringLiteral("some_new_column"));
}

TEST(AuditFieldLabels, AFileThatCannotBeReadGivesNoLabelsAndABadRowOnlyLosesItself) {
  // Removes the directory and its files when it goes out of scope, so it must outlive the reads
  // below.
  QTemporaryDir dir;
  // Returns the path, so a file can be written and read in one expression. The file object is
  // destroyed on return, which flushes and closes it before the reader opens the path.
  const auto write = [&](const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    int count;
  };
  // The first three have no usable labels: cut-off JSON, an array at the top, and an object
  // without the labels key. In mixed.json the number 3 and the blank text are skipped and only zip
  // remains, hence the count 1.
  for (const Case& c : {Case{"broken.json", "{\"labels\": {", 0}, Case{"list.json", "[1, 2]", 0},
                        Case{"nolabels.json", "{\"rows\": {}}", 0},
                        Case{"mixed.json", "{\"labels\": {\"zip\": \"PLZ\", \"city\": 3, \"street\": \"  \"}}", 1}})
    EXPECT_EQ(readAuditFieldLabels(write(c.name, c.bytes)).size(), c.count) << c.name;
  // An absent file gives the same empty result as a broken one, so a caller needs no case of its
  // own for it.
  EXPECT_TRUE(readAuditFieldLabels(dir.filePath(QStringLiteral("absent.json"))).isEmpty());
  EXPECT_EQ(readAuditFieldLabels(write("one.json", "{\"labels\": {\"zip\": \"PLZ\"}}")).value(QStringLiteral("zip")),
            QStringLiteral("PLZ"));
}

}  // namespace
}  // namespace tolvane::history

#include "db/Schema.h"
#include "rest/Tables.h"

namespace tolvane::history {
namespace {

// The history lists the rows of every table the server keeps a practice's
// history of (its own rows, its children's and the practice's row); each
// such table and each column an update of it can name reads in German.
bool isInPracticeHistory(const backend::TableDesc& table) {
  using backend::Ownership;
  const bool practiceRows = table.ownership == Ownership::Practice || table.ownership == Ownership::Child ||
                            table.ownership == Ownership::Office;
  // A table marked userInsertOnly stays out even when its rows belong to a practice, so it needs
  // no German name.
  return practiceRows && !table.userInsertOnly;
}

TEST(AuditSchemaLabels, EveryTableOfThePracticeHistoryHasAGermanName) {
  QStringList unnamed;
  // The label function gives back the table's own name when it knows none, so equality marks a
  // gap. The names are collected first, so one run reports all gaps together.
  for (const backend::TableDesc& table : backend::tableDescriptions())
    if (isInPracticeHistory(table) && auditEntityLabel(table.name) == table.name) unnamed << table.name;
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

TEST(AuditSchemaLabels, EveryColumnTheHistoryCanShowHasAGermanLabel) {
  QStringList unlabelled;
  // The local schema supplies the columns and the server's description the ownership, so a table
  // is checked only when both know it.
  for (const db::TableInfo* table : db::allTables()) {
    const backend::TableDesc* remote = backend::findTable(table->name);
    if (!remote || !isInPracticeHistory(*remote)) continue;  // a table of this device only
    for (const db::ColumnInfo& column : table->columns) {
      const QString& key = column.backendKey;
      // A column without a backend key has no name under which a change could list it. Hidden
      // fields give no line and PIN fields only the fixed PIN text, so a missing label would not
      // show for either.
      if (key.isEmpty() || isHiddenAuditField(key) || isPinField(key)) continue;
      // A label spelled exactly like its key would be reported as missing too.
      if (auditFieldLabel(key) == key) unlabelled << table->name + QLatin1Char('.') + key;
    }
  }
  EXPECT_TRUE(unlabelled.isEmpty()) << unlabelled.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace tolvane::history
