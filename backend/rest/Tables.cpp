#include "rest/Tables.h"

#include "rest/GkvBillingTables.h"

#include <QRegularExpression>

namespace tolvane::backend {

namespace {

TableDesc practice(const QString& name, QList<ForeignKey> fks = {}, QList<QStringList> uniques = {}) {
  TableDesc t;
  t.name = name;
  t.ownership = Ownership::Practice;
  t.foreignKeys = std::move(fks);
  t.uniqueKeys = std::move(uniques);
  return t;
}

TableDesc child(const QString& name, const QString& parentColumn, const QString& parentTable,
                QList<ForeignKey> more = {}) {
  TableDesc t;
  t.name = name;
  t.ownership = Ownership::Child;
  t.parentColumn = parentColumn;
  t.parentTable = parentTable;
  t.foreignKeys = {{parentColumn, parentTable}};
  t.foreignKeys += more;
  return t;
}

TableDesc shared(const QString& name, Ownership o = Ownership::Shared, QList<QStringList> uniques = {}) {
  TableDesc t;
  t.name = name;
  t.ownership = o;
  t.uniqueKeys = std::move(uniques);
  t.userInsert = false;
  t.userDelete = false;
  return t;
}

QList<TableDesc> buildTables() {
  const ForeignKey patient{QStringLiteral("patient_id"), QStringLiteral("patient")};
  const ForeignKey therapist{QStringLiteral("therapist_id"), QStringLiteral("therapist")};
  const ForeignKey treatment{QStringLiteral("treatment_id"), QStringLiteral("treatment")};
  QList<TableDesc> t;

  TableDesc office;
  office.name = QStringLiteral("office");
  office.ownership = Ownership::Office;
  office.userInsert = false;
  office.userDelete = false;
  t << office;

  t << practice(QStringLiteral("user_profile"), {}, {{QStringLiteral("uuid")}});
  TableDesc invitation = practice(QStringLiteral("office_invitation"));
  invitation.userInsert = false;  // invite_user_to_office writes them
  t << invitation;
  t << practice(QStringLiteral("therapist"));
  t << practice(QStringLiteral("treatment"));
  t << practice(QStringLiteral("heilpraktiker_service_block"));
  t << practice(QStringLiteral("patient"));
  t << practice(QStringLiteral("patient_images"), {patient});
  t << practice(QStringLiteral("prescription"), {patient});
  t << practice(QStringLiteral("appointment"),
                {patient, therapist, {QStringLiteral("room_id"), QStringLiteral("room")},
                 {QStringLiteral("prescription_id"), QStringLiteral("prescription")}});
  t << practice(QStringLiteral("invoice"), {patient});
  t << practice(QStringLiteral("bank_transaction"));
  t << practice(QStringLiteral("calendar_day_note"));
  t << practice(QStringLiteral("email_templates"), {}, {{QStringLiteral("office_id"), QStringLiteral("identifier")}});
  t << practice(QStringLiteral("office_document"));
  t << practice(QStringLiteral("patient_signature"), {patient});
  t << practice(QStringLiteral("sent_email"));
  t << practice(QStringLiteral("pain_areas"), {patient});
  t << practice(QStringLiteral("room"));
  t << practice(QStringLiteral("accident_insurer"));
  t << practice(QStringLiteral("anamnesis_form"));
  t << practice(QStringLiteral("examination"));
  t << practice(QStringLiteral("working_time_entry"));
  t << practice(QStringLiteral("working_time_month_close"));
  t << practice(QStringLiteral("therapist_first_unlock"));
  // One row per installation and practice; the device's heartbeat upserts on the pair.
  TableDesc device = practice(QStringLiteral("office_device"), {},
                              {{QStringLiteral("device_key"), QStringLiteral("office_id")}});
  device.serverCreatedAt = true;
  t << device;
  t << practice(QStringLiteral("waitlist_entries"), {patient});
  t << practice(QStringLiteral("letter_dispatch"));
  t << practice(QStringLiteral("patient_referral"), {patient});
  // One link per therapist and treatment: a second one answers 23505.
  TableDesc therapistTreatment =
      child(QStringLiteral("therapist_treatment"), QStringLiteral("therapist_id"), QStringLiteral("therapist"), {treatment});
  therapistTreatment.uniqueKeys = {{QStringLiteral("therapist_id"), QStringLiteral("treatment_id")}};
  t << therapistTreatment;
  t << child(QStringLiteral("prescription_treatment"), QStringLiteral("prescription_id"), QStringLiteral("prescription"), {treatment});
  t << child(QStringLiteral("appointment_treatment"), QStringLiteral("appointment_id"), QStringLiteral("appointment"), {treatment});
  t << child(QStringLiteral("therapist_absence"), QStringLiteral("therapist_id"), QStringLiteral("therapist"));
  // A practice's weekly meetings: no therapist is named (one may be, by another client).
  t << practice(QStringLiteral("therapist_meetings"), {{QStringLiteral("therapist_id"), QStringLiteral("therapist")}});
  t << child(QStringLiteral("therapist_working_hours"), QStringLiteral("therapist_id"), QStringLiteral("therapist"));
  t << child(QStringLiteral("therapist_shifts"), QStringLiteral("therapist_id"), QStringLiteral("therapist"));
  t << child(QStringLiteral("invoice_item"), QStringLiteral("invoice_id"), QStringLiteral("invoice"));
  t << child(QStringLiteral("heilpraktiker_service_block_item"), QStringLiteral("block_id"), QStringLiteral("heilpraktiker_service_block"));
  t << child(QStringLiteral("appointment_heilpraktiker_item"), QStringLiteral("appointment_id"), QStringLiteral("appointment"));
  // Patients' review texts, stored by submit_patient_review_feedback.
  TableDesc reviewFeedback = practice(QStringLiteral("patient_review_feedback"));
  reviewFeedback.userInsert = false;
  reviewFeedback.userDelete = false;
  t << reviewFeedback;
  t << practice(QStringLiteral("health_insurer"));
  t << practice(QStringLiteral("gkv_tariff"));
  // A transfer number names one file to its data acceptance office: a second
  // device's run with a number already taken answers 23505 and takes the next.
  t << practice(QStringLiteral("gkv_billing_run"), {},
                {{QStringLiteral("office_id"), QStringLiteral("recipient_ik"), QStringLiteral("transfer_number")}});
  t << gkvBillingTables();
  // The bank link's tables (BankFunctions.h): the fetch state of a practice
  // and the call log, both the server's; the stored test answers of the
  // bank, written by administrators.
  TableDesc bankSyncState = practice(QStringLiteral("bank_sync_state"), {}, {{QStringLiteral("office_id")}});
  bankSyncState.userInsert = false;
  bankSyncState.userDelete = false;
  t << bankSyncState;
  TableDesc bankApiLog = practice(QStringLiteral("bank_api_log"));
  bankApiLog.userInsert = false;
  bankApiLog.userDelete = false;
  bankApiLog.serverCreatedAt = true;
  t << bankApiLog;
  TableDesc bankTestResponse = practice(QStringLiteral("bank_api_dummy_response"));
  bankTestResponse.userDelete = false;
  bankTestResponse.serverCreatedAt = true;
  t << bankTestResponse;
  // The reminder and dunning stages an invoice went through, one row per
  // stage, each with its fee; written by the dunning run only (Dunning.h).
  TableDesc dunningStep = practice(QStringLiteral("invoice_dunning_step"),
                                   {{QStringLiteral("invoice_id"), QStringLiteral("invoice")}},
                                   {{QStringLiteral("invoice_id"), QStringLiteral("level")}});
  dunningStep.userInsert = false;
  dunningStep.userDelete = false;
  dunningStep.serverCreatedAt = true;
  t << dunningStep;
  // The automatic patient mails' occasions, one row per practice and key
  // (PatientMails.h); written by the daily run only.
  TableDesc mailOccasion = practice(QStringLiteral("patient_mail_occasion"), {},
                                    {{QStringLiteral("office_id"), QStringLiteral("occasion_key")}});
  mailOccasion.userInsert = false;
  mailOccasion.userDelete = false;
  mailOccasion.serverCreatedAt = true;
  t << mailOccasion;

  // Backend-only tables.
  t << shared(QStringLiteral("gkv_payer"));
  t << shared(QStringLiteral("default_treatment"));
  // The practice's own rows of the Heilpraktiker fee catalogue, laid over the
  // built-in positions: each practice imports (and sees) only its own.
  t << practice(QStringLiteral("default_heilpraktiker_service"));
  t << shared(QStringLiteral("plz_geocache"), Ownership::Shared, {{QStringLiteral("zip")}});
  t << shared(QStringLiteral("app_version"), Ownership::Public, {{QStringLiteral("platform")}});
  t << practice(QStringLiteral("tracking_event"));
  t << practice(QStringLiteral("office_form_qr_session"), {}, {{QStringLiteral("office_id")}});
  // Questionnaire links for a patient's phone, kept as the hash of their
  // token (FormSessions.h).
  t << practice(QStringLiteral("patient_form_token"));
  // What receptionists typed into fields an AI reads (names, health hints).
  TableDesc aiInput = practice(QStringLiteral("ai_field_input"));
  aiInput.userDelete = false;
  aiInput.userInsertOnly = true;
  t << aiInput;
  TableDesc feedback;
  feedback.name = QStringLiteral("feedback");
  feedback.ownership = Ownership::Inbox;
  feedback.userDelete = false;
  feedback.serverCreatedAt = true;
  t << feedback;
  TableDesc audit;
  audit.name = QStringLiteral("audit_log");
  audit.ownership = Ownership::Audit;
  audit.userInsert = false;
  audit.userDelete = false;
  t << audit;
  return t;
}

}  // namespace

const QList<TableDesc>& tableDescriptions() {
  static const QList<TableDesc> tables = buildTables();
  return tables;
}

const TableDesc* findTable(const QString& name) {
  for (const auto& t : tableDescriptions())
    if (t.name == name) return &t;
  return nullptr;
}

const QList<ColumnRule>& columnRules() {
  // Columns the server or a server function keeps; a user's write naming
  // one is refused. Admin columns may be written by a practice's admin only.
  static const QList<ColumnRule> rules = {
      // A profile's identity: which account it is, in which practice. The
      // server and its functions set it; rights follow from it.
      {QStringLiteral("user_profile"), QStringLiteral("uuid"), ColumnWriter::Service},
      {QStringLiteral("user_profile"), QStringLiteral("office_id"), ColumnWriter::Service},
      {QStringLiteral("user_profile"), QStringLiteral("email"), ColumnWriter::Service},
      {QStringLiteral("user_profile"), QStringLiteral("role"), ColumnWriter::Admin},
      {QStringLiteral("user_profile"), QStringLiteral("image_url"), ColumnWriter::AdminOrRowOwner},
      // Unlock PINs: a person's own profile, or an admin; therapists' PINs
      // only an admin (the server knows the account, not who unlocked).
      {QStringLiteral("user_profile"), QStringLiteral("unlock_pin_hash"), ColumnWriter::AdminOrRowOwner},
      {QStringLiteral("user_profile"), QStringLiteral("unlock_pin_salt"), ColumnWriter::AdminOrRowOwner},
      {QStringLiteral("user_profile"), QStringLiteral("unlock_pin_updated_at"), ColumnWriter::AdminOrRowOwner},
      {QStringLiteral("therapist"), QStringLiteral("unlock_pin_hash"), ColumnWriter::Admin},
      {QStringLiteral("therapist"), QStringLiteral("unlock_pin_salt"), ColumnWriter::Admin},
      {QStringLiteral("therapist"), QStringLiteral("unlock_pin_updated_at"), ColumnWriter::Admin},
      // A remote sign-out is requested through the server's function only;
      // the device clears a fulfilled request.
      {QStringLiteral("office_device"), QStringLiteral("sign_out_requested_at"), ColumnWriter::ServiceOrClear},
      // The practice's deletion request after its last own login was deleted.
      {QStringLiteral("office"), QStringLiteral("deletion_requested_at"), ColumnWriter::Service},
      {QStringLiteral("office"), QStringLiteral("public_id"), ColumnWriter::Service},
      {QStringLiteral("office"), QStringLiteral("invoice_number_next"), ColumnWriter::Service},
      {QStringLiteral("office"), QStringLiteral("email_domain"), ColumnWriter::Service},
      {QStringLiteral("office"), QStringLiteral("email_domain_status"), ColumnWriter::Service},
      {QStringLiteral("office"), QStringLiteral("bank_connection_status"), ColumnWriter::Service},
      {QStringLiteral("office"), QStringLiteral("bank_connection_started_at"), ColumnWriter::Service},
      {QStringLiteral("invoice"), QStringLiteral("dunning_level"), ColumnWriter::Service},
      {QStringLiteral("invoice"), QStringLiteral("last_reminder_at"), ColumnWriter::Service},
      // What receptionists and therapists may do is the admins' to decide.
      {QStringLiteral("office"), QStringLiteral("role_permissions"), ColumnWriter::Admin},
      // The data processing agreement is confirmed for the practice by an admin.
      {QStringLiteral("office"), QStringLiteral("avv_accepted_version"), ColumnWriter::Admin},
      {QStringLiteral("office"), QStringLiteral("avv_accepted_at"), ColumnWriter::Admin},
      {QStringLiteral("office"), QStringLiteral("avv_accepted_by"), ColumnWriter::Admin},
      // The PIN that takes a device back from a patient's questionnaire run.
      {QStringLiteral("office"), QStringLiteral("questionnaire_pin_hash"), ColumnWriter::Admin},
      {QStringLiteral("office"), QStringLiteral("questionnaire_pin_salt"), ColumnWriter::Admin},
      // What an invitation grants is the inviting function's to fill: the
      // joining account's profile takes its role and names.
      {QStringLiteral("office_invitation"), QStringLiteral("role"), ColumnWriter::Service},
      {QStringLiteral("office_invitation"), QStringLiteral("first_name"), ColumnWriter::Service},
      {QStringLiteral("office_invitation"), QStringLiteral("last_name"), ColumnWriter::Service},
      {QStringLiteral("office_invitation"), QStringLiteral("accepted_at"), ColumnWriter::Service},
  };
  return rules;
}

const QList<TableRule>& tableRules() {
  // The right comes first: a role without it learns that, not whether the
  // time was free.
  static const QList<TableRule> rules = {
      {QStringLiteral("appointment"), TableRuleKind::AppointmentTimeRight},
      {QStringLiteral("appointment"), TableRuleKind::AppointmentAdministrator},
      {QStringLiteral("appointment"), TableRuleKind::AppointmentPrescriptionMove},
      {QStringLiteral("appointment"), TableRuleKind::AppointmentOverlap},
      {QStringLiteral("therapist_absence"), TableRuleKind::AbsenceRequestsOnly},
      {QStringLiteral("working_time_entry"), TableRuleKind::WorkingTimeEntryRules},
      {QStringLiteral("working_time_month_close"), TableRuleKind::WorkingTimeMonthCloseRules},
      {QStringLiteral("user_profile"), TableRuleKind::UserProfileRole},
      {QStringLiteral("user_profile"), TableRuleKind::LastAdministrator},
      {QStringLiteral("office"), TableRuleKind::RolePermissionsDocument},
      {QStringLiteral("office"), TableRuleKind::OfficeOnboardingColumns},
      {QStringLiteral("patient_review_feedback"), TableRuleKind::RowsByFunctionHideOnly},
      {QStringLiteral("office_device"), TableRuleKind::DeviceSessionNoted},
      {QStringLiteral("bank_sync_state"), TableRuleKind::RowsByFunction},
      {QStringLiteral("bank_api_log"), TableRuleKind::RowsByFunction},
      {QStringLiteral("invoice_dunning_step"), TableRuleKind::RowsByFunction},
      {QStringLiteral("patient_mail_occasion"), TableRuleKind::RowsByFunction},
      {QStringLiteral("office_form_qr_session"), TableRuleKind::RowsByFunction},
      {QStringLiteral("patient_form_token"), TableRuleKind::RowsByFunction},
      {QStringLiteral("bank_api_log"), TableRuleKind::AdministratorsOnly},
      {QStringLiteral("bank_api_dummy_response"), TableRuleKind::AdministratorsOnly},
      {QStringLiteral("gkv_certificate"), TableRuleKind::AdministratorsOnly},
      {QStringLiteral("bank_transaction"), TableRuleKind::BankTransactionMatching},
      {QStringLiteral("office_invitation"), TableRuleKind::InvitationByFunction},
      {QStringLiteral("invoice"), TableRuleKind::IssuedInvoiceFrozen},
      {QStringLiteral("patient_signature"), TableRuleKind::SignedFormFrozen},
      {QStringLiteral("invoice_item"), TableRuleKind::IssuedInvoiceFrozen},
      {QStringLiteral("invoice"), TableRuleKind::InvoiceNumberUnique},
      {QStringLiteral("office"), TableRuleKind::InstitutionCodeChecked},
      {QStringLiteral("accident_insurer"), TableRuleKind::InstitutionCodeChecked},
      {QStringLiteral("gkv_billing_run"), TableRuleKind::InstitutionCodeChecked},
      {QStringLiteral("anamnesis_form"), TableRuleKind::AnamnesisFormDefaultUnique},
  };
  return rules;
}

bool hasTableRule(const QString& table, TableRuleKind kind) {
  for (const TableRule& rule : tableRules())
    if (rule.kind == kind && rule.table == table) return true;
  return false;
}

const QList<RightRule>& rightRules() {
  using Op = RightOperation;
  static const QList<RightRule> rules = gkvBillingRightRules() + QList<RightRule>{
      // Deleting a patient or a prescription, also by setting `deleted`.
      {QStringLiteral("patient"), Op::Delete, QStringLiteral("delete_records")},
      {QStringLiteral("patient"), Op::Update, QStringLiteral("delete_records"), {QStringLiteral("deleted")}},
      {QStringLiteral("prescription"), Op::Delete, QStringLiteral("delete_prescriptions")},
      {QStringLiteral("prescription"), Op::Update, QStringLiteral("delete_prescriptions"), {QStringLiteral("deleted")}},
      // Merging a duplicate deletes it.
      {QStringLiteral("rpc/merge_patients"), Op::Call, QStringLiteral("delete_records")},
      // Reopening a closed prescription for billing; closing it is everyone's.
      {QStringLiteral("prescription"), Op::Update, QStringLiteral("delete_records"), {QStringLiteral("billing_closed_at")},
       true},
      // The practice's own settings (name, address, billing, templates of the row).
      {QStringLiteral("office"), Op::Update, QStringLiteral("office_settings")},
      // The change history.
      {QStringLiteral("audit_log"), Op::Read, QStringLiteral("view_history")},
      // Therapists: new ones, their data, and their picture.
      {QStringLiteral("therapist"), Op::Insert, QStringLiteral("create_therapists")},
      {QStringLiteral("therapist"), Op::Update, QStringLiteral("edit_therapist_image"), {QStringLiteral("image_url")}},
      {QStringLiteral("therapist"), Op::Update, QStringLiteral("manage_therapists")},
      {QStringLiteral("therapist"), Op::Delete, QStringLiteral("manage_therapists")},
      // A therapist's planned working time is part of the therapist's data.
      {QStringLiteral("therapist_working_hours"), Op::Insert, QStringLiteral("manage_therapists")},
      {QStringLiteral("therapist_working_hours"), Op::Update, QStringLiteral("manage_therapists")},
      {QStringLiteral("therapist_working_hours"), Op::Delete, QStringLiteral("manage_therapists")},
      {QStringLiteral("therapist_shifts"), Op::Insert, QStringLiteral("manage_therapists")},
      {QStringLiteral("therapist_shifts"), Op::Update, QStringLiteral("manage_therapists")},
      {QStringLiteral("therapist_shifts"), Op::Delete, QStringLiteral("manage_therapists")},
      // So are the treatments a therapist performs ("Behandlungen anderer
      // Therapeuten"): a therapist keeps their own (ownRowRights).
      {QStringLiteral("therapist_treatment"), Op::Insert, QStringLiteral("manage_therapists")},
      {QStringLiteral("therapist_treatment"), Op::Update, QStringLiteral("manage_therapists")},
      {QStringLiteral("therapist_treatment"), Op::Delete, QStringLiteral("manage_therapists")},
      // Whoever may book and move appointments may have the e-mails about
      // them prepared; releasing them is the messages area's.
      {QStringLiteral("functions/send_new_appointments_email"), Op::Call, QStringLiteral("change_appointment_times")},
      {QStringLiteral("functions/send_appointment_change_emails"), Op::Call, QStringLiteral("change_appointment_times")},
      {QStringLiteral("functions/prepare_booking_decision_email"), Op::Call, QStringLiteral("change_appointment_times")},
      // Releasing a held e-mail, or sending a failed one again, is the
      // messages area's.
      {QStringLiteral("functions/send_pending_email"), Op::Call, QStringLiteral("messages_tab")},
      {QStringLiteral("functions/retry_failed_email"), Op::Call, QStringLiteral("messages_tab")},
      // An e-mail to every patient of a statistics selection is the messages area's.
      {QStringLiteral("functions/send_selection_email"), Op::Call, QStringLiteral("messages_tab")},
      // So is asking patients by e-mail to sign their open documents.
      {QStringLiteral("functions/request_patient_consents"), Op::Call, QStringLiteral("messages_tab")},
      // send_prescription_scan_email needs no role right: every user of the
      // practice edits its prescriptions (PrescriptionScanMail.h); nor does
      // send_patient_media_email: every user of the practice keeps its
      // patients' files.
      // Replacing the practice's statutory master data (cost bearers, prices).
      {QStringLiteral("rpc/replace_practice_catalogue"), Op::Call, QStringLiteral("office_settings")},
      // Completing the practice's accident insurers from the catalogue.
      {QStringLiteral("rpc/seed_accident_insurers"), Op::Call, QStringLiteral("office_settings")},
      // Issuing invoices is the billing area's; the number series is a setting.
      {QStringLiteral("rpc/assign_public_invoice_number"), Op::Call, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("rpc/set_next_invoice_number"), Op::Call, QStringLiteral("office_settings")},
      // Sending an issued invoice is the billing area's too.
      {QStringLiteral("functions/send_invoice_email"), Op::Call, QStringLiteral("backoffice_tabs")},
      // Cancelling an issued invoice, recording a payment by hand and the
      // notice of a missing amount move money: the billing area's as well.
      {QStringLiteral("rpc/cancel_invoice"), Op::Call, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("functions/mark_invoices_paid"), Op::Call, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("functions/send_partial_payment_notice"), Op::Call, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("functions/send_payment_reminder"), Op::Call, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("functions/send_co_payment_request"), Op::Call, QStringLiteral("backoffice_tabs")},
      // change_appointment_times depends on what an appointment write moves:
      // the table rule AppointmentTimeRight decides it (AppointmentRules.h).

      // Removing a record, by DELETE or by setting `deleted`, is for the
      // roles that work in the record's area: the billing and practice
      // areas; the messages; the practice's settings (cost bearers, prices,
      // treatments, rooms); a patient's documents. An appointment's removal
      // is the table rules' (AppointmentTimeRight, AppointmentAdministrator).
      {QStringLiteral("invoice"), Op::Delete, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("invoice"), Op::Update, QStringLiteral("backoffice_tabs"), {QStringLiteral("deleted")}},
      // Issuing, paying and cancelling an invoice move money as the
      // procedures above do, row by row too: its status is the billing
      // area's; a number of one's own choosing (not the series' next, which
      // issuing takes) departs from the series, which is a setting.
      // Everyone may keep a draft.
      {QStringLiteral("invoice"), Op::Insert, QStringLiteral("backoffice_tabs"), {QStringLiteral("status")}, false,
       {QStringLiteral("draft")}},
      {QStringLiteral("invoice"), Op::Update, QStringLiteral("backoffice_tabs"), {QStringLiteral("status")}},
      {QStringLiteral("invoice"), Op::Insert, QStringLiteral("office_settings"), {QStringLiteral("public_invoice_number")}},
      {QStringLiteral("invoice"), Op::Update, QStringLiteral("office_settings"), {QStringLiteral("public_invoice_number")}},
      // A booking matched to an invoice pays it, one linked is listed with
      // it (BankMatching.h): either link is the billing area's, as
      // importing bookings is.
      {QStringLiteral("bank_transaction"), Op::Insert, QStringLiteral("backoffice_tabs"),
       {QStringLiteral("invoice_id"), QStringLiteral("matched_invoice_id")}},
      {QStringLiteral("bank_transaction"), Op::Update, QStringLiteral("backoffice_tabs"),
       {QStringLiteral("invoice_id"), QStringLiteral("matched_invoice_id")}},
      {QStringLiteral("functions/import_bank_transactions"), Op::Call, QStringLiteral("backoffice_tabs")},
      // An invoice's positions go with it (also when its set is replaced).
      {QStringLiteral("invoice_item"), Op::Delete, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("bank_transaction"), Op::Delete, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("bank_transaction"), Op::Update, QStringLiteral("backoffice_tabs"), {QStringLiteral("deleted")}},
      {QStringLiteral("gkv_billing_run"), Op::Delete, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("gkv_billing_run"), Op::Update, QStringLiteral("backoffice_tabs"), {QStringLiteral("deleted")}},
      {QStringLiteral("office_document"), Op::Delete, QStringLiteral("backoffice_tabs")},
      {QStringLiteral("office_document"), Op::Update, QStringLiteral("backoffice_tabs"), {QStringLiteral("deleted")}},
      {QStringLiteral("sent_email"), Op::Delete, QStringLiteral("messages_tab")},
      {QStringLiteral("sent_email"), Op::Update, QStringLiteral("messages_tab"), {QStringLiteral("deleted")}},
      {QStringLiteral("letter_dispatch"), Op::Delete, QStringLiteral("messages_tab")},
      {QStringLiteral("letter_dispatch"), Op::Update, QStringLiteral("messages_tab"), {QStringLiteral("deleted")}},
      {QStringLiteral("health_insurer"), Op::Delete, QStringLiteral("office_settings")},
      {QStringLiteral("health_insurer"), Op::Update, QStringLiteral("office_settings"), {QStringLiteral("deleted")}},
      {QStringLiteral("gkv_tariff"), Op::Delete, QStringLiteral("office_settings")},
      {QStringLiteral("gkv_tariff"), Op::Update, QStringLiteral("office_settings"), {QStringLiteral("deleted")}},
      {QStringLiteral("treatment"), Op::Delete, QStringLiteral("office_settings")},
      {QStringLiteral("treatment"), Op::Update, QStringLiteral("office_settings"), {QStringLiteral("deleted")}},
      {QStringLiteral("room"), Op::Delete, QStringLiteral("office_settings")},
      {QStringLiteral("room"), Op::Update, QStringLiteral("office_settings"), {QStringLiteral("deleted")}},
      // So are the accident insurers (cost bearers too) and the mail templates.
      {QStringLiteral("accident_insurer"), Op::Delete, QStringLiteral("office_settings")},
      {QStringLiteral("accident_insurer"), Op::Update, QStringLiteral("office_settings"), {QStringLiteral("deleted")}},
      {QStringLiteral("email_templates"), Op::Delete, QStringLiteral("office_settings")},
      {QStringLiteral("email_templates"), Op::Update, QStringLiteral("office_settings"), {QStringLiteral("deleted")}},
      // The Heilpraktiker service blocks are the service catalogue's, as
      // the treatments are; so are their positions.
      {QStringLiteral("heilpraktiker_service_block"), Op::Delete, QStringLiteral("office_settings")},
      {QStringLiteral("heilpraktiker_service_block"), Op::Update, QStringLiteral("office_settings"),
       {QStringLiteral("deleted")}},
      {QStringLiteral("heilpraktiker_service_block_item"), Op::Delete, QStringLiteral("office_settings")},
      {QStringLiteral("default_heilpraktiker_service"), Op::Insert, QStringLiteral("office_settings")},
      {QStringLiteral("default_heilpraktiker_service"), Op::Update, QStringLiteral("office_settings")},
      {QStringLiteral("default_heilpraktiker_service"), Op::Delete, QStringLiteral("office_settings")},
      // Pain areas and referrals are a patient's working record, which
      // every member keeps, and an appointment's Heilpraktiker positions
      // go with the appointment's own rules: none of them needs a right.
      {QStringLiteral("patient_signature"), Op::Delete, QStringLiteral("delete_records")},
      {QStringLiteral("patient_signature"), Op::Update, QStringLiteral("delete_records"), {QStringLiteral("deleted")}},
      {QStringLiteral("examination"), Op::Delete, QStringLiteral("delete_records")},
      {QStringLiteral("examination"), Op::Update, QStringLiteral("delete_records"), {QStringLiteral("deleted")}},
      {QStringLiteral("anamnesis_form"), Op::Delete, QStringLiteral("delete_records")},
      {QStringLiteral("anamnesis_form"), Op::Update, QStringLiteral("delete_records"), {QStringLiteral("deleted")}},
      {QStringLiteral("patient_images"), Op::Delete, QStringLiteral("delete_records")},
      {QStringLiteral("patient_images"), Op::Update, QStringLiteral("delete_records"), {QStringLiteral("deleted")}},

      // A signed form's image is evidence and goes as its row does. The
      // other buckets' objects stay every member's to remove: the
      // application cleans up replaced pictures and scans and abandoned
      // uploads under every role.
      {QStringLiteral("storage/signatures"), Op::Delete, QStringLiteral("delete_records")},

      // Removing rows that every member keeps: a row without a right. Every
      // practice table a member deletes from has its delete row here, so
      // that a new table is a decision, not an omission.
      {QStringLiteral("pain_areas"), Op::Delete, QString()},
      {QStringLiteral("patient_referral"), Op::Delete, QString()},
      {QStringLiteral("appointment_heilpraktiker_item"), Op::Delete, QString()},
      {QStringLiteral("calendar_day_note"), Op::Delete, QString()},
      {QStringLiteral("waitlist_entries"), Op::Delete, QString()},
      {QStringLiteral("prescription_treatment"), Op::Delete, QString()},
      {QStringLiteral("appointment_treatment"), Op::Delete, QString()},
      {QStringLiteral("therapist_meetings"), Op::Delete, QString()},
      {QStringLiteral("tracking_event"), Op::Delete, QString()},
      // Rows whose removal the table's own rules decide (Tables.h
      // `tableRules`, `rowRules`): appointments, absences and working time,
      // members and their devices, invitations, the unlock marks, the
      // questionnaire sessions, the practice's certificate.
      {QStringLiteral("appointment"), Op::Delete, QString()},
      {QStringLiteral("therapist_absence"), Op::Delete, QString()},
      {QStringLiteral("working_time_entry"), Op::Delete, QString()},
      {QStringLiteral("working_time_month_close"), Op::Delete, QString()},
      {QStringLiteral("user_profile"), Op::Delete, QString()},
      {QStringLiteral("office_device"), Op::Delete, QString()},
      {QStringLiteral("office_invitation"), Op::Delete, QString()},
      {QStringLiteral("therapist_first_unlock"), Op::Delete, QString()},
      {QStringLiteral("office_form_qr_session"), Op::Delete, QString()},
      {QStringLiteral("patient_form_token"), Op::Delete, QString()},
      {QStringLiteral("gkv_certificate"), Op::Delete, QString()},  // the administrators'
  };
  return rules;
}

const QList<OwnRowRight>& ownRowRights() {
  // A therapist keeps their own name, gender, phone, assigned service
  // blocks, calendar feed, working time and treatments; the e-mail address, colour,
  // roles, holiday allowance, default room, activity, PIN and the deletion
  // stay with whoever manages therapists.
  static const QList<OwnRowRight> rules = {
      {QStringLiteral("therapist"), QStringLiteral("manage_therapists"), QString(),
       {QStringLiteral("first_name"), QStringLiteral("last_name"), QStringLiteral("gender"),
        QStringLiteral("phone_number"), QStringLiteral("service_block_ids"), QStringLiteral("calendar_feed_token"),
        QStringLiteral("rotation_weeks"), QStringLiteral("rotation_anchor_date")}},
      {QStringLiteral("therapist_working_hours"), QStringLiteral("manage_therapists"), QStringLiteral("therapist_id")},
      {QStringLiteral("therapist_shifts"), QStringLiteral("manage_therapists"), QStringLiteral("therapist_id")},
      {QStringLiteral("therapist_treatment"), QStringLiteral("manage_therapists"), QStringLiteral("therapist_id")},
  };
  return rules;
}

bool isRightFreeColumn(const QString& table, const QString& column) {
  // The set-up mark: whichever member's device sees the practice set up
  // marks it; clearing it stays an administrator's (OfficeOnboardingColumns).
  static const QList<QPair<QString, QString>> free = {
      {QStringLiteral("office"), QStringLiteral("onboarding_completed_at")},
  };
  return free.contains({table, column});
}

const QList<RowRule>& rowRules() {
  static const QList<RowRule> rules = {
      {QStringLiteral("user_profile"), QStringLiteral("uuid")},
      {QStringLiteral("office_device"), QStringLiteral("user_uuid"), RowRuleKind::WriterIsOwner},
  };
  return rules;
}

QString rowOwnerColumn(const QString& table) {
  for (const auto& rule : rowRules())
    if (rule.table == table) return rule.ownerColumn;
  return {};
}

QList<QPair<const TableDesc*, QString>> referencingTables(const QString& table) {
  QList<QPair<const TableDesc*, QString>> out;
  for (const auto& t : tableDescriptions())
    for (const auto& fk : t.foreignKeys)
      if (fk.table == table) out.append({&t, fk.column});
  return out;
}

bool isIdentifier(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
  return re.match(name).hasMatch();
}

bool isReplaceableChildSet(const QString& table, const QString& parentColumn) {
  static const QList<QPair<QString, QString>> pairs = {
      {QStringLiteral("therapist_working_hours"), QStringLiteral("therapist_id")},
      {QStringLiteral("therapist_shifts"), QStringLiteral("therapist_id")},
      {QStringLiteral("therapist_absence"), QStringLiteral("therapist_id")},
      {QStringLiteral("therapist_treatment"), QStringLiteral("therapist_id")},
      {QStringLiteral("invoice_item"), QStringLiteral("invoice_id")},
      {QStringLiteral("heilpraktiker_service_block_item"), QStringLiteral("block_id")},
      {QStringLiteral("appointment_heilpraktiker_item"), QStringLiteral("appointment_id")},
      {QStringLiteral("appointment_treatment"), QStringLiteral("appointment_id")},
      {QStringLiteral("prescription_treatment"), QStringLiteral("prescription_id")},
  };
  return pairs.contains({table, parentColumn});
}

std::optional<QStringList> replacedChildColumns(const QString& table) {
  if (table == QLatin1String("appointment_heilpraktiker_item"))
    return QStringList{QStringLiteral("appointment_id"), QStringLiteral("office_id"),   QStringLiteral("type"),
                       QStringLiteral("code"),           QStringLiteral("name"),        QStringLiteral("price_cents"),
                       QStringLiteral("is_analog"),      QStringLiteral("sort_order"),  QStringLiteral("deleted")};
  return std::nullopt;
}

}  // namespace tolvane::backend
