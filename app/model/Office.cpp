/*
 * Moves a practice between its backend row and the held struct, and makes changed copies of it.
 * fromJson decrypts first and then reads; toJson builds the plain row and encrypts it last. The
 * two are no mirror images: some columns are read but not written, and some nulls are written as
 * defaults, so a written row read back can differ from the struct it came from. copyWith works on
 * the struct alone. A new setting needs a member, an entry in the field list, a read and, if it is
 * to be saved, a write.
 */
#include "model/Office.h"

#include "core/JsonRead.h"
#include "model/Converters.h"
#include "model/FieldCipher.h"

#include <QStringList>

namespace tolvane {

namespace {

// Given to both decryptRow and encryptRow, so that reading and writing name the same table; the
// text equals Office::kTable.
const QString kOffice = QStringLiteral("office");

// A JSON list: each element's text, trimmed, empty ones dropped, joined
// with ","; a text unchanged; null or absent the empty text.
QString readLetterServiceTypes(const RowReader& r) {
  const Json* v = r.find("letter_service_types");
  if (v != nullptr && v->is_array()) {
    QStringList parts;
    for (const Json& element : *v) {
      // Trimmed before the test for emptiness, so an element of blanks is dropped too: [" a ", "
      // ", "b"] is held as "a,b".
      const QString part = jsonValueText(element).trimmed();
      if (!part.isEmpty()) parts << part;
    }
    return parts.join(QLatin1Char(','));
  }
  // The parts of a plain text are not tidied here; writeLetterServiceTypes trims them when the row
  // is written.
  return r.text("letter_service_types");
}

// The result is a list even when the row held a plain text: "a, ,b" becomes ["a","b"]. The comma
// is the only separator, so a single type's text must not contain one.
Json writeLetterServiceTypes(const QString& held) {
  Json list = Json::array();
  // Splitting an empty text gives one empty part; the test below drops it, so no types are written
  // as [] and not as [""].
  for (const QString& part : held.split(QLatin1Char(','))) {
    const QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) list.push_back(toStd(trimmed));
  }
  return list;
}

// A JSON object, or a non-blank text holding one; everything else is null.
std::optional<Json> readRolePermissions(const RowReader& r) { return coerceJsonMap(r.find("role_permissions")); }

}  // namespace

Office Office::fromJson(const Json& input) {
  // All reads below go through this decrypted row. A read from the input itself would pick up
  // encrypted text in the encrypted columns.
  const Json row = FieldCipher::instance().decryptRow(kOffice, input);
  const RowReader r(row, kOffice);
  Office o;
  o.id = r.int2("id");
  // The member is shorter than its column name; toJson has to use the same key,
  // appointment_slot_length.
  o.slotLength = r.int2("appointment_slot_length");
  o.name = r.textOrNull("name");
  o.street = r.textOrNull("street");
  o.houseNumber = r.textOrNull("house_number");
  o.zip = r.textOrNull("zip");
  o.city = r.textOrNull("city");
  o.phoneNumber = r.textOrNull("phone_number");
  o.fax = r.textOrNull("fax");
  o.email = r.textOrNull("email");
  o.website = r.textOrNull("website");
  o.imageUrl = r.textOrNull("image_url");
  o.emailFooterHtml = r.textOrNull("email_footer_html");
  o.invoiceLogoUrl = r.textOrNull("invoice_logo_url");
  o.invoiceOwnerName = r.textOrNull("invoice_owner_name");
  o.invoiceTaxNumber = r.textOrNull("invoice_tax_number");
  o.invoiceVatId = r.textOrNull("invoice_vat_id");
  o.invoiceBankName = r.textOrNull("invoice_bank_name");
  o.invoiceIban = r.textOrNull("invoice_iban");
  o.invoiceBic = r.textOrNull("invoice_bic");
  o.brandColor = r.textOrNull("brand_color");

  // The optional reads keep "not set" apart from false, so the feature using a setting can still
  // apply its own default.
  o.showWeekends = r.boolOrNull("show_weekends");
  o.appointmentDurationPreset = r.textOrNull("appointment_duration_preset");
  o.autoSendPaymentReminders = r.boolOrNull("auto_send_payment_reminders");
  o.paymentReminderAfterDays = r.int3("payment_reminder_after_days");
  o.dunningAfterReminderDays = r.int3("dunning_after_reminder_days");
  o.invoiceDunningAfterDays = r.int3("invoice_dunning_after_days");
  o.autoSendDunning = r.boolOrNull("auto_send_dunning");
  o.dunningFeeCents = r.int3("dunning_fee_cents");
  // A null stays null in the struct; the default "informal" comes in only when toJson writes the
  // row.
  o.patientSalutation = r.textOrNull("patient_salutation");
  o.roomManagementEnabled = r.boolOrNull("room_management_enabled");
  o.homeVisitsEnabled = r.boolOrNull("home_visits_enabled");
  o.homeVisitFeeCents = r.int3("home_visit_fee_cents");
  o.homeVisitTravelMinutes = r.int3("home_visit_travel_minutes");
  o.appointmentPrintFormat = r.textOrNull("appointment_print_format");
  o.noShowFeeMode = r.textOrNull("no_show_fee_mode");
  o.noShowFeeCents = r.int3("no_show_fee_cents");
  o.noShowFeePercent = r.int3("no_show_fee_percent");
  o.scanEngine = r.textOrNull("scan_engine");
  o.questionnairePinHash = r.textOrNull("questionnaire_pin_hash");
  o.questionnairePinSalt = r.textOrNull("questionnaire_pin_salt");

  o.onlineBookingEnabled = r.boolOrNull("online_booking_enabled");
  o.onlineBookingAutoConfirm = r.boolOrNull("online_booking_auto_confirm");
  // The raw JSON value goes to the normalizer, which yields the "HH:mm" form the member holds.
  o.firstAppointmentFrom = normalizeTimeOfDayText(r.find("first_appointment_from"));
  o.firstAppointmentUntil = normalizeTimeOfDayText(r.find("first_appointment_until"));
  // The timestamps are not all held alike: this one and onboarding_completed_at are converted to
  // local time, bank_connection_started_at stays as parsed, and data_reset_at and
  // import_running_since are converted to UTC. Keep that in mind when showing two of them side by
  // side.
  o.createdAt = r.timestampOrNull("created_at", TimeConv::ToLocal);
  o.bankConnectionStatus = r.textOrNull("bank_connection_status");
  o.bankConnectionStartedAt = r.timestampOrNull("bank_connection_started_at", TimeConv::AsParsed);
  o.emailDomain = r.textOrNull("email_domain");
  o.emailDomainStatus = r.textOrNull("email_domain_status");
  o.schedulingMode = r.textOrNull("scheduling_mode");
  o.ik = r.textOrNull("ik");
  o.gkvEnabled = r.boolOrNull("gkv_enabled");
  o.insuranceScope = r.textOrNull("insurance_scope");
  // Null is kept here although toJson writes 10 for it, so code working with the struct must
  // handle the missing value itself. The same goes for the prescription fee below.
  o.gkvCoPaymentPercent = r.int5("gkv_co_payment_percent");
  o.gkvPrescriptionFeeCents = r.int5("gkv_prescription_fee_cents");
  o.defaultUnitsPerAppointmentSetting = r.int5("default_units_per_appointment");
  o.appointmentGapMinutes = r.int5("appointment_gap_minutes");
  // A plain bool: a missing value becomes false at once, and toJson then writes that false. "Not
  // set" cannot be told apart afterwards, unlike with the optional settings around it.
  o.appointmentGapEnabled = r.boolOr("appointment_gap_enabled", false);
  o.autoCompleteAppointments = r.boolOr("auto_complete_appointments", false);
  o.appointmentWindowYears = r.int2("appointment_window_years");
  o.publicId = r.textOrNull("public_id");
  o.bookingBackgroundColor = r.textOrNull("booking_background_color");
  o.usesOwnLetterStationery = r.boolOr("uses_own_letter_stationery", false);
  o.googleMapsUrl = r.textOrNull("google_maps_url");
  // The only timestamp toJson writes back. It is written as held, so the conversion chosen here
  // also decides the written form.
  o.dataResetAt = r.timestampOrNull("data_reset_at", TimeConv::ToUtc);
  o.importRunningSince = r.timestampOrNull("import_running_since", TimeConv::ToUtc);
  o.onboardingCompletedAt = r.timestampOrNull("onboarding_completed_at", TimeConv::ToLocal);

  o.letterServiceEnabled = r.boolOr("letter_service_enabled", false);
  // Unlike the salutation, this default is applied on reading, so the member holds a text at all
  // times and toJson needs no fallback.
  o.letterServiceMode = r.text("letter_service_mode", QStringLiteral("manual"));
  o.letterServiceTypes = readLetterServiceTypes(r);
  o.letterServiceDunningRegistered = r.text("letter_service_dunning_registered", QStringLiteral("none"));
  // Either stored form, object or text, ends up as an object, and toJson writes it back as one.
  o.rolePermissions = readRolePermissions(r);
  // Read but not written, so saving settings from an older copy of the practice cannot set the
  // number back.
  o.invoiceNumberNext = r.int3("invoice_number_next");
  o.showBreaksAsAbsence = r.boolOrNull("show_breaks_as_absence");
  o.workingTimeApprovalRequired = r.boolOrNull("working_time_approval_required");
  o.onlineBookingMaxPerWeek = r.int3("online_booking_max_per_week");
  o.onlineBookingMinGapDays = r.int3("online_booking_min_gap_days");
  o.onlineBookingSameDay = r.boolOr("online_booking_same_day", false);
  o.examinationsEnabled = r.boolOr("examinations_enabled", false);
  o.gkvBillingCode = r.textOrNull("gkv_billing_code");
  o.gkvTariffCode = r.textOrNull("gkv_tariff_code");
  o.gkvBillingPhase = r.textOrNull("gkv_billing_phase");
  o.gkvState = r.textOrNull("gkv_state");
  o.coPaymentReceiptDuplicate = r.boolOrNull("co_payment_receipt_duplicate");
  o.askUnitsOnSlotClick = r.boolOrNull("ask_units_on_slot_click");
  o.noShowsAsAppointments = r.boolOrNull("no_shows_as_appointments");
  o.listNamesLastFirst = r.boolOrNull("list_names_last_first");
  o.gkvBundlePreview = r.boolOrNull("gkv_bundle_preview");
  // Null is kept apart from false here because toJson leaves the key out for null.
  o.hideLetterSenderLine = r.boolOrNull("hide_letter_sender_line");
  return o;
}

// Left out on purpose of the row's shape are the columns marked "not written" at their members,
// such as created_at, public_id and invoice_number_next. The result is therefore no full copy of
// the practice: reading it back leaves those members empty.
Json Office::toJson() const {
  Json m = Json::object();
  // A null member still gets its key, with the value null, so a cleared setting reaches the row as
  // cleared and is not just missing from it.
  m["id"] = jsonOrNull(id);
  m["appointment_slot_length"] = jsonOrNull(slotLength);
  m["name"] = jsonOrNull(name);
  m["street"] = jsonOrNull(street);
  m["house_number"] = jsonOrNull(houseNumber);
  m["zip"] = jsonOrNull(zip);
  m["city"] = jsonOrNull(city);
  m["phone_number"] = jsonOrNull(phoneNumber);
  m["fax"] = jsonOrNull(fax);
  m["email"] = jsonOrNull(email);
  m["website"] = jsonOrNull(website);
  m["image_url"] = jsonOrNull(imageUrl);
  m["email_footer_html"] = jsonOrNull(emailFooterHtml);
  m["invoice_logo_url"] = jsonOrNull(invoiceLogoUrl);
  m["invoice_owner_name"] = jsonOrNull(invoiceOwnerName);
  m["invoice_tax_number"] = jsonOrNull(invoiceTaxNumber);
  m["invoice_vat_id"] = jsonOrNull(invoiceVatId);
  m["invoice_bank_name"] = jsonOrNull(invoiceBankName);
  m["invoice_iban"] = jsonOrNull(invoiceIban);
  m["invoice_bic"] = jsonOrNull(invoiceBic);
  m["brand_color"] = jsonOrNull(brandColor);
  m["show_weekends"] = jsonOrNull(showWeekends);
  m["appointment_duration_preset"] = jsonOrNull(appointmentDurationPreset);
  m["auto_send_payment_reminders"] = jsonOrNull(autoSendPaymentReminders);
  m["payment_reminder_after_days"] = jsonOrNull(paymentReminderAfterDays);
  m["dunning_after_reminder_days"] = jsonOrNull(dunningAfterReminderDays);
  m["invoice_dunning_after_days"] = jsonOrNull(invoiceDunningAfterDays);
  m["auto_send_dunning"] = jsonOrNull(autoSendDunning);
  m["dunning_fee_cents"] = jsonOrNull(dunningFeeCents);
  // Written as a default for null: after saving and loading again the member holds "informal" and
  // no longer null. scheduling_mode does the same with "fixed".
  m["patient_salutation"] = toStd(patientSalutation.value_or(QStringLiteral("informal")));
  m["room_management_enabled"] = jsonOrNull(roomManagementEnabled);
  m["home_visits_enabled"] = jsonOrNull(homeVisitsEnabled);
  m["home_visit_fee_cents"] = jsonOrNull(homeVisitFeeCents);
  m["home_visit_travel_minutes"] = jsonOrNull(homeVisitTravelMinutes);
  m["appointment_print_format"] = jsonOrNull(appointmentPrintFormat);
  m["no_show_fee_mode"] = jsonOrNull(noShowFeeMode);
  m["no_show_fee_cents"] = jsonOrNull(noShowFeeCents);
  m["no_show_fee_percent"] = jsonOrNull(noShowFeePercent);
  m["scan_engine"] = jsonOrNull(scanEngine);
  m["questionnaire_pin_hash"] = jsonOrNull(questionnairePinHash);
  m["questionnaire_pin_salt"] = jsonOrNull(questionnairePinSalt);
  m["online_booking_enabled"] = jsonOrNull(onlineBookingEnabled);
  m["online_booking_auto_confirm"] = jsonOrNull(onlineBookingAutoConfirm);
  m["first_appointment_from"] = jsonOrNull(firstAppointmentFrom);
  m["first_appointment_until"] = jsonOrNull(firstAppointmentUntil);
  m["scheduling_mode"] = toStd(schedulingMode.value_or(QStringLiteral("fixed")));
  m["ik"] = jsonOrNull(ik);
  m["gkv_enabled"] = jsonOrNull(gkvEnabled);
  m["insurance_scope"] = jsonOrNull(insuranceScope);
  // Defaults for null: 10 percent, and below it 1000 cents, which formatEuroCents shows as "10,00
  // €". A held 0 is a value and is written as 0.
  m["gkv_co_payment_percent"] = gkvCoPaymentPercent.value_or(10);
  m["gkv_prescription_fee_cents"] = gkvPrescriptionFeeCents.value_or(1000);
  m["default_units_per_appointment"] = jsonOrNull(defaultUnitsPerAppointmentSetting);
  m["appointment_gap_minutes"] = jsonOrNull(appointmentGapMinutes);
  m["booking_background_color"] = jsonOrNull(bookingBackgroundColor);
  m["uses_own_letter_stationery"] = usesOwnLetterStationery;
  m["google_maps_url"] = jsonOrNull(googleMapsUrl);
  m["show_breaks_as_absence"] = jsonOrNull(showBreaksAsAbsence);
  // Null and false become the same in the row, while show_breaks_as_absence just above keeps its
  // null.
  m["working_time_approval_required"] = workingTimeApprovalRequired.value_or(false);
  m["online_booking_max_per_week"] = jsonOrNull(onlineBookingMaxPerWeek);
  m["online_booking_min_gap_days"] = jsonOrNull(onlineBookingMinGapDays);
  m["online_booking_same_day"] = onlineBookingSameDay;
  m["examinations_enabled"] = examinationsEnabled;
  m["gkv_billing_code"] = jsonOrNull(gkvBillingCode);
  m["gkv_tariff_code"] = jsonOrNull(gkvTariffCode);
  m["gkv_billing_phase"] = jsonOrNull(gkvBillingPhase);
  m["gkv_state"] = jsonOrNull(gkvState);
  m["co_payment_receipt_duplicate"] = jsonOrNull(coPaymentReceiptDuplicate);
  m["ask_units_on_slot_click"] = jsonOrNull(askUnitsOnSlotClick);
  m["no_shows_as_appointments"] = jsonOrNull(noShowsAsAppointments);
  m["list_names_last_first"] = jsonOrNull(listNamesLastFirst);
  m["gkv_bundle_preview"] = jsonOrNull(gkvBundlePreview);
  // For null the key is absent, not null. Code reading the finished row must not expect it to be
  // there.
  if (hideLetterSenderLine) m["hide_letter_sender_line"] = *hideLetterSenderLine;
  m["appointment_gap_enabled"] = appointmentGapEnabled;
  m["auto_complete_appointments"] = autoCompleteAppointments;
  // Held in UTC since fromJson; a value set through copyWith should be in UTC too, because nothing
  // converts it here.
  m["data_reset_at"] = writeTimestampAsHeld(dataResetAt);
  m["letter_service_enabled"] = letterServiceEnabled;
  m["letter_service_mode"] = toStd(letterServiceMode);
  m["letter_service_types"] = writeLetterServiceTypes(letterServiceTypes);
  m["letter_service_dunning_registered"] = toStd(letterServiceDunningRegistered);
  // No permissions are written as an explicit null, which fromJson reads back as none, not as an
  // empty object.
  m["role_permissions"] = rolePermissions ? *rolePermissions : Json(nullptr);
  // Encryption comes last, once every key is set; a value added to the row after this would stay
  // in plain text.
  return FieldCipher::instance().encryptRow(kOffice, m);
}

Office Office::copyWith(const OfficeChanges& c) const {
  // Starts from a full copy, so a member missing from the field list would still be carried over,
  // but could not be changed through OfficeChanges.
  Office o = *this;
// The test asks whether a change was given, not what it says: a bool change to false is applied.
// For a nullable member only the outer optional is tested, so a given but empty phoneNumber clears
// the number, while one not given keeps it.
#define TOLVANE_OFFICE_APPLY(field) \
  if (c.field) o.field = *c.field;
  // Expands to one such test for each entry in the list; the members are independent, so their
  // order does not matter.
  TOLVANE_OFFICE_FIELDS(TOLVANE_OFFICE_APPLY)
#undef TOLVANE_OFFICE_APPLY
  return o;
}

}  // namespace tolvane
