// The local tables, each described once: column name, SQL type, nullability,
// backend key and the entity field it holds.
#include "db/Schema.h"

#include "model/Accounts.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Communication.h"
#include "model/Invoice.h"
#include "model/InvoiceDunningStep.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"
#include "model/Staff.h"
#include "model/Waitlist.h"
#include "model/WorkingTime.h"

#include <QSet>

namespace tolvane::db {
namespace {

// Gives the names in declared order, the list movedInReadOrder starts from. A column added to a
// table therefore takes its declared place in the read order without a further edit.
QStringList namesOf(const QList<ColumnDef>& columns) {
  QStringList out;
  for (const auto& c : columns) out << c.info.name;
  return out;
}

// The declared column order with some columns read elsewhere: each move
// takes a column out and puts it right after another one (at the end for
// nullptr), in the order the moves are given.
QStringList movedInReadOrder(QStringList order, std::initializer_list<std::pair<const char*, const char*>> moves) {
  // Moves run one after the other, so a later one can build on a place an earlier one created. For
  // patient_images, image_path goes behind created_at and then image_url behind image_path, which
  // brings both forward. The other way round, image_url would stay where it is and be left behind
  // when image_path moves.
  for (const auto& [column, after] : moves) {
    const QString name = QString::fromLatin1(column);
    // Removal comes first, so the position looked up below belongs to the shortened list. Moving a
    // behind c in [a, b, c, d] leaves [b, c, d], finds c at 1 and inserts at 2, giving [b, c, a,
    // d]. A position taken before the removal would be 3 and would put a at the end.
    order.removeAll(name);
    if (!after) {
      order.append(name);
    } else {
      // indexOf gives -1 for a name that is not in the list, which makes the insert position 0,
      // the front. Both names of a move therefore have to be spelled as the local column names and
      // not as backend keys: officeId, not office_id.
      order.insert(order.indexOf(QString::fromLatin1(after)) + 1, name);
    }
  }
  return order;
}

}  // namespace

// Each table function builds its definition on the first call and returns the same object from
// then on. Static storage is needed for more than speed: allTables keeps pointers to the info of
// the definitions, and watchList and watchSingle capture a definition by reference in a callback
// that runs long after the call that made it. A definition built per call would leave both
// dangling.
const TableDef<PainArea>& painAreasTable() {
  // EqualsZero goes with the deleted = 0 in PainAreaDao::watchByPatientId. pain_level and
  // updated_at may be NULL, but description, complaint_duration and pain_character may not: one
  // that was left open has to be written as some text, since SQLite refuses NULL in a NOT NULL
  // column.
  static const TableDef<PainArea> t(
      QStringLiteral("pain_areas"),
      {
      idColumn(&PainArea::id),
      column("patient_id", SqlType::Integer, NotNull, &PainArea::patientId),
      column("office_id", SqlType::Integer, NotNull, &PainArea::officeId),
      column("description", SqlType::Text, NotNull, &PainArea::description),
      column("complaint_duration", SqlType::Text, NotNull, &PainArea::complaintDuration),
      column("pain_level", SqlType::Integer, Nullable, &PainArea::painLevel),
      column("pain_character", SqlType::Text, NotNull, &PainArea::painCharacter),
      column("data", SqlType::Text, NotNull, &PainArea::data),
      column("is_completed", SqlType::Integer, NotNull, &PainArea::isCompleted),
      column("operated", SqlType::Integer, NotNull, &PainArea::operated),
      column("created_at", SqlType::Integer, NotNull, &PainArea::createdAt),
      column("updated_at", SqlType::Integer, Nullable, &PainArea::updatedAt),
      column("deleted", SqlType::Integer, NotNull, &PainArea::deleted),
      },
      false, SoftDelete::EqualsZero);
  return t;
}

// The block and its items test deletion differently: IsNotTrue here, EqualsZero for
// heilpraktiker_service_block_item. For flags 0 and 1 both give the same answer. A NULL flag
// counts as live under IS NOT TRUE and drops out under = 0, because NULL = 0 is NULL and not true.
// While the column is NOT NULL, as declared, the difference does not show.
const TableDef<HeilpraktikerServiceBlock>& heilpraktikerServiceBlockTable() {
  static const TableDef<HeilpraktikerServiceBlock> t(
      QStringLiteral("heilpraktiker_service_block"),
      {
      idColumn(&HeilpraktikerServiceBlock::id),
      column("name", SqlType::Text, NotNull, &HeilpraktikerServiceBlock::name),
      column("office_id", SqlType::Integer, NotNull, &HeilpraktikerServiceBlock::officeId),
      column("deleted", SqlType::Integer, NotNull, &HeilpraktikerServiceBlock::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// Apart from the parent column, these columns match those of appointment_heilpraktiker_item in
// name, type and order, so an item can be carried from one table to the other field by field. A
// column added to one of them needs a counterpart in the other to keep that possible.
const TableDef<HeilpraktikerServiceBlockItem>& heilpraktikerServiceBlockItemTable() {
  // The last argument repeats the parent column as a string, so renaming block_id means changing
  // it in both places. Rows come back in no promised order unless a statement sorts them, so a
  // reader that wants the items in sequence has to order by sort_order.
  static const TableDef<HeilpraktikerServiceBlockItem> t(
      QStringLiteral("heilpraktiker_service_block_item"),
      {
      idColumn(&HeilpraktikerServiceBlockItem::id),
      column("block_id", SqlType::Integer, NotNull, &HeilpraktikerServiceBlockItem::blockId),
      column("office_id", SqlType::Integer, NotNull, &HeilpraktikerServiceBlockItem::officeId),
      column("type", SqlType::Text, NotNull, &HeilpraktikerServiceBlockItem::type),
      column("code", SqlType::Text, NotNull, &HeilpraktikerServiceBlockItem::code),
      column("name", SqlType::Text, NotNull, &HeilpraktikerServiceBlockItem::name),
      column("price_cents", SqlType::Integer, NotNull, &HeilpraktikerServiceBlockItem::priceCents),
      column("is_analog", SqlType::Integer, NotNull, &HeilpraktikerServiceBlockItem::isAnalog),
      column("sort_order", SqlType::Integer, NotNull, &HeilpraktikerServiceBlockItem::sortOrder),
      column("deleted", SqlType::Integer, NotNull, &HeilpraktikerServiceBlockItem::deleted),
      },
      false, SoftDelete::EqualsZero, QStringLiteral("block_id"));
  return t;
}

// The row holds type, code, name and price itself and has no column that points back to a service
// block item. Editing or deleting the item a row was filled from does not by itself change what is
// stored here: a price of 1250 cents stays 1250 when the item later goes to 1400.
const TableDef<AppointmentHeilpraktikerItem>& appointmentHeilpraktikerItemTable() {
  static const TableDef<AppointmentHeilpraktikerItem> t(
      QStringLiteral("appointment_heilpraktiker_item"),
      {
      idColumn(&AppointmentHeilpraktikerItem::id),
      column("appointment_id", SqlType::Integer, NotNull, &AppointmentHeilpraktikerItem::appointmentId),
      column("office_id", SqlType::Integer, NotNull, &AppointmentHeilpraktikerItem::officeId),
      column("type", SqlType::Text, NotNull, &AppointmentHeilpraktikerItem::type),
      column("code", SqlType::Text, NotNull, &AppointmentHeilpraktikerItem::code),
      column("name", SqlType::Text, NotNull, &AppointmentHeilpraktikerItem::name),
      column("price_cents", SqlType::Integer, NotNull, &AppointmentHeilpraktikerItem::priceCents),
      column("is_analog", SqlType::Integer, NotNull, &AppointmentHeilpraktikerItem::isAnalog),
      column("sort_order", SqlType::Integer, NotNull, &AppointmentHeilpraktikerItem::sortOrder),
      column("deleted", SqlType::Integer, NotNull, &AppointmentHeilpraktikerItem::deleted),
      },
      false, SoftDelete::EqualsZero, QStringLiteral("appointment_id"));
  return t;
}

// image_path is NOT NULL while image_url may be NULL, so a reader can count on the path but has to
// allow for a row without a URL. created_at is NOT NULL as well, which
// PatientImageDao::watchByPatientId relies on for its newest-first order; SQLite would put NULL
// times last there.
const TableDef<PatientImage>& patientImagesTable() {
  // The list stands apart from the definition because it is used twice, for the columns themselves
  // and for the names the read order is made from.
  static const QList<Column<PatientImage>> columns = {
      idColumn(&PatientImage::id),
      column("office_id", SqlType::Integer, NotNull, &PatientImage::officeId),
      column("patient_id", SqlType::Integer, NotNull, &PatientImage::patientId),
      column("created_at", SqlType::Integer, NotNull, &PatientImage::createdAt),
      column("title", SqlType::Text, Nullable, &PatientImage::title),
      column("note", SqlType::Text, Nullable, &PatientImage::note),
      column("image_path", SqlType::Text, NotNull, &PatientImage::imagePath),
      column("image_url", SqlType::Text, Nullable, &PatientImage::imageUrl),
      column("media_type", SqlType::Text, NotNull, &PatientImage::mediaType),
      column("deleted", SqlType::Integer, NotNull, &PatientImage::deleted),
      column("office_seen_at", SqlType::Integer, Nullable, &PatientImage::officeSeenAt),
  };
  // The read order becomes id, office_id, patient_id, created_at, image_path, image_url, title,
  // note, media_type, deleted, office_seen_at. The order in which a statement returns its columns
  // is a separate matter: the layout is resolved from the column names of each result, so SELECT *
  // works for either order.
  static const TableDef<PatientImage> t(QStringLiteral("patient_images"), columns, false, SoftDelete::EqualsZero, QString(),
                                 movedInReadOrder(namesOf(columns),
                                                  {{"image_path", "created_at"}, {"image_url", "image_path"}}));
  return t;
}

// sent_at may be NULL while created_at and status may not, so a row can be stored for a mail that
// has no sending time yet. The links to patient, appointment and prescription are Nullable too. An
// inner join on any of them drops the mails without that link; a list of all mails needs a left
// join.
const TableDef<SentEmail>& sentEmailTable() {
  static const TableDef<SentEmail> t(
      QStringLiteral("sent_email"),
      {
      idColumn(&SentEmail::id),
      column("created_at", SqlType::Integer, NotNull, &SentEmail::createdAt),
      column("updated_at", SqlType::Integer, NotNull, &SentEmail::updatedAt),
      column("sent_at", SqlType::Integer, Nullable, &SentEmail::sentAt),
      column("office_id", SqlType::Integer, NotNull, &SentEmail::officeId),
      column("patient_id", SqlType::Integer, Nullable, &SentEmail::patientId),
      column("appointment_id", SqlType::Integer, Nullable, &SentEmail::appointmentId),
      column("prescription_id", SqlType::Integer, Nullable, &SentEmail::prescriptionId),
      column("template_identifier", SqlType::Text, NotNull, &SentEmail::templateIdentifier),
      column("template_title", SqlType::Text, Nullable, &SentEmail::templateTitle),
      column("recipient_email", SqlType::Text, NotNull, &SentEmail::recipientEmail),
      column("sender_email", SqlType::Text, Nullable, &SentEmail::senderEmail),
      column("subject", SqlType::Text, NotNull, &SentEmail::subject),
      column("body", SqlType::Text, NotNull, &SentEmail::body),
      column("status", SqlType::Text, NotNull, &SentEmail::status),
      column("provider", SqlType::Text, NotNull, &SentEmail::provider),
      column("provider_message_id", SqlType::Text, Nullable, &SentEmail::providerMessageId),
      column("error_message", SqlType::Text, Nullable, &SentEmail::errorMessage),
      column("metadata", SqlType::Text, NotNull, &SentEmail::metadata),
      column("deleted", SqlType::Integer, NotNull, &SentEmail::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// There is no deleted column, hence SoftDelete::None: deleteByTable and deleteAll remove rows for
// good. Several rows may share a table_name, which is why findLatestByTable takes the highest id
// and replaceForTable clears the name before it writes. last_sync_at is Text, whereas the other
// tables hold their _at columns as integers, so the two cannot be compared as numbers.
const TableDef<SyncState>& syncStateTable() {
  static const TableDef<SyncState> t(
      QStringLiteral("sync_state"),
      {
      idColumn(&SyncState::id),
      column("table_name", SqlType::Text, NotNull, &SyncState::tableName),
      column("last_sync_at", SqlType::Text, NotNull, &SyncState::lastSyncAt),
      },
      false, SoftDelete::None);
  return t;
}

// sent_email keeps a template_identifier and a template_title of its own, so a sent mail can name
// its template without the row id and does not follow a later change of the title here. The local
// file can hold several offices, so a look-up by identifier has to give the office as well. The
// columns after the id are all NOT NULL; a template without a title needs an empty text.
const TableDef<EmailTemplate>& emailTemplatesTable() {
  static const TableDef<EmailTemplate> t(
      QStringLiteral("email_templates"),
      {
      idColumn(&EmailTemplate::id),
      column("office_id", SqlType::Integer, NotNull, &EmailTemplate::officeId),
      column("identifier", SqlType::Text, NotNull, &EmailTemplate::identifier),
      column("title", SqlType::Text, NotNull, &EmailTemplate::title),
      column("body", SqlType::Text, NotNull, &EmailTemplate::body),
      column("deleted", SqlType::Integer, NotNull, &EmailTemplate::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// Both invoice columns may be NULL, and BankTransactionDao::watchOfInvoice depends on it: it falls
// back to invoice_id only where matched_invoice_id is NULL. Writing 0 for "no match" would switch
// that fallback off, since 0 is a value like any other.
const TableDef<BankTransaction>& bankTransactionTable() {
  // amount is the one Real column of all these tables; elsewhere money is held as whole cents. A
  // double cannot hold 19.99 exactly, and 19.99 times 100 comes out just under 1999, which
  // truncates to 1998. Comparing an amount with a total_cents therefore takes rounding, not a
  // cast.
  static const TableDef<BankTransaction> t(
      QStringLiteral("bank_transaction"),
      {
      idColumn(&BankTransaction::id),
      column("created_at", SqlType::Integer, NotNull, &BankTransaction::createdAt),
      column("updated_at", SqlType::Integer, NotNull, &BankTransaction::updatedAt),
      column("office_id", SqlType::Integer, NotNull, &BankTransaction::officeId),
      column("external_id", SqlType::Text, NotNull, &BankTransaction::externalId),
      column("invoice_id", SqlType::Integer, Nullable, &BankTransaction::invoiceId),
      column("matched_invoice_id", SqlType::Integer, Nullable, &BankTransaction::matchedInvoiceId),
      column("matched_public_invoice_number", SqlType::Text, Nullable, &BankTransaction::matchedPublicInvoiceNumber),
      column("matching_status", SqlType::Text, NotNull, &BankTransaction::matchingStatus),
      column("amount", SqlType::Real, NotNull, &BankTransaction::amount),
      column("currency", SqlType::Text, NotNull, &BankTransaction::currency),
      column("purpose", SqlType::Text, NotNull, &BankTransaction::purpose),
      column("booking_text", SqlType::Text, NotNull, &BankTransaction::bookingText),
      column("counterparty_name", SqlType::Text, Nullable, &BankTransaction::counterpartyName),
      column("counterparty_iban", SqlType::Text, Nullable, &BankTransaction::counterpartyIban),
      column("booking_date", SqlType::Integer, NotNull, &BankTransaction::bookingDate),
      column("value_date", SqlType::Integer, NotNull, &BankTransaction::valueDate),
      column("hash", SqlType::Text, NotNull, &BankTransaction::hash),
      column("settled_at", SqlType::Integer, Nullable, &BankTransaction::settledAt),
      column("deleted", SqlType::Integer, NotNull, &BankTransaction::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// The columns alone do not keep a day to one row: a deleted note stays in the table beside the one
// written after it for the same office and date. A reader has to apply the deleted test before it
// takes a row for the note of that day.
const TableDef<CalendarDayNote>& calendarDayNoteTable() {
  static const TableDef<CalendarDayNote> t(
      QStringLiteral("calendar_day_note"),
      {
      idColumn(&CalendarDayNote::id),
      column("office_id", SqlType::Integer, NotNull, &CalendarDayNote::officeId),
      column("date", SqlType::Integer, NotNull, &CalendarDayNote::date),
      column("note", SqlType::Text, NotNull, &CalendarDayNote::note),
      column("created_at", SqlType::Integer, NotNull, &CalendarDayNote::createdAt),
      column("updated_at", SqlType::Integer, NotNull, &CalendarDayNote::updatedAt),
      column("deleted", SqlType::Integer, NotNull, &CalendarDayNote::deleted),
      },
      false, SoftDelete::EqualsZero);
  return t;
}

// Local names come in two styles. camelCase ones such as firstName carry their backend key as an
// extra argument ("first_name"); snake_case names and single words give none. SQL over the local
// file has to say firstName, while a backend row says first_name. A new column whose two names
// differ needs the extra argument too.
const TableDef<Patient>& patientTable() {
  // Switches such as newsletter_enabled and postal_dispatch are NOT NULL, so a row holds a
  // definite yes or no and cannot say "not asked". co_payment_exempt_until may be NULL
  // independently of co_payment_exempt, so readers have to cope with an exemption that has no end
  // date.
  static const QList<Column<Patient>> columns = {
      idColumn(&Patient::id),
      column("title", SqlType::Text, Nullable, &Patient::title),
      column("gender", SqlType::Text, Nullable, &Patient::gender),
      column("location", SqlType::Text, Nullable, &Patient::location),
      column("firstName", SqlType::Text, NotNull, &Patient::firstName, "first_name"),
      column("lastName", SqlType::Text, NotNull, &Patient::lastName, "last_name"),
      column("street", SqlType::Text, Nullable, &Patient::street),
      column("houseNumber", SqlType::Text, Nullable, &Patient::houseNumber, "house_number"),
      column("zip", SqlType::Text, Nullable, &Patient::zip),
      column("city", SqlType::Text, Nullable, &Patient::city),
      column("phoneNumber", SqlType::Text, Nullable, &Patient::phoneNumber, "phone_number"),
      column("email", SqlType::Text, Nullable, &Patient::email),
      column("notes", SqlType::Text, Nullable, &Patient::notes),
      column("insuranceType", SqlType::Text, Nullable, &Patient::insuranceType, "insurance_type"),
      column("availability", SqlType::Text, Nullable, &Patient::availability),
      column("therapistId", SqlType::Integer, Nullable, &Patient::therapistId, "therapist_id"),
      column("birthDate", SqlType::Integer, Nullable, &Patient::birthDate, "birth_date"),
      column("officeId", SqlType::Integer, NotNull, &Patient::officeId, "office_id"),
      column("doctor", SqlType::Text, Nullable, &Patient::doctor),
      column("insuranceCompany", SqlType::Text, Nullable, &Patient::insuranceCompany, "insurance_company"),
      column("insuranceNumber", SqlType::Text, Nullable, &Patient::insuranceNumber, "insurance_number"),
      column("insurer_id", SqlType::Integer, Nullable, &Patient::insurerId),
      column("insurer_ik", SqlType::Text, Nullable, &Patient::insurerIk),
      column("insured_status", SqlType::Text, Nullable, &Patient::insuredStatus),
      column("co_payment_exempt", SqlType::Integer, NotNull, &Patient::coPaymentExempt),
      column("co_payment_exempt_until", SqlType::Integer, Nullable, &Patient::coPaymentExemptUntil),
      column("beihilfe", SqlType::Integer, NotNull, &Patient::beihilfe),
      column("insured_person", SqlType::Text, Nullable, &Patient::insuredPerson),
      column("image_url", SqlType::Text, Nullable, &Patient::imageUrl),
      column("previous_names", SqlType::Text, Nullable, &Patient::previousNames),
      column("created_at", SqlType::Integer, Nullable, &Patient::createdAt),
      column("preferred_therapist_gender", SqlType::Text, Nullable, &Patient::preferredTherapistGender),
      column("birthday_greetings_enabled", SqlType::Integer, NotNull, &Patient::birthdayGreetingsEnabled),
      column("appointment_reminders_enabled", SqlType::Integer, NotNull, &Patient::appointmentRemindersEnabled),
      column("review_requests_enabled", SqlType::Integer, NotNull, &Patient::reviewRequestsEnabled),
      column("recall_emails_enabled", SqlType::Integer, NotNull, &Patient::recallEmailsEnabled),
      column("newsletter_enabled", SqlType::Integer, NotNull, &Patient::newsletterEnabled),
      column("postal_dispatch", SqlType::Integer, NotNull, &Patient::postalDispatch),
      column("deceased", SqlType::Integer, NotNull, &Patient::deceased),
      column("anamnesis_form_id", SqlType::Integer, Nullable, &Patient::anamnesisFormId),
      column("salutation", SqlType::Text, Nullable, &Patient::salutation),
      column("deleted", SqlType::Integer, NotNull, &Patient::deleted),
  };
  // Reading starts with id, title, gender, location, firstName, lastName, officeId, street,
  // houseNumber, zip, email, city. officeId comes up from behind birthDate and email from behind
  // phoneNumber. Neither move is anchored on a column the other one moves, so their order in the
  // list makes no difference.
  static const TableDef<Patient> t(QStringLiteral("patient"), columns, false, SoftDelete::EqualsZero, QString(),
                                 movedInReadOrder(namesOf(columns), {{"officeId", "lastName"}, {"email", "zip"}}));
  return t;
}

// The id is declared with column instead of idColumn, and the flag after the column list is true.
// user_profile is the only other table with both traits; the rest pair idColumn with false. Keep
// the pairing in mind when one of these definitions serves as the pattern for a new table.
const TableDef<Therapist>& therapistTable() {
  // Hash and salt of the unlock PIN are separate Nullable columns but are of use only together,
  // since a hash cannot be checked without the salt it was made with. active and deleted are two
  // flags as well: a therapist can be inactive and still be an existing row.
  static const QList<Column<Therapist>> columns = {
      column("id", SqlType::Integer, Nullable, &Therapist::id),
      column("firstName", SqlType::Text, NotNull, &Therapist::firstName, "first_name"),
      column("lastName", SqlType::Text, NotNull, &Therapist::lastName, "last_name"),
      column("color", SqlType::Integer, NotNull, &Therapist::color),
      column("imageUrl", SqlType::Text, Nullable, &Therapist::imageUrl, "image_url"),
      column("phoneNumber", SqlType::Text, Nullable, &Therapist::phoneNumber, "phone_number"),
      column("email", SqlType::Text, Nullable, &Therapist::email),
      column("vacationDays", SqlType::Integer, Nullable, &Therapist::vacationDays, "vacation_days"),
      column("unlockPinHash", SqlType::Text, Nullable, &Therapist::unlockPinHash, "unlock_pin_hash"),
      column("unlockPinSalt", SqlType::Text, Nullable, &Therapist::unlockPinSalt, "unlock_pin_salt"),
      column("unlockPinUpdatedAt", SqlType::Integer, Nullable, &Therapist::unlockPinUpdatedAt, "unlock_pin_updated_at"),
      column("officeId", SqlType::Integer, NotNull, &Therapist::officeId, "office_id"),
      column("created_at", SqlType::Integer, Nullable, &Therapist::createdAt),
      column("roles", SqlType::Text, Nullable, &Therapist::roles),
      column("service_block_ids", SqlType::Text, Nullable, &Therapist::serviceBlockIds),
      column("scheduling_mode", SqlType::Text, Nullable, &Therapist::schedulingMode),
      column("gender", SqlType::Text, Nullable, &Therapist::gender),
      column("calendar_feed_token", SqlType::Text, Nullable, &Therapist::calendarFeedToken),
      column("rotation_weeks", SqlType::Integer, Nullable, &Therapist::rotationWeeks),
      column("rotation_anchor_date", SqlType::Integer, Nullable, &Therapist::rotationAnchorDate),
      column("default_room_id", SqlType::Integer, Nullable, &Therapist::defaultRoomId),
      column("active", SqlType::Integer, NotNull, &Therapist::active),
      column("deleted", SqlType::Integer, NotNull, &Therapist::deleted),
  };
  // officeId comes up from behind unlockPinUpdatedAt, so reading starts with id, firstName,
  // lastName, color, officeId, imageUrl. The remaining columns keep their declared order.
  static const TableDef<Therapist> t(QStringLiteral("therapist"), columns, true, SoftDelete::IsNotTrue, QString(),
                                 movedInReadOrder(namesOf(columns), {{"officeId", "color"}}));
  return t;
}

namespace {

// An appointment read from an incomplete backend row is never written back
// to the backend, but the local row has no column for that mark. It is kept
// locally in one recognisable form instead: deleted, with start and end at
// the epoch (what such a row is read as when it lacks its times). Reading
// that form restores the mark, so the row cannot come back as an ordinary
// deleted appointment that a later save would push to the backend.
std::function<SqlValue(const Appointment&)> malformedAware(PackedDateTime Appointment::*field) {
  // The member pointer lets one function serve both start and end. A marked appointment is written
  // as 0 whatever its field holds, any other as the field's milliseconds: 1700000000000 is stored
  // as it is, or as 0 when readAsMalformed is set. The deleted column writes 1 in the same case,
  // and the three values together are the form isMalformedLocalForm looks for.
  return [field](const Appointment& a) { return a.readAsMalformed ? SqlValue{qint64(0)} : codec::ms(a.*field); };
}

}  // namespace

// All three conditions are needed. A deleted appointment with real times is an ordinary deletion,
// and a live one at the epoch is not marked either. The test has to agree with what the start, end
// and deleted columns write for a marked row; a change on one side alone would lose the mark at
// the next read.
bool isMalformedLocalForm(const Appointment& a) {
  return a.deleted && a.start.millisecondsSinceEpoch() == 0 && a.end.millisecondsSinceEpoch() == 0;
}

// start, end and deleted are custom columns because writing them has to take readAsMalformed into
// account; reading them is a plain decode. A marked appointment is written as start 0, end 0,
// deleted 1. Read back, it has deleted set and both times at the epoch, and the completing step
// marks it again. It comes back as deleted even if the entity that was saved did not have that
// flag set.
const TableDef<Appointment>& appointmentTable() {
  // patientId and therapistId are NOT NULL for each row, those with blocker set included, so no
  // row can be picked out by a NULL patient. prescriptionId, roomId and units may be missing.
  static const QList<Column<Appointment>> columns = {
      idColumn(&Appointment::id),
      column("patientId", SqlType::Integer, NotNull, &Appointment::patientId, "patient_id"),
      column("therapistId", SqlType::Integer, NotNull, &Appointment::therapistId, "therapist_id"),
      column("prescriptionId", SqlType::Integer, Nullable, &Appointment::prescriptionId, "prescription_id"),
      column("officeId", SqlType::Integer, NotNull, &Appointment::officeId, "office_id"),
      column("roomId", SqlType::Integer, Nullable, &Appointment::roomId, "room_id"),
      column("units", SqlType::Integer, Nullable, &Appointment::units),
      customColumn<Appointment>("start", SqlType::Integer, NotNull, Mark::Ms, malformedAware(&Appointment::start),
                                [](Appointment& a, const SqlValue& v) { a.start = codec::msDecode(v); }),
      customColumn<Appointment>("end", SqlType::Integer, NotNull, Mark::Ms, malformedAware(&Appointment::end),
                                [](Appointment& a, const SqlValue& v) { a.end = codec::msDecode(v); }),
      column("status", SqlType::Text, NotNull, &Appointment::status),
      column("type", SqlType::Text, NotNull, &Appointment::type),
      column("statusReason", SqlType::Text, Nullable, &Appointment::statusReason, "status_reason"),
      column("note", SqlType::Text, Nullable, &Appointment::note),
      column("report", SqlType::Text, Nullable, &Appointment::report),
      column("report_updated_at", SqlType::Integer, Nullable, &Appointment::reportUpdatedAt),
      column("created_at", SqlType::Integer, Nullable, &Appointment::createdAt),
      column("nonBillable", SqlType::Integer, NotNull, &Appointment::nonBillable, "non_billable"),
      column("homeVisit", SqlType::Integer, NotNull, &Appointment::homeVisit, "home_visit"),
      column("blocker", SqlType::Integer, NotNull, &Appointment::blocker),
      column("video_therapy", SqlType::Integer, NotNull, &Appointment::videoTherapy),
      customColumn<Appointment>(
          "deleted", SqlType::Integer, NotNull, Mark::Bool,
          [](const Appointment& a) { return SqlValue{qint64(a.deleted || a.readAsMalformed ? 1 : 0)}; },
          [](Appointment& a, const SqlValue& v) { a.deleted = cast::boolean(v); }),
  };
  // Each move is anchored on the column moved before it, so the three entries have to stay in this
  // order. Reading starts with id, patientId, therapistId, officeId, start, end, prescriptionId,
  // roomId. The completing step compares three fields and so can run only on a fully decoded row;
  // it assigns the mark either way, false for an ordinary appointment.
  static const TableDef<Appointment> t(
      QStringLiteral("appointment"), columns, false, SoftDelete::EqualsZero, QString(),
      movedInReadOrder(namesOf(columns), {{"officeId", "therapistId"}, {"start", "officeId"}, {"end", "start"}}),
      [](Appointment& a) { a.readAsMalformed = isMalformedLocalForm(a); });
  return t;
}

// A bare link between an appointment and a treatment. With neither a count nor a deleted flag, a
// treatment given twice takes two rows, and taking one away means removing its row. A soft-deleted
// appointment is not visible from here, so a statement that starts from the links has to test the
// flag on the appointment.
const TableDef<AppointmentTreatment>& appointmentTreatmentTable() {
  static const TableDef<AppointmentTreatment> t(
      QStringLiteral("appointment_treatment"),
      {
      idColumn(&AppointmentTreatment::id),
      column("created_at", SqlType::Integer, NotNull, &AppointmentTreatment::createdAt),
      column("office_id", SqlType::Integer, NotNull, &AppointmentTreatment::officeId),
      column("appointment_id", SqlType::Integer, NotNull, &AppointmentTreatment::appointmentId),
      column("treatment_id", SqlType::Integer, NotNull, &AppointmentTreatment::treatmentId),
      },
      false, SoftDelete::None);
  return t;
}

// public_invoice_number and issued_at may be NULL while status may not, so a row can exist before
// it has a number, and sorting or searching by number has to allow for that. total_cents is a
// stored value and not a sum SQLite works out: whoever changes the items has to write the total
// again.
const TableDef<Invoice>& invoiceTable() {
  // service_dates and prescription_dates are texts, unlike created_at and issued_at, so SQL cannot
  // compare them with a time. dunning_level is NOT NULL and last_reminder_at Nullable: an invoice
  // without a reminder still has a level but no time.
  static const TableDef<Invoice> t(
      QStringLiteral("invoice"),
      {
      idColumn(&Invoice::id),
      column("office_id", SqlType::Integer, NotNull, &Invoice::officeId),
      column("patient_id", SqlType::Integer, NotNull, &Invoice::patientId),
      column("prescription_id", SqlType::Integer, Nullable, &Invoice::prescriptionId),
      column("created_at", SqlType::Integer, NotNull, &Invoice::createdAt),
      column("public_invoice_number", SqlType::Text, Nullable, &Invoice::publicInvoiceNumber),
      column("payer_type", SqlType::Text, NotNull, &Invoice::payerType),
      column("type", SqlType::Text, NotNull, &Invoice::type),
      column("status", SqlType::Text, NotNull, &Invoice::status),
      column("currency", SqlType::Text, NotNull, &Invoice::currency),
      column("total_cents", SqlType::Integer, NotNull, &Invoice::totalCents),
      column("notes", SqlType::Text, Nullable, &Invoice::notes),
      column("datev_exported_at", SqlType::Integer, Nullable, &Invoice::datevExportedAt),
      column("pdf_exported_at", SqlType::Integer, Nullable, &Invoice::pdfExportedAt),
      column("issued_at", SqlType::Integer, Nullable, &Invoice::issuedAt),
      column("service_dates", SqlType::Text, Nullable, &Invoice::serviceDates),
      column("prescription_dates", SqlType::Text, Nullable, &Invoice::prescriptionDates),
      column("service_count", SqlType::Integer, Nullable, &Invoice::serviceCount),
      column("recipient_override", SqlType::Text, Nullable, &Invoice::recipientOverride),
      column("deleted", SqlType::Integer, NotNull, &Invoice::deleted),
      column("dunning_level", SqlType::Integer, NotNull, &Invoice::dunningLevel),
      column("last_reminder_at", SqlType::Integer, Nullable, &Invoice::lastReminderAt),
      },
      false, SoftDelete::EqualsZero);
  return t;
}

// Quantity, unit price and total are stored side by side and the definition does not tie them
// together. For 3 at 2500 cents the writer has to supply the 7500 itself, and again after any
// change to the other two. appointment_id may be NULL, so an inner join to the appointments would
// leave items out of the invoice.
const TableDef<InvoiceItem>& invoiceItemTable() {
  // The items have a deleted flag of their own, separate from that of the invoice. A statement
  // that reads items without their invoice does not see whether the invoice is deleted.
  static const TableDef<InvoiceItem> t(
      QStringLiteral("invoice_item"),
      {
      idColumn(&InvoiceItem::id),
      column("invoice_id", SqlType::Integer, NotNull, &InvoiceItem::invoiceId),
      column("office_id", SqlType::Integer, NotNull, &InvoiceItem::officeId),
      column("appointment_id", SqlType::Integer, Nullable, &InvoiceItem::appointmentId),
      column("description", SqlType::Text, NotNull, &InvoiceItem::description),
      column("quantity", SqlType::Integer, NotNull, &InvoiceItem::quantity),
      column("unit_price_cents", SqlType::Integer, NotNull, &InvoiceItem::unitPriceCents),
      column("total_cents", SqlType::Integer, NotNull, &InvoiceItem::totalCents),
      column("created_at", SqlType::Integer, NotNull, &InvoiceItem::createdAt),
      column("deleted", SqlType::Integer, NotNull, &InvoiceItem::deleted),
      },
      false, SoftDelete::EqualsZero, QStringLiteral("invoice_id"));
  return t;
}

// Nearly all settings are Nullable, which keeps "never set" apart from 0 or false: NULL in
// homeVisitFeeCents is not a fee of 0. What NULL stands for is decided where the field is read,
// not in this table. A few, such as appointment_gap_enabled and letter_service_mode, are NOT NULL
// and have to be given a value whenever a row is written.
const TableDef<Office>& officeTable() {
  // slotLength shows that a backend key cannot be worked out from the local name: it is
  // appointment_slot_length, not slot_length. There is no deleted column either, so statements
  // over this table have nothing to filter on, and a row that exists counts as an office.
  static const QList<Column<Office>> columns = {
      idColumn(&Office::id),
      column("slotLength", SqlType::Integer, Nullable, &Office::slotLength, "appointment_slot_length"),
      column("name", SqlType::Text, Nullable, &Office::name),
      column("street", SqlType::Text, Nullable, &Office::street),
      column("houseNumber", SqlType::Text, Nullable, &Office::houseNumber, "house_number"),
      column("zip", SqlType::Text, Nullable, &Office::zip),
      column("city", SqlType::Text, Nullable, &Office::city),
      column("phoneNumber", SqlType::Text, Nullable, &Office::phoneNumber, "phone_number"),
      column("fax", SqlType::Text, Nullable, &Office::fax),
      column("email", SqlType::Text, Nullable, &Office::email),
      column("website", SqlType::Text, Nullable, &Office::website),
      column("imageUrl", SqlType::Text, Nullable, &Office::imageUrl, "image_url"),
      column("emailFooterHtml", SqlType::Text, Nullable, &Office::emailFooterHtml, "email_footer_html"),
      column("invoiceLogoUrl", SqlType::Text, Nullable, &Office::invoiceLogoUrl, "invoice_logo_url"),
      column("invoiceOwnerName", SqlType::Text, Nullable, &Office::invoiceOwnerName, "invoice_owner_name"),
      column("invoiceTaxNumber", SqlType::Text, Nullable, &Office::invoiceTaxNumber, "invoice_tax_number"),
      column("invoiceVatId", SqlType::Text, Nullable, &Office::invoiceVatId, "invoice_vat_id"),
      column("invoiceBankName", SqlType::Text, Nullable, &Office::invoiceBankName, "invoice_bank_name"),
      column("invoiceIban", SqlType::Text, Nullable, &Office::invoiceIban, "invoice_iban"),
      column("invoiceBic", SqlType::Text, Nullable, &Office::invoiceBic, "invoice_bic"),
      column("brandColor", SqlType::Text, Nullable, &Office::brandColor, "brand_color"),
      column("showWeekends", SqlType::Integer, Nullable, &Office::showWeekends, "show_weekends"),
      column("appointmentDurationPreset", SqlType::Text, Nullable, &Office::appointmentDurationPreset, "appointment_duration_preset"),
      column("autoSendPaymentReminders", SqlType::Integer, Nullable, &Office::autoSendPaymentReminders, "auto_send_payment_reminders"),
      column("paymentReminderAfterDays", SqlType::Integer, Nullable, &Office::paymentReminderAfterDays, "payment_reminder_after_days"),
      column("dunningAfterReminderDays", SqlType::Integer, Nullable, &Office::dunningAfterReminderDays, "dunning_after_reminder_days"),
      column("invoiceDunningAfterDays", SqlType::Integer, Nullable, &Office::invoiceDunningAfterDays, "invoice_dunning_after_days"),
      column("autoSendDunning", SqlType::Integer, Nullable, &Office::autoSendDunning, "auto_send_dunning"),
      column("dunningFeeCents", SqlType::Integer, Nullable, &Office::dunningFeeCents, "dunning_fee_cents"),
      column("patientSalutation", SqlType::Text, Nullable, &Office::patientSalutation, "patient_salutation"),
      column("roomManagementEnabled", SqlType::Integer, Nullable, &Office::roomManagementEnabled, "room_management_enabled"),
      column("homeVisitsEnabled", SqlType::Integer, Nullable, &Office::homeVisitsEnabled, "home_visits_enabled"),
      column("homeVisitFeeCents", SqlType::Integer, Nullable, &Office::homeVisitFeeCents, "home_visit_fee_cents"),
      column("home_visit_travel_minutes", SqlType::Integer, Nullable, &Office::homeVisitTravelMinutes),
      column("appointment_print_format", SqlType::Text, Nullable, &Office::appointmentPrintFormat),
      column("no_show_fee_mode", SqlType::Text, Nullable, &Office::noShowFeeMode),
      column("no_show_fee_cents", SqlType::Integer, Nullable, &Office::noShowFeeCents),
      column("no_show_fee_percent", SqlType::Integer, Nullable, &Office::noShowFeePercent),
      column("scan_engine", SqlType::Text, Nullable, &Office::scanEngine),
      column("questionnairePinHash", SqlType::Text, Nullable, &Office::questionnairePinHash, "questionnaire_pin_hash"),
      column("questionnairePinSalt", SqlType::Text, Nullable, &Office::questionnairePinSalt, "questionnaire_pin_salt"),
      column("onlineBookingEnabled", SqlType::Integer, Nullable, &Office::onlineBookingEnabled, "online_booking_enabled"),
      column("onlineBookingAutoConfirm", SqlType::Integer, Nullable, &Office::onlineBookingAutoConfirm, "online_booking_auto_confirm"),
      column("first_appointment_from", SqlType::Text, Nullable, &Office::firstAppointmentFrom),
      column("first_appointment_until", SqlType::Text, Nullable, &Office::firstAppointmentUntil),
      column("created_at", SqlType::Integer, Nullable, &Office::createdAt),
      column("bank_connection_status", SqlType::Text, Nullable, &Office::bankConnectionStatus),
      column("bank_connection_started_at", SqlType::Integer, Nullable, &Office::bankConnectionStartedAt),
      column("email_domain", SqlType::Text, Nullable, &Office::emailDomain),
      column("email_domain_status", SqlType::Text, Nullable, &Office::emailDomainStatus),
      column("schedulingMode", SqlType::Text, Nullable, &Office::schedulingMode, "scheduling_mode"),
      column("ik", SqlType::Text, Nullable, &Office::ik),
      column("gkvEnabled", SqlType::Integer, Nullable, &Office::gkvEnabled, "gkv_enabled"),
      column("insuranceScope", SqlType::Text, Nullable, &Office::insuranceScope, "insurance_scope"),
      column("gkv_co_payment_percent", SqlType::Integer, Nullable, &Office::gkvCoPaymentPercent),
      column("gkv_prescription_fee_cents", SqlType::Integer, Nullable, &Office::gkvPrescriptionFeeCents),
      column("default_units_per_appointment", SqlType::Integer, Nullable, &Office::defaultUnitsPerAppointmentSetting),
      column("appointment_gap_minutes", SqlType::Integer, Nullable, &Office::appointmentGapMinutes),
      column("appointment_gap_enabled", SqlType::Integer, NotNull, &Office::appointmentGapEnabled),
      column("auto_complete_appointments", SqlType::Integer, NotNull, &Office::autoCompleteAppointments),
      column("appointment_window_years", SqlType::Integer, Nullable, &Office::appointmentWindowYears),
      column("public_id", SqlType::Text, Nullable, &Office::publicId),
      column("booking_background_color", SqlType::Text, Nullable, &Office::bookingBackgroundColor),
      column("uses_own_letter_stationery", SqlType::Integer, NotNull, &Office::usesOwnLetterStationery),
      column("google_maps_url", SqlType::Text, Nullable, &Office::googleMapsUrl),
      column("data_reset_at", SqlType::Integer, Nullable, &Office::dataResetAt),
      column("import_running_since", SqlType::Integer, Nullable, &Office::importRunningSince),
      column("onboarding_completed_at", SqlType::Integer, Nullable, &Office::onboardingCompletedAt),
      column("letter_service_enabled", SqlType::Integer, NotNull, &Office::letterServiceEnabled),
      column("letter_service_mode", SqlType::Text, NotNull, &Office::letterServiceMode),
      column("letter_service_types", SqlType::Text, NotNull, &Office::letterServiceTypes),
      column("letter_service_dunning_registered", SqlType::Text, NotNull, &Office::letterServiceDunningRegistered),
      column("role_permissions", SqlType::Text, Nullable, &Office::rolePermissions),
      column("invoice_number_next", SqlType::Integer, Nullable, &Office::invoiceNumberNext),
      column("show_breaks_as_absence", SqlType::Integer, Nullable, &Office::showBreaksAsAbsence),
      column("working_time_approval_required", SqlType::Integer, Nullable, &Office::workingTimeApprovalRequired),
      column("online_booking_max_per_week", SqlType::Integer, Nullable, &Office::onlineBookingMaxPerWeek),
      column("online_booking_min_gap_days", SqlType::Integer, Nullable, &Office::onlineBookingMinGapDays),
      column("online_booking_same_day", SqlType::Integer, NotNull, &Office::onlineBookingSameDay),
      column("examinations_enabled", SqlType::Integer, NotNull, &Office::examinationsEnabled),
      column("gkv_billing_code", SqlType::Text, Nullable, &Office::gkvBillingCode),
      column("gkv_tariff_code", SqlType::Text, Nullable, &Office::gkvTariffCode),
      column("gkv_billing_phase", SqlType::Text, Nullable, &Office::gkvBillingPhase),
      column("gkv_state", SqlType::Text, Nullable, &Office::gkvState),
      column("co_payment_receipt_duplicate", SqlType::Integer, Nullable, &Office::coPaymentReceiptDuplicate),
      column("ask_units_on_slot_click", SqlType::Integer, Nullable, &Office::askUnitsOnSlotClick),
      column("no_shows_as_appointments", SqlType::Integer, Nullable, &Office::noShowsAsAppointments),
      column("list_names_last_first", SqlType::Integer, Nullable, &Office::listNamesLastFirst),
      column("gkv_bundle_preview", SqlType::Integer, Nullable, &Office::gkvBundlePreview),
      column("hide_letter_sender_line", SqlType::Integer, Nullable, &Office::hideLetterSenderLine),
  };
  // nullptr as the anchor means the end of the list. The moves run in turn, so the last columns
  // read are appointment_gap_enabled, auto_complete_appointments and appointment_window_years, in
  // that order, behind hide_letter_sender_line. A column appended to the list above is still read
  // before these three.
  static const TableDef<Office> t(QStringLiteral("office"), columns, false, SoftDelete::None, QString(),
                                 movedInReadOrder(namesOf(columns), {{"appointment_gap_enabled", nullptr},
                                                                      {"auto_complete_appointments", nullptr},
                                                                      {"appointment_window_years", nullptr}}));
  return t;
}

// Two columns change their value on the way through. An empty withoutTherapist is written as 0 and
// comes back as a set false, so after one round trip "not given" can no longer be told from "no".
// therapy_type is written as the entity holds it and normalised on reading only, so the stored
// text and the text in memory can differ until the row is saved again.
const TableDef<Treatment>& treatmentTable() {
  // priceCents is the only price that is NOT NULL. bgPriceCents, selfPayPriceCents and
  // gkv_co_payment_cents may be missing, and a missing price is not 0: adding one up as it stands
  // in SQL makes the whole expression NULL.
  static const QList<Column<Treatment>> columns = {
      idColumn(&Treatment::id),
      column("name", SqlType::Text, NotNull, &Treatment::name),
      column("shortName", SqlType::Text, Nullable, &Treatment::shortName, "short_name"),
      column("duration", SqlType::Integer, NotNull, &Treatment::duration),
      column("officeId", SqlType::Integer, NotNull, &Treatment::officeId, "office_id"),
      // The backend may leave the flag empty; the local row holds it as false.
      customColumn<Treatment>(
          "withoutTherapist", SqlType::Integer, NotNull, Mark::Bool,
          [](const Treatment& t) { return SqlValue{qint64(t.withoutTherapist.value_or(false) ? 1 : 0)}; },
          [](Treatment& t, const SqlValue& v) { t.withoutTherapist = cast::boolean(v); }, "without_therapist"),
      column("durationPrivate", SqlType::Integer, Nullable, &Treatment::durationPrivate, "duration_private"),
      column("priceCents", SqlType::Integer, NotNull, &Treatment::priceCents, "price_cents"),
      column("bgPriceCents", SqlType::Integer, Nullable, &Treatment::bgPriceCents, "bg_price_cents"),
      column("selfPayPriceCents", SqlType::Integer, Nullable, &Treatment::selfPayPriceCents, "self_pay_price_cents"),
      column("positionNumber", SqlType::Text, Nullable, &Treatment::positionNumber, "position_number"),
      column("gkv_co_payment_cents", SqlType::Integer, Nullable, &Treatment::gkvCoPaymentCents),
      column("bg_position_number", SqlType::Text, Nullable, &Treatment::bgPositionNumber),
      column("initial_consultation", SqlType::Integer, NotNull, &Treatment::initialConsultation),
      // Declared NOT NULL, yet read as optional: whatever it holds becomes
      // one of the two therapy types.
      customColumn<Treatment>(
          "therapy_type", SqlType::Text, NotNull, Mark::Text,
          [](const Treatment& t) { return SqlValue{t.therapyType}; },
          [](Treatment& t, const SqlValue& v) { t.therapyType = normalizeTherapyType(cast::optText(v)); }),
      column("patient_bookable", SqlType::Integer, NotNull, &Treatment::patientBookable),
      column("deleted", SqlType::Integer, NotNull, &Treatment::deleted),
  };
  // shortName is read later than declared: id, name, duration, officeId, withoutTherapist,
  // shortName, durationPrivate. Its local column position is not affected.
  static const TableDef<Treatment> t(QStringLiteral("treatment"), columns, false, SoftDelete::IsNotTrue, QString(),
                                 movedInReadOrder(namesOf(columns), {{"shortName", "withoutTherapist"}}));
  return t;
}

// The pair is the whole content. Without a deleted flag, taking a treatment away from a therapist
// means removing the row, and without a created_at, which appointment_treatment and
// prescription_treatment have, nothing tells when a pair was made. Therapists and treatments do
// have a deleted flag, so a list built from the pairs has to join both tables to leave deleted
// ones out.
const TableDef<TherapistTreatment>& therapistTreatmentTable() {
  static const TableDef<TherapistTreatment> t(
      QStringLiteral("therapist_treatment"),
      {
      idColumn(&TherapistTreatment::id),
      column("therapist_id", SqlType::Integer, NotNull, &TherapistTreatment::therapistId),
      column("treatment_id", SqlType::Integer, NotNull, &TherapistTreatment::treatmentId),
      column("office_id", SqlType::Integer, NotNull, &TherapistTreatment::officeId),
      },
      false, SoftDelete::None);
  return t;
}

// Both dates are NOT NULL, so an absence with an open end cannot be expressed by a missing
// end_date. status may be NULL, and such a row fails status = 'x' and status <> 'x' alike, because
// both comparisons give NULL. A query for "anything but x" has to add OR status IS NULL to keep
// it.
const TableDef<TherapistAbsence>& therapistAbsenceTable() {
  // The last argument names therapist_id, as it also does for the working hours, meetings and
  // shifts tables. It is the local column name given as a string, which the compiler does not
  // check against the column list.
  static const TableDef<TherapistAbsence> t(
      QStringLiteral("therapist_absence"),
      {
      idColumn(&TherapistAbsence::id),
      column("therapist_id", SqlType::Integer, NotNull, &TherapistAbsence::therapistId),
      column("office_id", SqlType::Integer, NotNull, &TherapistAbsence::officeId),
      column("created_at", SqlType::Integer, NotNull, &TherapistAbsence::createdAt),
      column("start_date", SqlType::Integer, NotNull, &TherapistAbsence::startDate),
      column("end_date", SqlType::Integer, NotNull, &TherapistAbsence::endDate),
      column("reason", SqlType::Text, NotNull, &TherapistAbsence::reason),
      column("status", SqlType::Text, Nullable, &TherapistAbsence::status),
      column("deleted", SqlType::Integer, NotNull, &TherapistAbsence::deleted),
      },
      false, SoftDelete::IsNotTrue, QStringLiteral("therapist_id"));
  return t;
}

// Start and end are texts, so SQL compares them character by character: '9:00' sorts behind
// '10:00', while '09:00' sorts before it. Ordering or overlap tests in SQL depend on two-digit
// hours. week_index is NOT NULL and so has a value even for a therapist whose rotation_weeks is
// NULL. There is no deleted flag; hours that no longer apply have to be removed or rewritten.
const TableDef<TherapistWorkingHours>& therapistWorkingHoursTable() {
  static const TableDef<TherapistWorkingHours> t(
      QStringLiteral("therapist_working_hours"),
      {
      idColumn(&TherapistWorkingHours::id),
      column("created_at", SqlType::Integer, NotNull, &TherapistWorkingHours::createdAt),
      column("therapist_id", SqlType::Integer, NotNull, &TherapistWorkingHours::therapistId),
      column("weekday", SqlType::Integer, NotNull, &TherapistWorkingHours::weekday),
      column("start_time", SqlType::Text, NotNull, &TherapistWorkingHours::startTime),
      column("end_time", SqlType::Text, NotNull, &TherapistWorkingHours::endTime),
      column("office_id", SqlType::Integer, NotNull, &TherapistWorkingHours::officeId),
      column("week_index", SqlType::Integer, NotNull, &TherapistWorkingHours::weekIndex),
      },
      false, SoftDelete::None, QStringLiteral("therapist_id"));
  return t;
}

// therapist_id may be NULL here, unlike in the absence, working hours and shift tables. A filter
// therapist_id = ?1 passes over such meetings, so a reader that wants them too needs OR
// therapist_id IS NULL. The row has a weekday and no date: it stands for that day of any week, and
// setting deleted takes it out of all weeks at once.
const TableDef<TherapistMeeting>& therapistMeetingsTable() {
  static const TableDef<TherapistMeeting> t(
      QStringLiteral("therapist_meetings"),
      {
      idColumn(&TherapistMeeting::id),
      column("created_at", SqlType::Integer, NotNull, &TherapistMeeting::createdAt),
      column("therapist_id", SqlType::Integer, Nullable, &TherapistMeeting::therapistId),
      column("office_id", SqlType::Integer, NotNull, &TherapistMeeting::officeId),
      column("title", SqlType::Text, NotNull, &TherapistMeeting::title),
      column("weekday", SqlType::Integer, NotNull, &TherapistMeeting::weekday),
      column("start_time", SqlType::Text, NotNull, &TherapistMeeting::startTime),
      column("end_time", SqlType::Text, NotNull, &TherapistMeeting::endTime),
      column("deleted", SqlType::Integer, NotNull, &TherapistMeeting::deleted),
      },
      false, SoftDelete::IsNotTrue, QStringLiteral("therapist_id"));
  return t;
}

// preferred_therapist_id and appointment_minutes may be NULL. note, availability_text and
// availability_slots may not, so an entry without them holds an empty text or some other value,
// and a test for "nothing given" with IS NULL finds no rows. duration_days is a number of days;
// the table has no end date that would go with it.
const TableDef<WaitlistEntry>& waitlistEntriesTable() {
  static const TableDef<WaitlistEntry> t(
      QStringLiteral("waitlist_entries"),
      {
      idColumn(&WaitlistEntry::id),
      column("created_at", SqlType::Integer, NotNull, &WaitlistEntry::createdAt),
      column("office_id", SqlType::Integer, NotNull, &WaitlistEntry::officeId),
      column("patient_id", SqlType::Integer, NotNull, &WaitlistEntry::patientId),
      column("preferred_therapist_id", SqlType::Integer, Nullable, &WaitlistEntry::preferredTherapistId),
      column("urgency", SqlType::Text, NotNull, &WaitlistEntry::urgency),
      column("duration_days", SqlType::Integer, NotNull, &WaitlistEntry::durationDays),
      column("appointment_minutes", SqlType::Integer, Nullable, &WaitlistEntry::appointmentMinutes),
      column("note", SqlType::Text, NotNull, &WaitlistEntry::note),
      column("availability_text", SqlType::Text, NotNull, &WaitlistEntry::availabilityText),
      column("availability_slots", SqlType::Text, NotNull, &WaitlistEntry::availabilitySlots),
      column("deleted", SqlType::Integer, NotNull, &WaitlistEntry::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// Has the columns of therapist_working_hours, but with one date in place of weekday and
// week_index. A shift therefore belongs to a single day and does not repeat, and code that
// compares the two tables first has to turn the date into a weekday and a week of the rotation. A
// removed shift leaves no trace, as there is no deleted flag.
const TableDef<TherapistShift>& therapistShiftsTable() {
  static const TableDef<TherapistShift> t(
      QStringLiteral("therapist_shifts"),
      {
      idColumn(&TherapistShift::id),
      column("created_at", SqlType::Integer, NotNull, &TherapistShift::createdAt),
      column("therapist_id", SqlType::Integer, NotNull, &TherapistShift::therapistId),
      column("date", SqlType::Integer, NotNull, &TherapistShift::date),
      column("start_time", SqlType::Text, NotNull, &TherapistShift::startTime),
      column("end_time", SqlType::Text, NotNull, &TherapistShift::endTime),
      column("office_id", SqlType::Integer, NotNull, &TherapistShift::officeId),
      },
      false, SoftDelete::None, QStringLiteral("therapist_id"));
  return t;
}

// Names, address and insurance company are stored in the prescription itself, beside patient_id.
// Correcting the patient row does not change them here, so the two can differ.
// dismissed_patient_diff_keys is NOT NULL: "none dismissed" has to be a text, and a reader does
// not meet NULL.
const TableDef<Prescription>& prescriptionTable() {
  // Several states are held as times that may be NULL and not as flags: activated_at,
  // billing_closed_at, treatment_aborted_at, no_more_appointments_confirmed_at. The test for "not
  // yet" is IS NULL; = 0 would miss those rows. patient_id and office_id are Nullable too, unlike
  // in invoice, so a filter on an office passes over prescriptions without one. The two bounds of
  // frequency_per_week can be missing one by one, so a check has to manage with either alone.
  static const TableDef<Prescription> t(
      QStringLiteral("prescription"),
      {
      idColumn(&Prescription::id),
      column("created_at", SqlType::Integer, NotNull, &Prescription::createdAt),
      column("date", SqlType::Integer, Nullable, &Prescription::date),
      column("patient_id", SqlType::Integer, Nullable, &Prescription::patientId),
      column("office_id", SqlType::Integer, Nullable, &Prescription::officeId),
      column("number_of_appointments", SqlType::Integer, Nullable, &Prescription::numberOfAppointments),
      column("insured_type", SqlType::Text, Nullable, &Prescription::insuredType),
      column("insurance_company", SqlType::Text, Nullable, &Prescription::insuranceCompany),
      column("first_name", SqlType::Text, Nullable, &Prescription::firstName),
      column("last_name", SqlType::Text, Nullable, &Prescription::lastName),
      column("birth_date", SqlType::Integer, Nullable, &Prescription::birthDate),
      column("patient_street", SqlType::Text, Nullable, &Prescription::patientStreet),
      column("patient_house_number", SqlType::Text, Nullable, &Prescription::patientHouseNumber),
      column("patient_zip_code", SqlType::Text, Nullable, &Prescription::patientZipCode),
      column("patient_city", SqlType::Text, Nullable, &Prescription::patientCity),
      column("diagnosis", SqlType::Text, Nullable, &Prescription::diagnosis),
      column("doctor", SqlType::Text, Nullable, &Prescription::doctor),
      column("additional_doctor", SqlType::Text, Nullable, &Prescription::additionalDoctor),
      column("office_name", SqlType::Text, Nullable, &Prescription::officeName),
      column("office_street", SqlType::Text, Nullable, &Prescription::officeStreet),
      column("office_house_number", SqlType::Text, Nullable, &Prescription::officeHouseNumber),
      column("office_zip_code", SqlType::Text, Nullable, &Prescription::officeZipCode),
      column("office_city", SqlType::Text, Nullable, &Prescription::officeCity),
      column("office_phone", SqlType::Text, Nullable, &Prescription::officePhone),
      column("office_fax", SqlType::Text, Nullable, &Prescription::officeFax),
      column("scan_image_path", SqlType::Text, Nullable, &Prescription::scanImagePath),
      column("scan_image_url", SqlType::Text, Nullable, &Prescription::scanImageUrl),
      column("deleted", SqlType::Integer, NotNull, &Prescription::deleted),
      column("manually_billable", SqlType::Integer, NotNull, &Prescription::manuallyBillable),
      column("dismissed_patient_diff_keys", SqlType::Text, NotNull, &Prescription::dismissedPatientDiffKeys),
      column("no_more_appointments_confirmed_at", SqlType::Integer, Nullable, &Prescription::noMoreAppointmentsConfirmedAt),
      column("confirm_no_appointments_token", SqlType::Text, Nullable, &Prescription::confirmNoAppointmentsToken),
      column("anamnesis_completed_at", SqlType::Integer, Nullable, &Prescription::anamnesisCompletedAt),
      column("billing_closed_at", SqlType::Integer, Nullable, &Prescription::billingClosedAt),
      column("type", SqlType::Text, Nullable, &Prescription::type),
      column("prescription_category", SqlType::Text, Nullable, &Prescription::prescriptionCategory),
      column("issue_date", SqlType::Integer, Nullable, &Prescription::issueDate),
      column("doctor_bsnr", SqlType::Text, Nullable, &Prescription::doctorBsnr),
      column("doctor_lanr", SqlType::Text, Nullable, &Prescription::doctorLanr),
      column("indication_key", SqlType::Text, Nullable, &Prescription::indicationKey),
      column("icd10_code", SqlType::Text, Nullable, &Prescription::icd10Code),
      column("approval_mark", SqlType::Text, Nullable, &Prescription::approvalMark),
      column("co_payment_status", SqlType::Text, Nullable, &Prescription::coPaymentStatus),
      column("units_per_appointment", SqlType::Integer, Nullable, &Prescription::unitsPerAppointment),
      column("form_type", SqlType::Text, Nullable, &Prescription::formType),
      column("therapy_type", SqlType::Text, Nullable, &Prescription::therapyType),
      column("accident_date", SqlType::Integer, Nullable, &Prescription::accidentDate),
      column("case_number", SqlType::Text, Nullable, &Prescription::caseNumber),
      column("accident_insurer_id", SqlType::Integer, Nullable, &Prescription::accidentInsurerId),
      column("is_follow_up", SqlType::Integer, NotNull, &Prescription::isFollowUp),
      column("urgent", SqlType::Integer, NotNull, &Prescription::urgent),
      column("interruption_mark", SqlType::Text, Nullable, &Prescription::interruptionMark),
      column("frequency_per_week_min", SqlType::Integer, Nullable, &Prescription::frequencyPerWeekMin),
      column("frequency_per_week_max", SqlType::Integer, Nullable, &Prescription::frequencyPerWeekMax),
      column("valid_until", SqlType::Integer, Nullable, &Prescription::validUntil),
      column("co_payment_collected_cents", SqlType::Integer, Nullable, &Prescription::coPaymentCollectedCents),
      column("co_payment_collected_at", SqlType::Integer, Nullable, &Prescription::coPaymentCollectedAt),
      column("co_payment_clarified_at", SqlType::Integer, Nullable, &Prescription::coPaymentClarifiedAt),
      column("activated_at", SqlType::Integer, Nullable, &Prescription::activatedAt),
      column("self_pay_treatment_id", SqlType::Integer, Nullable, &Prescription::selfPayTreatmentId),
      column("self_pay_count", SqlType::Integer, Nullable, &Prescription::selfPayCount),
      column("co_payment_receipt_number", SqlType::Text, Nullable, &Prescription::coPaymentReceiptNumber),
      column("co_payment_reminder_sent_at", SqlType::Integer, Nullable, &Prescription::coPaymentReminderSentAt),
      column("co_payment_attempts", SqlType::Text, Nullable, &Prescription::coPaymentAttempts),
      column("treatment_aborted_at", SqlType::Integer, Nullable, &Prescription::treatmentAbortedAt),
      column("abort_reason", SqlType::Text, Nullable, &Prescription::abortReason),
      column("imported", SqlType::Integer, NotNull, &Prescription::imported),
      column("lead_symptoms", SqlType::Text, Nullable, &Prescription::leadSymptoms),
      column("lead_symptom_text", SqlType::Text, Nullable, &Prescription::leadSymptomText),
      column("therapy_report_requested", SqlType::Integer, NotNull, &Prescription::therapyReportRequested),
      column("home_visit", SqlType::Integer, NotNull, &Prescription::homeVisit),
      column("approval_date", SqlType::Integer, Nullable, &Prescription::approvalDate),
      column("accident_mark", SqlType::Text, Nullable, &Prescription::accidentMark),
      column("bvg_ser", SqlType::Integer, NotNull, &Prescription::bvgSer),
      column("therapy_goals", SqlType::Text, Nullable, &Prescription::therapyGoals),
      column("doctor_consult_frequency_at", SqlType::Integer, Nullable, &Prescription::doctorConsultFrequencyAt),
      column("doctor_consult_frequency_note", SqlType::Text, Nullable, &Prescription::doctorConsultFrequencyNote),
      column("doctor_consult_group_at", SqlType::Integer, Nullable, &Prescription::doctorConsultGroupAt),
      column("doctor_consult_group_note", SqlType::Text, Nullable, &Prescription::doctorConsultGroupNote),
      column("correction_log", SqlType::Text, Nullable, &Prescription::correctionLog),
      column("video_therapy_excluded", SqlType::Integer, NotNull, &Prescription::videoTherapyExcluded),
      column("extended_outpatient_physio", SqlType::Integer, NotNull, &Prescription::extendedOutpatientPhysio),
      column("personnel_number", SqlType::Text, Nullable, &Prescription::personnelNumber),
      column("gkv_bundle_handed_over_at", SqlType::Integer, Nullable, &Prescription::gkvBundleHandedOverAt),
      },
      false, SoftDelete::EqualsZero);
  return t;
}

// The column count shares its name with the SQL function, and the two answer different questions.
// For one prescription with rows holding 6 and 10, sum(count) gives 16 while count(*) gives 2.
// remedy_role may be NULL, so grouping by it yields a group of its own for rows without a role.
const TableDef<PrescriptionTreatment>& prescriptionTreatmentTable() {
  static const TableDef<PrescriptionTreatment> t(
      QStringLiteral("prescription_treatment"),
      {
      idColumn(&PrescriptionTreatment::id),
      column("created_at", SqlType::Integer, NotNull, &PrescriptionTreatment::createdAt),
      column("office_id", SqlType::Integer, NotNull, &PrescriptionTreatment::officeId),
      column("prescription_id", SqlType::Integer, NotNull, &PrescriptionTreatment::prescriptionId),
      column("treatment_id", SqlType::Integer, NotNull, &PrescriptionTreatment::treatmentId),
      column("count", SqlType::Integer, NotNull, &PrescriptionTreatment::count),
      column("remedy_role", SqlType::Text, Nullable, &PrescriptionTreatment::remedyRole),
      },
      false, SoftDelete::None);
  return t;
}

// The uuid ties a profile to a user, not the id: UserProfileDao::watchByUuid and readOfficeChoice
// both go by it. Neither assumes that it is unique; one reads with LIMIT 1 and the other keeps the
// first row. officeId is NOT NULL, so a profile without an office has to hold a number as well,
// and OfficeChoice::officeFor takes 0 as "no office named".
const TableDef<UserProfile>& userProfileTable() {
  // The creation time is called createdAt here but created_at in patient, therapist and office, so
  // SQL copied from one of those fails on this table. confirm_active_prescription may be NULL,
  // which leaves "never chosen" apart from a stored no.
  static const TableDef<UserProfile> t(
      QStringLiteral("user_profile"),
      {
      column("id", SqlType::Integer, NotNull, &UserProfile::id),
      column("uuid", SqlType::Text, NotNull, &UserProfile::uuid),
      column("officeId", SqlType::Integer, NotNull, &UserProfile::officeId, "office_id"),
      column("email", SqlType::Text, NotNull, &UserProfile::email),
      column("firstName", SqlType::Text, Nullable, &UserProfile::firstName, "first_name"),
      column("lastName", SqlType::Text, Nullable, &UserProfile::lastName, "last_name"),
      column("imageUrl", SqlType::Text, Nullable, &UserProfile::imageUrl, "image_url"),
      column("role", SqlType::Text, NotNull, &UserProfile::role),
      column("unlockPinHash", SqlType::Text, Nullable, &UserProfile::unlockPinHash, "unlock_pin_hash"),
      column("unlockPinSalt", SqlType::Text, Nullable, &UserProfile::unlockPinSalt, "unlock_pin_salt"),
      column("unlockPinUpdatedAt", SqlType::Integer, Nullable, &UserProfile::unlockPinUpdatedAt, "unlock_pin_updated_at"),
      column("createdAt", SqlType::Integer, NotNull, &UserProfile::createdAt, "created_at"),
      column("confirm_active_prescription", SqlType::Integer, Nullable, &UserProfile::confirmActivePrescription),
      },
      true, SoftDelete::None);
  return t;
}

// accepted_at is the only sign of where an invitation stands: there is no status column, and NULL
// means that no acceptance is recorded. Without a deleted flag, taking an invitation back means
// removing the row. Text equality in SQLite minds upper and lower case by default, so a look-up by
// email has to use the same spelling or fold both sides.
const TableDef<OfficeInvitation>& officeInvitationTable() {
  static const TableDef<OfficeInvitation> t(
      QStringLiteral("office_invitation"),
      {
      idColumn(&OfficeInvitation::id),
      column("office_id", SqlType::Integer, NotNull, &OfficeInvitation::officeId),
      column("email", SqlType::Text, NotNull, &OfficeInvitation::email),
      column("created_at", SqlType::Integer, NotNull, &OfficeInvitation::createdAt),
      column("accepted_at", SqlType::Integer, Nullable, &OfficeInvitation::acceptedAt),
      },
      false, SoftDelete::None);
  return t;
}

// file_url and content may both be NULL, so the table itself allows a document with either, both
// or neither, and a reader has to decide which one to prefer. content_changed_at is separate from
// updated_at, so an edit of the title can leave it alone. version is a text, like document_version
// in patient_signature: good for equality, but '10' sorts before '9'.
const TableDef<OfficeDocument>& officeDocumentTable() {
  static const TableDef<OfficeDocument> t(
      QStringLiteral("office_document"),
      {
      idColumn(&OfficeDocument::id),
      column("office_id", SqlType::Integer, NotNull, &OfficeDocument::officeId),
      column("type", SqlType::Text, NotNull, &OfficeDocument::type),
      column("title", SqlType::Text, NotNull, &OfficeDocument::title),
      column("file_url", SqlType::Text, Nullable, &OfficeDocument::fileUrl),
      column("content", SqlType::Text, Nullable, &OfficeDocument::content),
      column("version", SqlType::Text, NotNull, &OfficeDocument::version),
      column("content_changed_at", SqlType::Integer, Nullable, &OfficeDocument::contentChangedAt),
      column("consent_blocks", SqlType::Text, Nullable, &OfficeDocument::consentBlocks),
      column("created_at", SqlType::Integer, NotNull, &OfficeDocument::createdAt),
      column("updated_at", SqlType::Integer, NotNull, &OfficeDocument::updatedAt),
      column("deleted", SqlType::Integer, NotNull, &OfficeDocument::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// Rows of different kinds share this table and are told apart by document_type. The queries in
// RecordDaos.cpp pick out 'datenschutz', 'einwilligung', 'complaint_proposal' and 'questionnaire',
// so a new kind shows up in PatientSignatureDao::watchByPatientId at once but in none of the
// narrower lists. storage_path is NOT NULL, while document_pdf_path and proposed_data may be
// missing.
const TableDef<PatientSignature>& patientSignatureTable() {
  static const TableDef<PatientSignature> t(
      QStringLiteral("patient_signature"),
      {
      idColumn(&PatientSignature::id),
      column("office_id", SqlType::Integer, NotNull, &PatientSignature::officeId),
      column("patient_id", SqlType::Integer, NotNull, &PatientSignature::patientId),
      column("document_type", SqlType::Text, NotNull, &PatientSignature::documentType),
      column("document_version", SqlType::Text, NotNull, &PatientSignature::documentVersion),
      column("storage_path", SqlType::Text, NotNull, &PatientSignature::storagePath),
      column("document_pdf_path", SqlType::Text, Nullable, &PatientSignature::documentPdfPath),
      column("proposed_data", SqlType::Text, Nullable, &PatientSignature::proposedData),
      column("review_status", SqlType::Text, Nullable, &PatientSignature::reviewStatus),
      column("signed_at", SqlType::Integer, NotNull, &PatientSignature::signedAt),
      column("created_at", SqlType::Integer, NotNull, &PatientSignature::createdAt),
      column("deleted", SqlType::Integer, NotNull, &PatientSignature::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// An appointment can go on pointing at a room that has since been deleted. A list of rooms to
// choose from should leave such a room out, but a look-up of the name for an existing appointment
// loses it when it filters on the flag. In SQL the office column is officeId here, not office_id.
const TableDef<Room>& roomTable() {
  static const TableDef<Room> t(
      QStringLiteral("room"),
      {
      idColumn(&Room::id),
      column("name", SqlType::Text, NotNull, &Room::name),
      column("officeId", SqlType::Integer, NotNull, &Room::officeId, "office_id"),
      column("deleted", SqlType::Integer, NotNull, &Room::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// ik may be NULL here, unlike in health_insurer, so an insurer can be stored by name alone and a
// look-up by ik does not find it. The house number column is house_number, whereas patient and
// office call theirs houseNumber; address statements cannot be copied between these tables
// unchanged.
const TableDef<AccidentInsurer>& accidentInsurerTable() {
  static const TableDef<AccidentInsurer> t(
      QStringLiteral("accident_insurer"),
      {
      idColumn(&AccidentInsurer::id),
      column("office_id", SqlType::Integer, NotNull, &AccidentInsurer::officeId),
      column("name", SqlType::Text, NotNull, &AccidentInsurer::name),
      column("ik", SqlType::Text, Nullable, &AccidentInsurer::ik),
      column("street", SqlType::Text, Nullable, &AccidentInsurer::street),
      column("house_number", SqlType::Text, Nullable, &AccidentInsurer::houseNumber),
      column("zip", SqlType::Text, Nullable, &AccidentInsurer::zip),
      column("city", SqlType::Text, Nullable, &AccidentInsurer::city),
      column("email", SqlType::Text, Nullable, &AccidentInsurer::email),
      column("deleted", SqlType::Integer, NotNull, &AccidentInsurer::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// form_kind and patient_gender are normalised when a row is read, while writing stores the field
// as it stands. A row with an untrimmed or unknown text therefore looks normal in memory but keeps
// the old text in the file until it is saved again. SQL that filters on either column sees the
// stored text, not the normalised one.
const TableDef<AnamnesisForm>& anamnesisFormTable() {
  // patient_gender has to spell out its empty case when writing: no value becomes an empty
  // SqlValue, which the Nullable column can take. form_kind needs no such branch, since its column
  // is NOT NULL and its field holds a text in any case.
  static const TableDef<AnamnesisForm> t(
      QStringLiteral("anamnesis_form"),
      {
      idColumn(&AnamnesisForm::id),
      column("office_id", SqlType::Integer, NotNull, &AnamnesisForm::officeId),
      column("name", SqlType::Text, NotNull, &AnamnesisForm::name),
      column("fields", SqlType::Text, NotNull, &AnamnesisForm::fields),
      column("show_complaints", SqlType::Integer, NotNull, &AnamnesisForm::showComplaints),
      column("default_for_type", SqlType::Text, Nullable, &AnamnesisForm::defaultForType),
      // Both texts are held as the key they match after trimming; an
      // unknown kind is an anamnesis form, an unknown gender applies to all.
      customColumn<AnamnesisForm>(
          "form_kind", SqlType::Text, NotNull, Mark::Text, [](const AnamnesisForm& f) { return SqlValue{f.formKind}; },
          [](AnamnesisForm& f, const SqlValue& v) { f.formKind = AnamnesisForm::normalizeFormKind(cast::text(v)); }),
      customColumn<AnamnesisForm>(
          "patient_gender", SqlType::Text, Nullable, Mark::TextOpt,
          [](const AnamnesisForm& f) { return f.patientGender ? SqlValue{*f.patientGender} : SqlValue{}; },
          [](AnamnesisForm& f, const SqlValue& v) {
            // optText and not text, so that a missing value reaches the normalisation as missing
            // and not as a text.
            f.patientGender = AnamnesisForm::normalizePatientGender(cast::optText(v));
          }),
      column("created_at", SqlType::Integer, NotNull, &AnamnesisForm::createdAt),
      column("updated_at", SqlType::Integer, NotNull, &AnamnesisForm::updatedAt),
      column("deleted", SqlType::Integer, NotNull, &AnamnesisForm::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// valid_from and valid_to may each be NULL, and such a row has to be let in on purpose: valid_to
// >= ?1 gives NULL for a missing end and drops the insurer. The condition needs valid_to IS NULL
// OR valid_to >= ?1, and the same goes for the start. ik is a text, so a leading zero is kept,
// which an integer column would lose.
const TableDef<HealthInsurer>& healthInsurerTable() {
  static const TableDef<HealthInsurer> t(
      QStringLiteral("health_insurer"),
      {
      idColumn(&HealthInsurer::id),
      column("office_id", SqlType::Integer, NotNull, &HealthInsurer::officeId),
      column("name", SqlType::Text, NotNull, &HealthInsurer::name),
      column("ik", SqlType::Text, NotNull, &HealthInsurer::ik),
      column("data_acceptance_point_ik", SqlType::Text, Nullable, &HealthInsurer::dataAcceptancePointIk),
      column("vknr", SqlType::Text, Nullable, &HealthInsurer::vknr),
      column("payer_group", SqlType::Text, Nullable, &HealthInsurer::payerGroup),
      column("valid_from", SqlType::Integer, Nullable, &HealthInsurer::validFrom),
      column("valid_to", SqlType::Integer, Nullable, &HealthInsurer::validTo),
      column("deleted", SqlType::Integer, NotNull, &HealthInsurer::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// insurer_ik, region and valid_from may be NULL, so several rows can fit one position_number, and
// a reader needs a rule for which goes first. There is a start but no end of validity: a later row
// has to take over from an earlier one. With 2000 cents from day 100 and 2100 from day 200, the
// latest start not after day 150 picks 2000.
const TableDef<GkvTariff>& gkvTariffTable() {
  static const TableDef<GkvTariff> t(
      QStringLiteral("gkv_tariff"),
      {
      idColumn(&GkvTariff::id),
      column("office_id", SqlType::Integer, NotNull, &GkvTariff::officeId),
      column("position_number", SqlType::Text, NotNull, &GkvTariff::positionNumber),
      column("insurer_ik", SqlType::Text, Nullable, &GkvTariff::insurerIk),
      column("region", SqlType::Text, Nullable, &GkvTariff::region),
      column("description", SqlType::Text, Nullable, &GkvTariff::description),
      column("price_cents", SqlType::Integer, NotNull, &GkvTariff::priceCents),
      column("co_payment_applicable", SqlType::Integer, NotNull, &GkvTariff::coPaymentApplicable),
      column("valid_from", SqlType::Integer, Nullable, &GkvTariff::validFrom),
      column("deleted", SqlType::Integer, NotNull, &GkvTariff::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// prescription_ids and invoice_numbers keep several values in one text, so SQL cannot join on
// them, and a LIKE for 12 would also hit 112 and 120; the text has to be taken apart first. The
// run stores its own co_payment_percent and prescription_fee_cents. The office has such settings
// too, and changing them there leaves the values of existing runs as they were.
const TableDef<GkvBillingRun>& gkvBillingRunTable() {
  // original_run_id points to another row of this same table and is NULL where there is none. The
  // file names, edifact_text and transfer_number are Nullable as well, so a run can be stored
  // before it has any of them.
  static const TableDef<GkvBillingRun> t(
      QStringLiteral("gkv_billing_run"),
      {
      idColumn(&GkvBillingRun::id),
      column("office_id", SqlType::Integer, NotNull, &GkvBillingRun::officeId),
      column("created_at", SqlType::Integer, NotNull, &GkvBillingRun::createdAt),
      column("insurer_name", SqlType::Text, NotNull, &GkvBillingRun::insurerName),
      column("insurer_ik", SqlType::Text, Nullable, &GkvBillingRun::insurerIk),
      column("prescription_ids", SqlType::Text, NotNull, &GkvBillingRun::prescriptionIds),
      column("total_cents", SqlType::Integer, NotNull, &GkvBillingRun::totalCents),
      column("co_payment_cents", SqlType::Integer, NotNull, &GkvBillingRun::coPaymentCents),
      column("status", SqlType::Text, NotNull, &GkvBillingRun::status),
      column("deleted", SqlType::Integer, NotNull, &GkvBillingRun::deleted),
      column("co_payment_percent", SqlType::Integer, Nullable, &GkvBillingRun::coPaymentPercent),
      column("prescription_fee_cents", SqlType::Integer, Nullable, &GkvBillingRun::prescriptionFeeCents),
      column("invoice_numbers", SqlType::Text, NotNull, &GkvBillingRun::invoiceNumbers),
      column("transfer_number", SqlType::Integer, Nullable, &GkvBillingRun::transferNumber),
      column("recipient_ik", SqlType::Text, Nullable, &GkvBillingRun::recipientIk),
      column("test_indicator", SqlType::Text, Nullable, &GkvBillingRun::testIndicator),
      column("payer_type", SqlType::Text, Nullable, &GkvBillingRun::payerType),
      column("logical_file_name", SqlType::Text, Nullable, &GkvBillingRun::logicalFileName),
      column("physical_file_name", SqlType::Text, Nullable, &GkvBillingRun::physicalFileName),
      column("edifact_text", SqlType::Text, Nullable, &GkvBillingRun::edifactText),
      column("processing_code", SqlType::Text, Nullable, &GkvBillingRun::processingCode),
      column("original_run_id", SqlType::Integer, Nullable, &GkvBillingRun::originalRunId),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// cost_cents and price_cents are two different amounts of the same type, so swapping them compiles
// and stores without complaint. registered is a text and not a flag: used as a condition, SQLite
// turns it into a number, and a word that does not start with a digit counts as 0 and so as false.
// It has to be compared with a text.
const TableDef<LetterDispatch>& letterDispatchTable() {
  // Patient, mail and invoice are optional links, so a letter can stand without any of the three.
  // Letters without a billed_period are found with IS NULL; comparing with an empty text misses
  // them.
  static const TableDef<LetterDispatch> t(
      QStringLiteral("letter_dispatch"),
      {
      idColumn(&LetterDispatch::id),
      column("created_at", SqlType::Integer, NotNull, &LetterDispatch::createdAt),
      column("office_id", SqlType::Integer, NotNull, &LetterDispatch::officeId),
      column("patient_id", SqlType::Integer, Nullable, &LetterDispatch::patientId),
      column("sent_email_id", SqlType::Integer, Nullable, &LetterDispatch::sentEmailId),
      column("invoice_id", SqlType::Integer, Nullable, &LetterDispatch::invoiceId),
      column("letter_type", SqlType::Text, NotNull, &LetterDispatch::letterType),
      column("subject", SqlType::Text, NotNull, &LetterDispatch::subject),
      column("recipient_name", SqlType::Text, NotNull, &LetterDispatch::recipientName),
      column("pages", SqlType::Integer, NotNull, &LetterDispatch::pages),
      column("registered", SqlType::Text, NotNull, &LetterDispatch::registered),
      column("cost_cents", SqlType::Integer, NotNull, &LetterDispatch::costCents),
      column("price_cents", SqlType::Integer, NotNull, &LetterDispatch::priceCents),
      column("status", SqlType::Text, NotNull, &LetterDispatch::status),
      column("provider_job_id", SqlType::Text, Nullable, &LetterDispatch::providerJobId),
      column("provider_mode", SqlType::Text, NotNull, &LetterDispatch::providerMode),
      column("error_message", SqlType::Text, Nullable, &LetterDispatch::errorMessage),
      column("billed_period", SqlType::Text, Nullable, &LetterDispatch::billedPeriod),
      column("deleted", SqlType::Integer, NotNull, &LetterDispatch::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// created_at may be NULL, as in patient and therapist. SQLite treats NULL as smaller than any
// value, so such rows come last when sorted newest first and first when sorted oldest first. phone
// and email may both be missing, so a row can hold a name and no way to reach the person.
// contacted says whether, not when: there is no time beside it.
const TableDef<PatientReferral>& patientReferralTable() {
  static const TableDef<PatientReferral> t(
      QStringLiteral("patient_referral"),
      {
      idColumn(&PatientReferral::id),
      column("created_at", SqlType::Integer, Nullable, &PatientReferral::createdAt),
      column("office_id", SqlType::Integer, NotNull, &PatientReferral::officeId),
      column("patient_id", SqlType::Integer, NotNull, &PatientReferral::patientId),
      column("name", SqlType::Text, NotNull, &PatientReferral::name),
      column("phone", SqlType::Text, Nullable, &PatientReferral::phone),
      column("email", SqlType::Text, Nullable, &PatientReferral::email),
      column("contacted", SqlType::Integer, NotNull, &PatientReferral::contacted),
      column("deleted", SqlType::Integer, NotNull, &PatientReferral::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// form_name is stored beside form_id, and form_id may be NULL, so an examination can be shown
// under its form's name without the form row; renaming the form does not rename it here. Beside
// the office, the patient is the only link that has to be present. Appointment, prescription and
// therapist may each be missing.
const TableDef<Examination>& examinationTable() {
  static const TableDef<Examination> t(
      QStringLiteral("examination"),
      {
      idColumn(&Examination::id),
      column("office_id", SqlType::Integer, NotNull, &Examination::officeId),
      column("patient_id", SqlType::Integer, NotNull, &Examination::patientId),
      column("appointment_id", SqlType::Integer, Nullable, &Examination::appointmentId),
      column("prescription_id", SqlType::Integer, Nullable, &Examination::prescriptionId),
      column("therapist_id", SqlType::Integer, Nullable, &Examination::therapistId),
      column("form_id", SqlType::Integer, Nullable, &Examination::formId),
      column("form_name", SqlType::Text, NotNull, &Examination::formName),
      column("answers", SqlType::Text, NotNull, &Examination::answers),
      column("deleted", SqlType::Integer, NotNull, &Examination::deleted),
      column("created_at", SqlType::Integer, NotNull, &Examination::createdAt),
      column("updated_at", SqlType::Integer, NotNull, &Examination::updatedAt),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// therapist_id and user_profile_id are both Nullable. As far as the table goes, an entry can name
// either, both or neither, so grouping by person has to look at the two columns together.
// start_time and end_time may be NULL too, while kind may not: a sum of hours has to skip or treat
// separately the rows that have no span.
const TableDef<WorkingTimeEntry>& workingTimeEntryTable() {
  // The original_ columns stand beside the current values and do not replace them. break_minutes
  // 45 with original_break_minutes 30 shows both numbers; NULL in the second means that none is
  // recorded, which is not the same as an original break of 0.
  static const TableDef<WorkingTimeEntry> t(
      QStringLiteral("working_time_entry"),
      {
      idColumn(&WorkingTimeEntry::id),
      column("office_id", SqlType::Integer, NotNull, &WorkingTimeEntry::officeId),
      column("created_at", SqlType::Integer, NotNull, &WorkingTimeEntry::createdAt),
      column("updated_at", SqlType::Integer, NotNull, &WorkingTimeEntry::updatedAt),
      column("deleted", SqlType::Integer, NotNull, &WorkingTimeEntry::deleted),
      column("therapist_id", SqlType::Integer, Nullable, &WorkingTimeEntry::therapistId),
      column("user_profile_id", SqlType::Integer, Nullable, &WorkingTimeEntry::userProfileId),
      column("work_date", SqlType::Integer, NotNull, &WorkingTimeEntry::workDate),
      column("kind", SqlType::Text, NotNull, &WorkingTimeEntry::kind),
      column("start_time", SqlType::Text, Nullable, &WorkingTimeEntry::startTime),
      column("end_time", SqlType::Text, Nullable, &WorkingTimeEntry::endTime),
      column("break_minutes", SqlType::Integer, NotNull, &WorkingTimeEntry::breakMinutes),
      column("note", SqlType::Text, Nullable, &WorkingTimeEntry::note),
      column("original_start_time", SqlType::Text, Nullable, &WorkingTimeEntry::originalStartTime),
      column("original_end_time", SqlType::Text, Nullable, &WorkingTimeEntry::originalEndTime),
      column("original_break_minutes", SqlType::Integer, Nullable, &WorkingTimeEntry::originalBreakMinutes),
      column("edited_by_name", SqlType::Text, Nullable, &WorkingTimeEntry::editedByName),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// month is a single integer and there is no year column, so the value itself has to tell the year
// as well. The person is given by the same two Nullable columns as in working_time_entry. Matching
// the tables with = fails wherever a column is NULL on both sides, since NULL = NULL is not true;
// SQLite's IS compares such pairs as equal.
const TableDef<WorkingTimeMonthClose>& workingTimeMonthCloseTable() {
  // closed_by_name and submitted_by_name hold names and not ids, so they stay as written when the
  // person is renamed, and they do not lead back to a profile.
  static const TableDef<WorkingTimeMonthClose> t(
      QStringLiteral("working_time_month_close"),
      {
      idColumn(&WorkingTimeMonthClose::id),
      column("office_id", SqlType::Integer, NotNull, &WorkingTimeMonthClose::officeId),
      column("created_at", SqlType::Integer, NotNull, &WorkingTimeMonthClose::createdAt),
      column("updated_at", SqlType::Integer, NotNull, &WorkingTimeMonthClose::updatedAt),
      column("deleted", SqlType::Integer, NotNull, &WorkingTimeMonthClose::deleted),
      column("month", SqlType::Integer, NotNull, &WorkingTimeMonthClose::month),
      column("closed_by_name", SqlType::Text, Nullable, &WorkingTimeMonthClose::closedByName),
      column("therapist_id", SqlType::Integer, Nullable, &WorkingTimeMonthClose::therapistId),
      column("user_profile_id", SqlType::Integer, Nullable, &WorkingTimeMonthClose::userProfileId),
      column("status", SqlType::Text, Nullable, &WorkingTimeMonthClose::status),
      column("submitted_by_name", SqlType::Text, Nullable, &WorkingTimeMonthClose::submittedByName),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// All columns after the id are NOT NULL, so a day without an unlock is a missing row and not a row
// with an empty time. A list over all days needs a left join, or those days vanish from it.
// therapist_id is required here but optional in working_time_entry, so an entry that names only a
// user profile has nothing to match in this table.
const TableDef<TherapistFirstUnlock>& therapistFirstUnlockTable() {
  static const TableDef<TherapistFirstUnlock> t(
      QStringLiteral("therapist_first_unlock"),
      {
      idColumn(&TherapistFirstUnlock::id),
      column("office_id", SqlType::Integer, NotNull, &TherapistFirstUnlock::officeId),
      column("created_at", SqlType::Integer, NotNull, &TherapistFirstUnlock::createdAt),
      column("updated_at", SqlType::Integer, NotNull, &TherapistFirstUnlock::updatedAt),
      column("deleted", SqlType::Integer, NotNull, &TherapistFirstUnlock::deleted),
      column("therapist_id", SqlType::Integer, NotNull, &TherapistFirstUnlock::therapistId),
      column("work_date", SqlType::Integer, NotNull, &TherapistFirstUnlock::workDate),
      column("first_unlock_at", SqlType::Integer, NotNull, &TherapistFirstUnlock::firstUnlockAt),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// fee_cents belongs to the single step. Steps with fees of 0, 500 and 500 add up to 1000, and a
// later change of dunningFeeCents in the office leaves them alone. invoice has a dunning_level of
// its own, which this table does not keep in step: whoever adds or deletes a step has to see to
// it. sent_email_id may be NULL, so a step can exist without a mail.
const TableDef<InvoiceDunningStep>& invoiceDunningStepTable() {
  static const TableDef<InvoiceDunningStep> t(
      QStringLiteral("invoice_dunning_step"),
      {
      idColumn(&InvoiceDunningStep::id),
      column("office_id", SqlType::Integer, NotNull, &InvoiceDunningStep::officeId),
      column("invoice_id", SqlType::Integer, NotNull, &InvoiceDunningStep::invoiceId),
      column("level", SqlType::Integer, NotNull, &InvoiceDunningStep::level),
      column("fee_cents", SqlType::Integer, NotNull, &InvoiceDunningStep::feeCents),
      column("sent_email_id", SqlType::Integer, Nullable, &InvoiceDunningStep::sentEmailId),
      column("created_at", SqlType::Integer, NotNull, &InvoiceDunningStep::createdAt),
      column("deleted", SqlType::Integer, NotNull, &InvoiceDunningStep::deleted),
      },
      false, SoftDelete::IsNotTrue);
  return t;
}

// The one place where the 43 definitions come together. createStatements and tableInfo both walk
// this list, so a table function that is not entered here has no create statement and is unknown
// by name, even though its own definition works. The first call builds all definitions that have
// not been used yet.
const QList<const TableInfo*>& allTables() {
  // Each entry points into a definition that lives in its own function's static, so the pointers
  // stay valid and the list owns nothing.
  static const QList<const TableInfo*> tables = {
      &painAreasTable().info(),
      &heilpraktikerServiceBlockTable().info(),
      &heilpraktikerServiceBlockItemTable().info(),
      &appointmentHeilpraktikerItemTable().info(),
      &patientImagesTable().info(),
      &sentEmailTable().info(),
      &syncStateTable().info(),
      &emailTemplatesTable().info(),
      &bankTransactionTable().info(),
      &calendarDayNoteTable().info(),
      &patientTable().info(),
      &therapistTable().info(),
      &appointmentTable().info(),
      &appointmentTreatmentTable().info(),
      &invoiceTable().info(),
      &invoiceItemTable().info(),
      &officeTable().info(),
      &treatmentTable().info(),
      &therapistTreatmentTable().info(),
      &therapistAbsenceTable().info(),
      &therapistWorkingHoursTable().info(),
      &therapistMeetingsTable().info(),
      &waitlistEntriesTable().info(),
      &therapistShiftsTable().info(),
      &prescriptionTable().info(),
      &prescriptionTreatmentTable().info(),
      &userProfileTable().info(),
      &officeInvitationTable().info(),
      &officeDocumentTable().info(),
      &patientSignatureTable().info(),
      &roomTable().info(),
      &accidentInsurerTable().info(),
      &anamnesisFormTable().info(),
      &healthInsurerTable().info(),
      &gkvTariffTable().info(),
      &gkvBillingRunTable().info(),
      &letterDispatchTable().info(),
      &patientReferralTable().info(),
      &examinationTable().info(),
      &workingTimeEntryTable().info(),
      &workingTimeMonthCloseTable().info(),
      &therapistFirstUnlockTable().info(),
      &invoiceDunningStepTable().info()
  };
  return tables;
}

// Names match exactly, upper and lower case included: patient_images is found, patientImages and
// Patient_Images are not. The answer for any other name is nullptr, so a caller whose name comes
// from outside this list has to test for it.
const TableInfo* tableInfo(const QString& name) {
  for (const auto* t : allTables()) {
    if (t->name == name) return t;
  }
  return nullptr;
}

// Follows the order of allTables, so the position of an entry there is also the position of its
// create statement.
QStringList createStatements() {
  QStringList out;
  for (const auto* t : allTables()) out << t->createStatement();
  return out;
}

// The order is given by name and not taken from allTables, so a new table has to be entered in
// both lists. One that is entered only there gets its create statement but is left out of the
// repair.
QStringList repairStatements() {
  // The repair walks the tables in creation order, except that it takes
  // `anamnesis_form` before `accident_insurer`; the result is the same.
  static const QStringList order = {
      QStringLiteral("pain_areas"),
      QStringLiteral("heilpraktiker_service_block"),
      QStringLiteral("heilpraktiker_service_block_item"),
      QStringLiteral("appointment_heilpraktiker_item"),
      QStringLiteral("patient_images"),
      QStringLiteral("sent_email"),
      QStringLiteral("sync_state"),
      QStringLiteral("email_templates"),
      QStringLiteral("bank_transaction"),
      QStringLiteral("calendar_day_note"),
      QStringLiteral("patient"),
      QStringLiteral("therapist"),
      QStringLiteral("appointment"),
      QStringLiteral("appointment_treatment"),
      QStringLiteral("invoice"),
      QStringLiteral("invoice_item"),
      QStringLiteral("office"),
      QStringLiteral("treatment"),
      QStringLiteral("therapist_treatment"),
      QStringLiteral("therapist_absence"),
      QStringLiteral("therapist_working_hours"),
      QStringLiteral("therapist_meetings"),
      QStringLiteral("waitlist_entries"),
      QStringLiteral("therapist_shifts"),
      QStringLiteral("prescription"),
      QStringLiteral("prescription_treatment"),
      QStringLiteral("user_profile"),
      QStringLiteral("office_invitation"),
      QStringLiteral("office_document"),
      QStringLiteral("patient_signature"),
      QStringLiteral("room"),
      QStringLiteral("anamnesis_form"),
      QStringLiteral("accident_insurer"),
      QStringLiteral("health_insurer"),
      QStringLiteral("gkv_tariff"),
      QStringLiteral("gkv_billing_run"),
      QStringLiteral("letter_dispatch"),
      QStringLiteral("patient_referral"),
      QStringLiteral("examination"),
      QStringLiteral("working_time_entry"),
      QStringLiteral("working_time_month_close"),
      QStringLiteral("therapist_first_unlock"),
      QStringLiteral("invoice_dunning_step")
  };
  QStringList out;
  // The result of tableInfo is used without a test, so each name above has to be spelled exactly
  // as a table in allTables; a name without a match would give nullptr here.
  for (const auto& name : order) out << tableInfo(name)->createStatement();
  return out;
}

}  // namespace tolvane::db
