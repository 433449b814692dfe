// The practice-setting writes of OfficeService: one update of the current
// practice row per setting, with the log lines support reads when a setting
// "does not stick".
#include "core/Log.h"
#include "data/repositories/CurrentPracticeService.h"

namespace tolvane {

namespace {

// The textOf overloads serve the log lines and show an empty value as "null". Pass the optional
// itself: a plain qint64 or a C string would convert to bool and be logged as "true" or "false".
QString textOf(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
QString textOf(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }
QString textOf(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
// An empty value becomes an explicit JSON null, which clears the column. Leaving the key out would
// keep the old value instead.
Json jsonOf(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }
Json jsonOf(const std::optional<qint64>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// Common path of the setters below, which are plain functions that return this task. Their
// arguments end when they return, so the parameters are taken by value and live in the coroutine.
// Errors reach the caller where the task is awaited.
QCoro::Task<void> OfficeService::writeSetting(Json fields, QString missing, std::function<QString(qint64)> before,
                                              std::function<QString(qint64)> after) {
  QPointer<OfficeService> self(this);
  const std::optional<Office> office = currentOffice();
  if (!office) {
    // An empty `missing` only silences the log line; the exception follows either way.
    if (!missing.isEmpty()) log(missing);
    // Reported, so that no caller confirms a setting that was not stored.
    throw NoCurrentOfficeError();
  }
  if (!office->id) throw std::runtime_error("office row without id");
  const qint64 id = *office->id;
  // Logged before the write, so a save that fails leaves an "Updating" line with no "Updated" line
  // after it.
  if (before) log(before(id));
  QCoro::Task<bool> writing = updateOffice(id, std::move(fields));
  const bool stored = co_await std::move(writing);
  // updateOffice answers false when it did not store the change. That becomes an exception, so a
  // caller that gets past its await can rely on the setting being saved.
  if (!stored) throw OfficeNotUpdatedError(id);
  if (self && after) log(after(id));
}

// None clears the column. The two empty functions mean that neither the attempt nor the success is
// logged.
QCoro::Task<void> OfficeService::updateAppointmentPrintFormat(std::optional<QString> code) {
  return writeSetting(Json{{"appointment_print_format", jsonOf(code)}},
                      QStringLiteral("No office found to update appointment print format."), {}, {});
}

// Logs before and after the write, so a length of 20 for office 7 appears as "Updating appointment
// slot length to 20 for office 7..." and then as "Updated". The lambdas capture the number by
// value because they run after this function may have returned.
QCoro::Task<void> OfficeService::updateSlotLength(qint64 minutes) {
  return writeSetting(
      Json{{"appointment_slot_length", minutes}}, QStringLiteral("No office found to update slot length."),
      [minutes](qint64 id) {
        return QStringLiteral("⏱️ Updating appointment slot length to %1 for office %2...").arg(minutes).arg(id);
      },
      [minutes](qint64 id) { return QStringLiteral("✅ Updated appointment slot length to %1 for office %2").arg(minutes).arg(id); });
}

QCoro::Task<void> OfficeService::updateAppointmentDurationPreset(QString code) {
  return writeSetting(
      Json{{"appointment_duration_preset", toStd(code)}},
      QStringLiteral("No office found to update appointment duration preset."),
      [code](qint64 id) { return QStringLiteral("⏱️ Updating appointment_duration_preset to %1 for office %2...").arg(code).arg(id); },
      [code](qint64 id) { return QStringLiteral("✅ Updated appointment_duration_preset to %1 for office %2").arg(code).arg(id); });
}

// None is stored as null and logged as "null", which keeps "no default" distinct from a default of
// 0.
QCoro::Task<void> OfficeService::updateDefaultUnitsPerAppointment(std::optional<qint64> units) {
  return writeSetting(
      Json{{"default_units_per_appointment", jsonOf(units)}},
      QStringLiteral("No office found to update default units per appointment."), {}, [units](qint64 id) {
        return QStringLiteral("✅ Updated default_units_per_appointment to %1 for office %2").arg(textOf(units)).arg(id);
      });
}

// The first empty argument is the `missing` text: without a current practice nothing is logged
// here, but NoCurrentOfficeError still reaches the caller. The other setters that pass three empty
// arguments behave the same.
QCoro::Task<void> OfficeService::updateAskUnitsOnSlotClick(bool value) {
  return writeSetting(Json{{"ask_units_on_slot_click", value}}, {}, {}, {});
}

QCoro::Task<void> OfficeService::updateAppointmentGapEnabled(bool value) {
  return writeSetting(Json{{"appointment_gap_enabled", value}}, QStringLiteral("No office found to update appointment gap."),
                      {}, [value](qint64 id) {
                        return QStringLiteral("✅ Updated appointment_gap_enabled to %1 for office %2").arg(textOf(value)).arg(id);
                      });
}

QCoro::Task<void> OfficeService::updateAutoCompleteAppointments(bool value) {
  return writeSetting(Json{{"auto_complete_appointments", value}}, {}, {}, {});
}

QCoro::Task<void> OfficeService::updateSchedulingMode(QString mode) {
  return writeSetting(Json{{"scheduling_mode", toStd(mode)}}, QStringLiteral("No office found to update scheduling mode."), {},
                      [mode](qint64 id) { return QStringLiteral("✅ Updated scheduling_mode to %1 for office %2").arg(mode).arg(id); });
}

// The parameters come as autoConfirm, enabled, while the columns and the log line put enabled
// first. Both are bool, so a swapped call would compile unnoticed.
QCoro::Task<void> OfficeService::updateOnlineBooking(bool autoConfirm, bool enabled) {
  return writeSetting(Json{{"online_booking_enabled", enabled}, {"online_booking_auto_confirm", autoConfirm}},
                      QStringLiteral("No office found to update online booking settings."), {}, [autoConfirm, enabled](qint64 id) {
                        return QStringLiteral("✅ Updated online booking: enabled=%1, autoConfirm=%2 for office %3")
                            .arg(textOf(enabled), textOf(autoConfirm))
                            .arg(id);
                      });
}

QCoro::Task<void> OfficeService::updateOnlineBookingSameDay(bool value) {
  return writeSetting(Json{{"online_booking_same_day", value}},
                      QStringLiteral("No office found to update online booking same day."), {}, {});
}

// A limit of 0 is no limit: stored as empty.
QCoro::Task<void> OfficeService::saveOnlineBookingRules(std::optional<qint64> maxPerWeek, std::optional<qint64> minGapDays) {
  // Negative values count as no limit too. With 0 per week and a gap of 2 days, the first column
  // becomes null and the second 2.
  const auto positive = [](std::optional<qint64> v) { return v && *v > 0 ? v : std::nullopt; };
  return writeSetting(Json{{"online_booking_max_per_week", jsonOf(positive(maxPerWeek))},
                           {"online_booking_min_gap_days", jsonOf(positive(minGapDays))}},
                      QStringLiteral("No office found to update online booking rules."), {}, {});
}

// Both ends are written on each call, so an end passed as none is cleared. To move one end only,
// pass the other one unchanged.
QCoro::Task<void> OfficeService::saveFirstAppointmentWindow(std::optional<QString> from, std::optional<QString> until) {
  return writeSetting(Json{{"first_appointment_from", jsonOf(from)}, {"first_appointment_until", jsonOf(until)}},
                      QStringLiteral("No office found to update first appointment window."), {}, {});
}

QCoro::Task<void> OfficeService::updateBrandColor(std::optional<QString> value) {
  return writeSetting(Json{{"brand_color", jsonOf(value)}}, QStringLiteral("No office found to update brand color."), {},
                      [value](qint64 id) { return QStringLiteral("✅ Updated brand_color to %1 for office %2").arg(textOf(value)).arg(id); });
}

// The log line names no office, so the lambda ignores the id that writeSetting hands it.
QCoro::Task<void> OfficeService::updateBookingBackgroundColor(std::optional<QString> value) {
  return writeSetting(Json{{"booking_background_color", jsonOf(value)}},
                      QStringLiteral("No office found to update booking background color."), {},
                      [value](qint64) { return QStringLiteral("✅ Updated booking_background_color to %1").arg(textOf(value)); });
}

// Mode, cents and percent go into one update, so they can't get out of step; an amount passed as
// none is cleared. The log line puts the mode first, unlike the parameters: 2500 cents without a
// percentage ends in "2500, null".
QCoro::Task<void> OfficeService::updateNoShowFee(std::optional<qint64> cents, std::optional<QString> mode,
                                                 std::optional<qint64> percent) {
  return writeSetting(Json{{"no_show_fee_mode", jsonOf(mode)}, {"no_show_fee_cents", jsonOf(cents)}, {"no_show_fee_percent", jsonOf(percent)}},
                      QStringLiteral("No office found to update no-show fee."), {}, [cents, mode, percent](qint64 id) {
                        return QStringLiteral("✅ Updated no_show_fee (%1, %2, %3) for office %4")
                            .arg(textOf(mode), textOf(cents), textOf(percent))
                            .arg(id);
                      });
}

// Two columns are derived from one scope and must be written together: gkv_enabled is false for
// privateOnly and true for every other scope.
QCoro::Task<void> OfficeService::updateInsuranceScope(InsuranceScope scope) {
  const QString code = storedName(scope);
  return writeSetting(Json{{"insurance_scope", toStd(code)}, {"gkv_enabled", scope != InsuranceScope::privateOnly}},
                      QStringLiteral("No office found to update insurance scope."), {},
                      [code](qint64 id) { return QStringLiteral("✅ Updated insurance_scope to %1 for office %2").arg(code).arg(id); });
}

QCoro::Task<void> OfficeService::updatePatientSalutation(QString policyName) {
  return writeSetting(Json{{"patient_salutation", toStd(policyName)}},
                      QStringLiteral("No office found to update patient salutation."), {},
                      [policyName](qint64) { return QStringLiteral("✅ Updated patient_salutation to ") + policyName; });
}

QCoro::Task<void> OfficeService::updateListNamesLastFirst(bool value) {
  return writeSetting(Json{{"list_names_last_first", value}}, {}, {}, {});
}

namespace {

// "✅ Updated <column> to <value> for office <id>"
std::function<QString(qint64)> updatedLine(const char* column, QString value) {
  // Captures the column name as a bare pointer, so pass a string literal, which outlives the
  // write. The value is copied. The name "gkv_state" with the value "null" for office 7 gives "✅
  // Updated gkv_state to null for office 7".
  return [column, value](qint64 id) {
    return QStringLiteral("✅ Updated %1 to %2 for office %3").arg(QLatin1String(column), value).arg(id);
  };
}

}  // namespace

// The log text is made from the code at once, while the office id is filled in after the write,
// when writeSetting knows it.
QCoro::Task<void> OfficeService::updateGkvState(std::optional<QString> code) {
  return writeSetting(Json{{"gkv_state", jsonOf(code)}}, QStringLiteral("No office found to update GKV state."), {},
                      updatedLine("gkv_state", textOf(code)));
}

QCoro::Task<void> OfficeService::updateCoPaymentReceiptDuplicate(bool value) {
  return writeSetting(Json{{"co_payment_receipt_duplicate", value}}, {}, {}, {});
}

QCoro::Task<void> OfficeService::updateGkvBundlePreview(bool value) {
  return writeSetting(Json{{"gkv_bundle_preview", value}}, {}, {}, {});
}

QCoro::Task<void> OfficeService::updateNoShowsAsAppointments(bool value) {
  return writeSetting(Json{{"no_shows_as_appointments", value}}, {}, {}, {});
}

// The stored name is computed once and used for both the column and the log line, so the log shows
// exactly what was written.
QCoro::Task<void> OfficeService::updateScanEngine(PrescriptionScanEngine engine) {
  const QString code = storedName(engine);
  return writeSetting(Json{{"scan_engine", toStd(code)}}, QStringLiteral("No office found to update scan engine."), {},
                      updatedLine("scan_engine", code));
}

QCoro::Task<void> OfficeService::updateUsesOwnLetterStationery(bool value) {
  return writeSetting(Json{{"uses_own_letter_stationery", value}},
                      QStringLiteral("No office found to update letter stationery setting."), {},
                      updatedLine("uses_own_letter_stationery", textOf(value)));
}

QCoro::Task<void> OfficeService::updateHideLetterSenderLine(bool value) {
  return writeSetting(Json{{"hide_letter_sender_line", value}}, {}, {}, {});
}

QCoro::Task<void> OfficeService::updateHomeVisitsEnabled(bool value) {
  return writeSetting(Json{{"home_visits_enabled", value}}, QStringLiteral("No office found to update home visits setting."), {},
                      updatedLine("home_visits_enabled", textOf(value)));
}

// None and 0 stay different here: none clears the fee, 0 is stored as 0. The online booking rules,
// in contrast, turn 0 into null.
QCoro::Task<void> OfficeService::updateHomeVisitFeeCents(std::optional<qint64> cents) {
  return writeSetting(Json{{"home_visit_fee_cents", jsonOf(cents)}}, QStringLiteral("No office found to update home visit fee."),
                      {}, updatedLine("home_visit_fee_cents", textOf(cents)));
}

// Follows the fee above: none becomes null, and 0 minutes is kept as a value.
QCoro::Task<void> OfficeService::updateHomeVisitTravelMinutes(std::optional<qint64> minutes) {
  return writeSetting(Json{{"home_visit_travel_minutes", jsonOf(minutes)}},
                      QStringLiteral("No office found to update home visit travel time."), {},
                      updatedLine("home_visit_travel_minutes", textOf(minutes)));
}

QCoro::Task<void> OfficeService::updateRoomManagementEnabled(bool value) {
  return writeSetting(Json{{"room_management_enabled", value}},
                      QStringLiteral("No office found to update room management setting."), {},
                      updatedLine("room_management_enabled", textOf(value)));
}

QCoro::Task<void> OfficeService::updateWorkingTimeApprovalRequired(bool value) {
  return writeSetting(Json{{"working_time_approval_required", value}}, {}, {}, {});
}

// Logs a missing practice but not a successful change, unlike the weekend setting below.
QCoro::Task<void> OfficeService::updateShowBreaksAsAbsence(bool value) {
  return writeSetting(Json{{"show_breaks_as_absence", value}}, QStringLiteral("No office found to update break display setting."),
                      {}, {});
}

// Writes a log line before and after the change, so an attempt that never finished can be told
// from one that was never made.
QCoro::Task<void> OfficeService::updateShowWeekends(bool value) {
  return writeSetting(
      Json{{"show_weekends", value}}, QStringLiteral("No office found to update show weekends setting."),
      [value](qint64 id) { return QStringLiteral("📅 Updating show_weekends to %1 for office %2...").arg(textOf(value)).arg(id); },
      updatedLine("show_weekends", textOf(value)));
}

// The code is stored as passed; no list of allowed phases is checked here.
QCoro::Task<void> OfficeService::updateGkvBillingPhase(QString code) {
  return writeSetting(Json{{"gkv_billing_phase", toStd(code)}}, QStringLiteral("No office found to update GKV billing phase."),
                      {}, updatedLine("gkv_billing_phase", code));
}

}  // namespace tolvane
