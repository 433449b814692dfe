/*
 * Works out which stored invoice the editor continues and builds, edits and totals its position
 * lines, as free functions that keep no state between calls. Choosing an invoice runs from the ids
 * named by cancellation invoices through the active check into one shared sort, after which the
 * first entry wins. The builders start new lines without an item id and merge equal ones by text
 * and price. The editing functions work on a copy and hand back the changed list or a refusal, so
 * the caller's list stays as it was. Amounts are whole cents.
 */
#include "billing/editor/InvoiceEditorRules.h"

#include "appointments/GkvPositions.h"
#include "model/DomainRules.h"
#include "model/InvoiceLinks.h"
#include "model/TextForm.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

namespace {

// Statuses are compared through this form, so the literals they are compared with must be lower
// case: " DidNotShowUp " matches "didnotshowup".
QString folded(const QString& text) { return text.trimmed().toLower(); }

// The day is taken in local time, because a start late in the evening in UTC can already fall on
// the next day here. Padding gives "03.02.2025", not "3.2.2025".
QString germanDate(const DateTime& day) {
  const DateTime local = day.toLocal();
  return QStringLiteral("%1.%2.%3")
      .arg(local.day(), 2, 10, QLatin1Char('0'))
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.year(), 4, 10, QLatin1Char('0'));
}

// Everything except paid and cancelled counts as open, so a draft, an empty status and an unknown
// one do too.
bool isOpenStatus(const Invoice& invoice) {
  const QString s = folded(invoice.status);
  return s != QLatin1String("paid") && s != QLatin1String("cancelled");
}

// Open invoices first, then the newest.
void sortForEditor(QList<Invoice>& invoices) {
  // The date decides only between two invoices of the same group: an open one from January comes
  // before a paid one from March. Entries with equal times keep their order in the list.
  std::stable_sort(invoices.begin(), invoices.end(), [](const Invoice& a, const Invoice& b) {
    if (isOpenStatus(a) != isOpenStatus(b)) return isOpenStatus(a);
    return a.createdAt.isAfter(b.createdAt);
  });
}

QSet<qint64> cancelledIdsOf(const QList<Invoice>& invoices) { return stornoCancelledInvoiceIds(invoices); }

}  // namespace

InvoiceEditorMode invoiceEditorModeOf(const shell::InvoiceEditorRouteArgs& args) {
  if (args.noShowAppointmentId) return InvoiceEditorMode::noShow;
  if (args.coPaymentPrescriptionId) return InvoiceEditorMode::coPayment;
  // A patient id leads here only without a prescription id; with both set the prescription is
  // edited.
  if (args.manualPatientId && !args.prescriptionId) return InvoiceEditorMode::patient;
  if (!args.prescriptionId) return InvoiceEditorMode::none;
  return InvoiceEditorMode::prescription;
}

// A start exactly at `now` already counts as begun; only a later one is turned away.
bool isBillableAppointment(const Appointment& appointment, const DateTime& now) {
  const QString status = folded(appointment.status);
  if (appointment.deleted || appointment.nonBillable) return false;
  if (status == QLatin1String("canceledbyoffice") || status == QLatin1String("canceledbypatient")) return false;
  // What has not begun has not been done: billing it would invoice a
  // treatment (or a no-show) that may never happen.
  return !appointment.start.isAfter(now);
}

// Looks at the status alone. Deleted, non-billable and future appointments pass here, so they have
// to be filtered with isBillableAppointment as well.
bool countsAsTreated(const Appointment& appointment, bool noShowsBilledAsAppointments) {
  const QString status = folded(appointment.status);
  if (status == QLatin1String("canceledbyoffice") || status == QLatin1String("canceledbypatient")) return false;
  if (status == QLatin1String("didnotshowup") || status == QLatin1String("canceledlate"))
    return noShowsBilledAsAppointments;
  // Any other status counts, including a planned or unknown one.
  return true;
}

bool isActiveEditorInvoice(const Invoice& invoice, const QSet<qint64>& cancelledIds) {
  if (invoice.deleted || folded(invoice.type) == QLatin1String("storno") || invoice.isCancelled()) return false;
  // An invoice without an id cannot be named by a cancellation invoice, so the set is only asked
  // when there is one.
  return !invoice.id || !cancelledIds.contains(*invoice.id);
}

PrescriptionInvoiceChoice findPrescriptionInvoice(const QList<Invoice>& invoices, qint64 prescriptionId) {
  // The ids are gathered from the whole list before the loop narrows it to the prescription, so a
  // cancellation invoice takes effect even if it does not carry this prescription's id itself.
  const QSet<qint64> cancelled = cancelledIdsOf(invoices);
  QList<Invoice> drafts, issued;
  for (const Invoice& inv : invoices) {
    if (inv.prescriptionId != prescriptionId || !isActiveEditorInvoice(inv, cancelled)) continue;
    (folded(inv.status) == QLatin1String("draft") ? drafts : issued) << inv;
  }
  sortForEditor(drafts);
  sortForEditor(issued);
  // Both fields can be filled at once, when a draft exists beside an issued invoice; which of them
  // leads is left to the caller.
  PrescriptionInvoiceChoice choice;
  if (!drafts.isEmpty()) choice.draft = drafts.first();
  if (!issued.isEmpty()) choice.issued = issued.first();
  return choice;
}

std::optional<Invoice> findNoShowInvoice(const QList<Invoice>& invoices, qint64 appointmentId) {
  const QSet<qint64> cancelled = cancelledIdsOf(invoices);
  QList<Invoice> found;
  for (const Invoice& inv : invoices) {
    if (!isActiveEditorInvoice(inv, cancelled) || inv.type != QLatin1String("no_show")) continue;
    // The lists are compared as a whole: for appointment 7, links naming 7 and 8 do not match, nor
    // do empty links.
    if (InvoiceLinks::parse(inv.notes).appointmentIds == QList<qint64>{appointmentId}) found << inv;
  }
  sortForEditor(found);
  if (found.isEmpty()) return std::nullopt;
  return found.first();
}

QString InvoiceEditorLine::toString() const {
  // The description may name a patient's treatment: the text form keeps to numbers.
  return records::TextForm("InvoiceEditorLine")
      .add("id", id)
      .add("quantity", quantity)
      .add("unitPriceCents", unitPriceCents)
      .add("appointmentId", appointmentId)
      .done();
}

InvoiceEditorLine lineOfItem(const InvoiceItem& item) {
  return InvoiceEditorLine{item.id, item.description, item.quantity, item.unitPriceCents, item.appointmentId};
}

qint64 lineTotalCents(const InvoiceEditorLine& line) { return line.quantity * line.unitPriceCents; }

// Negative lines reduce the sum: 3 × 2150 and 1 × -500 give 5950. An empty list gives 0.
qint64 editorTotalCents(const QList<InvoiceEditorLine>& lines) {
  qint64 total = 0;
  for (const InvoiceEditorLine& line : lines) total += lineTotalCents(line);
  return total;
}

// The description alone decides, not an id or a flag, so changing how the fee's text is worded or
// recognised also changes which lines are locked.
bool isDunningFeeLine(const InvoiceEditorLine& line) { return isDunningFeeItem(line.description); }

Result<QList<InvoiceEditorLine>> setLine(const QList<InvoiceEditorLine>& lines, const QString& description,
                                         qint64 quantity, qint64 unitPriceCents, std::optional<int> index) {
  const QString text = description.trimmed();
  // Comes before the other checks, so an empty text with a count of 0 returns the lines unchanged
  // instead of a refusal.
  if (text.isEmpty()) return lines;
  // Guards the accesses to lines[*index] below. An index outside the list is treated like none,
  // and the line is appended.
  const bool replacing = index && *index >= 0 && *index < lines.size();
  if (replacing && isDunningFeeLine(lines[*index])) return Error::refused(QString::fromUtf8(kDunningFeeNotChanged));
  // A count of 0 is no position; it is refused rather than silently made 1.
  if (quantity < 1) return Error::refused(QStringLiteral("Die Menge muss mindestens 1 sein."));
  QList<InvoiceEditorLine> out = lines;
  InvoiceEditorLine line{std::nullopt, text, quantity, unitPriceCents, std::nullopt};
  if (replacing) {
    // The id keeps the edited line tied to its stored item; the appointment keeps it out of the
    // lines that withServiceCount changes.
    line.id = lines[*index].id;
    line.appointmentId = lines[*index].appointmentId;
    out[*index] = line;
  } else {
    out << line;
  }
  return out;
}

Result<QList<InvoiceEditorLine>> removeLine(const QList<InvoiceEditorLine>& lines, int index) {
  if (index < 0 || index >= lines.size()) return lines;
  // Reads lines[index], so the range check has to stay in front of it.
  if (isDunningFeeLine(lines[index])) return Error::refused(QString::fromUtf8(kDunningFeeNotRemoved));
  QList<InvoiceEditorLine> out = lines;
  out.removeAt(index);
  return out;
}

QString noShowLineText(const DateTime& start) {
  return QStringLiteral("Ausfallhonorar für den Termin am ") + germanDate(start);
}

QString coPaymentLineText(const std::optional<DateTime>& prescriptionDate) {
  if (!prescriptionDate) return QStringLiteral("Gesetzliche Zuzahlung");
  return QStringLiteral("Gesetzliche Zuzahlung zur Verordnung vom ") + germanDate(*prescriptionDate);
}

QList<InvoiceEditorLine> buildNoShowFeeLines(const QList<Appointment>& appointments,
                                             const std::function<std::optional<qint64>(const Appointment&)>& feeOf,
                                             bool noShowsBilledAsAppointments) {
  // With this flag countsAsTreated lets the same appointments through as treated, so a fee line
  // here would bill them a second time.
  if (noShowsBilledAsAppointments) return {};
  // The start travels beside the line because the line itself holds the date only as text, which
  // is no use for sorting.
  QList<QPair<DateTime, InvoiceEditorLine>> found;
  for (const Appointment& a : appointments) {
    const QString status = folded(a.status);
    if (status != QLatin1String("didnotshowup") && status != QLatin1String("canceledlate")) continue;
    const std::optional<qint64> fee = feeOf(a);
    // No fee and a fee of 0 both leave the appointment without a line.
    if (!fee || *fee < 1) continue;
    found.append({a.start, InvoiceEditorLine{std::nullopt, noShowLineText(a.start), 1, *fee, a.id}});
  }
  // By the appointments' time: sorting the texts would put the 03.02. before
  // the 15.01. (the day of the month first).
  std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first.isBefore(y.first); });
  QList<InvoiceEditorLine> lines;
  for (const auto& entry : found) lines << entry.second;
  return lines;
}

QString heilpraktikerLineLabel(const AppointmentHeilpraktikerItem& item) {
  return (item.isAnalog ? QStringLiteral("analog ") : QString()) + item.type + QLatin1Char(' ') + item.code +
         QStringLiteral(" – ") + item.name;
}

QList<InvoiceEditorLine> buildHeilpraktikerLines(const QList<AppointmentHeilpraktikerItem>& items) {
  QList<InvoiceEditorLine> lines;
  // Maps text and price to a position in `lines`. Positions stay valid while lines are only
  // appended; pointers into the list might not. Items A, B, A at unchanged prices give A × 2, then
  // B × 1, while A at another price gets its own line.
  QHash<QString, qsizetype> at;
  for (const AppointmentHeilpraktikerItem& item : items) {
    if (item.deleted) continue;
    const QString label = heilpraktikerLineLabel(item);
    const QString key = label + QLatin1Char('|') + QString::number(item.priceCents);
    if (const auto it = at.constFind(key); it != at.constEnd()) {
      lines[*it].quantity += 1;
      continue;
    }
    at.insert(key, lines.size());
    lines << InvoiceEditorLine{std::nullopt, label, 1, item.priceCents, std::nullopt};
  }
  return lines;
}

QString invoiceLineText(const Treatment& treatment, bool professionalAssociationCase) {
  const QString name = treatment.name.trimmed();
  const QString number = treatment.bgPositionNumber.value_or(QString()).trimmed();
  if (!professionalAssociationCase || number.isEmpty()) return name;
  // The number is escaped so that a dot in it matches only a dot, and the lookarounds reject a
  // letter or digit on either side. With number 12, "KG 12" stays as it is, while "KG 123" becomes
  // "12 – KG 123".
  const QRegularExpression whole(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(number) +
                                     QStringLiteral("(?![\\p{L}\\p{N}])"),
                                 QRegularExpression::UseUnicodePropertiesOption);
  if (whole.match(name).hasMatch()) return name;
  return number + QStringLiteral(" – ") + name;
}

// The order matters when both flags are set: the BG price wins, and only if it is missing is the
// self-pay price tried. A price set to 0 counts as set and is used.
qint64 treatmentPriceCents(const Treatment& treatment, bool professionalAssociationCase, bool selfPayer) {
  if (professionalAssociationCase && treatment.bgPriceCents) return *treatment.bgPriceCents;
  if (selfPayer && treatment.selfPayPriceCents) return *treatment.selfPayPriceCents;
  return treatment.priceCents;
}

// Tries three sources in turn and returns the first that yields lines: the treatments recorded at
// the appointments, the prescribed treatments, and last a single general line. The sources are
// never mixed in one result.
QList<InvoiceEditorLine> buildTreatmentLines(const TreatmentLineInputs& inputs) {
  const auto priceOf = [&](const Treatment& t) { return inputs.priceOf ? inputs.priceOf(t) : t.priceCents; };
  {
    // One counter serves all appointments, so units used up by an earlier one are no longer left
    // for a later one. This is why `treated` has to be in order of start.
    PrescriptionUnitCounter counter(inputs.prescribedCounts);
    QList<InvoiceEditorLine> groups;
    QHash<QString, qsizetype> at;
    for (const AppointmentWithDetails& a : inputs.treated) {
      for (const Treatment& t : a.treatments) {
        // Skipped before the counter is asked, so a treatment without a name uses up none of the
        // prescribed units.
        if (t.name.trimmed().isEmpty()) continue;
        const int units = counter.unitsForTreatment(a.appointment, t);
        // Without this, a treatment whose units are used up would leave a line with quantity 0,
        // which setLine would refuse.
        if (units == 0) continue;
        const QString text = invoiceLineText(t, inputs.professionalAssociationCase);
        const qint64 price = priceOf(t);
        // Different treatments with the same text and price share a line: 1 unit and 2 units at
        // 2150 become one line of 3.
        const QString key = text + QLatin1Char('|') + QString::number(price);
        if (const auto it = at.constFind(key); it != at.constEnd()) {
          groups[*it].quantity += units;
        } else {
          at.insert(key, groups.size());
          groups << InvoiceEditorLine{std::nullopt, text, units, price, std::nullopt};
        }
      }
    }
    if (!groups.isEmpty()) {
      // Sorted only after the loop, because `at` holds positions in `groups`. Lines with the same
      // text but different prices keep the order in which they appeared.
      std::stable_sort(groups.begin(), groups.end(),
                       [](const InvoiceEditorLine& x, const InvoiceEditorLine& y) { return x.description < y.description; });
      return groups;
    }
  }
  // Counts the units of the appointments themselves, without the cap by the prescription.
  qint64 total = 0;
  for (const AppointmentWithDetails& a : inputs.treated) total += appointmentUnits(a.appointment);
  if (total > 0 && !inputs.prescribedTreatments.isEmpty()) {
    QList<InvoiceEditorLine> lines;
    for (const Treatment& t : inputs.prescribedTreatments) {
      // A fresh counter for each treatment, so nothing counted for one carries over to the next;
      // each is measured against all treated appointments.
      PrescriptionUnitCounter fresh(inputs.prescribedCounts);
      qint64 quantity = 0;
      for (const AppointmentWithDetails& a : inputs.treated) quantity += fresh.unitsForTreatment(a.appointment, t);
      if (quantity == 0) continue;
      // Unlike the first source, a nameless treatment is kept here under a general text.
      const QString text = t.name.trimmed().isEmpty() ? QStringLiteral("Behandlung")
                                                      : invoiceLineText(t, inputs.professionalAssociationCase);
      lines << InvoiceEditorLine{std::nullopt, text, quantity, priceOf(t), std::nullopt};
    }
    if (!lines.isEmpty()) return lines;
  }
  if (total >= 1 && inputs.heilpraktikerLinesEmpty)
    return {InvoiceEditorLine{std::nullopt, QStringLiteral("Physiotherapeutische Behandlung"), total, 0, std::nullopt}};
  return {};
}

// Counts appointments, not units: a home visit with 2 units is charged once. Statuses are not
// looked at, so the list must already hold treated appointments only.
std::optional<InvoiceEditorLine> buildHomeVisitLine(const QList<Appointment>& treated, std::optional<qint64> feeCents) {
  qint64 visits = 0;
  for (const Appointment& a : treated)
    if (a.homeVisit) ++visits;
  if (!feeCents || *feeCents <= 0 || visits == 0) return std::nullopt;
  return InvoiceEditorLine{std::nullopt, QStringLiteral("Hausbesuch-Pauschale"), visits, *feeCents, std::nullopt};
}

QList<DateTime> withDateAdded(const std::optional<QList<DateTime>>& dates, const QList<DateTime>& defaults,
                              const DateTime& day) {
  // The defaults stand in only when no dates are set. A list that is set but empty stays empty, so
  // the result is then just the new day. A day already present is added again.
  QList<DateTime> out = dates.value_or(defaults);
  out << day;
  std::stable_sort(out.begin(), out.end(), [](const DateTime& a, const DateTime& b) { return a.isBefore(b); });
  return out;
}

QList<DateTime> withDateReplaced(const std::optional<QList<DateTime>>& dates, const QList<DateTime>& defaults,
                                 int index, const DateTime& day) {
  QList<DateTime> out = dates.value_or(defaults);
  // The entry keeps its place even if the dates are then out of order, so the other entries'
  // indexes stay valid.
  if (index >= 0 && index < out.size()) out[index] = day;
  return out;
}

ServiceCountChange withServiceCount(const QList<InvoiceEditorLine>& lines, std::optional<qint64> current,
                                    qint64 defaultCount, qint64 count) {
  // With a default of 6 and no count set, entering 8 turns lines of quantity 6 into 8. Entering 0
  // afterwards removes the count and turns the lines of 8 back into 6. A line of quantity 2 is
  // untouched both times.
  const qint64 previous = current.value_or(defaultCount);
  const std::optional<qint64> next = count >= 1 ? std::optional<qint64>(count) : std::nullopt;
  const qint64 follow = next.value_or(defaultCount);
  ServiceCountChange change{next, lines};
  // Without a count on either side (an invoice with no treatments) no line
  // is the treatment line.
  if (previous < 1 || follow < 1) return change;
  // Only the quantity marks a line as following, so a "Hausbesuch-Pauschale" line of 6 moves along
  // with a treatment line of 6.
  for (InvoiceEditorLine& line : change.lines)
    if (!line.appointmentId && !isDunningFeeLine(line) && line.quantity == previous) line.quantity = follow;
  return change;
}

Result<std::optional<RecipientOverride>> recipientOverrideOf(const std::optional<RecipientOverride>& given,
                                                             const std::optional<RecipientOverride>& defaultRecipient) {
  if (!given) return std::optional<RecipientOverride>();
  // Trimmed before both checks: a name of spaces only is refused, and an address that differs from
  // the default just by outer spaces counts as equal. The salutation may stay empty.
  const RecipientOverride trimmed{given->salutation.trimmed(), given->name.trimmed(), given->street.trimmed(),
                                  given->city.trimmed()};
  if (trimmed.name.isEmpty() || trimmed.street.isEmpty() || trimmed.city.isEmpty())
    return Error::refused(QStringLiteral("Name, Straße sowie PLZ und Ort müssen ausgefüllt sein."));
  if (defaultRecipient && *defaultRecipient == trimmed) return std::optional<RecipientOverride>();
  return std::optional<RecipientOverride>(trimmed);
}

// Ids and appointments are left out, so a line that merely receives its id does not count as a
// change; a different order does. Two lines read "KG|6|2150;Hausbesuch-Pauschale|2|1200".
QString linesSnapshotText(const QList<InvoiceEditorLine>& lines) {
  QStringList parts;
  for (const InvoiceEditorLine& line : lines)
    parts << line.description + QLatin1Char('|') + QString::number(line.quantity) + QLatin1Char('|') +
                 QString::number(line.unitPriceCents);
  return parts.join(QLatin1Char(';'));
}

}  // namespace tolvane
