#include "onboarding/demo/DemoData.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane::onboarding::demo {

namespace {

const QStringList kFemaleNames{"Maria",  "Laura",     "Sophie",    "Emma",    "Hannah",    "Lena",    "Julia",
                               "Sarah",  "Lisa",      "Zuri",      "Marie",   "Nina",      "Clara",   "Johanna",
                               "Katharina", "Melanie", "Sabine",   "Petra",   "Claudia",   "Andrea",  "Nicole",
                               "Christina", "Franziska", "Elena",  "Theresa"};
const QStringList kMaleNames{"Peter",   "Jonas",  "Lukas",     "Felix",   "Paul",     "Max",       "Leon",
                             "Ben",     "Elias",  "Noah",      "Tim",     "Jan",      "Fabian",    "David",
                             "Simon",   "Michael", "Thomas",   "Andreas", "Stefan",   "Markus",    "Daniel",
                             "Christian", "Florian", "Sebastian", "Matthias"};
const QStringList kLastNames{
    "Schneider", "Wagner",  "Hofmann", "Keller",   "Braun",   "Wolf",    "Richter",  "Neumann",    "Schwarz",
    "Zimmermann", "Krüger", "Hartmann", "Lange",   "Schmitt", "Werner",  "Krause",   "Rozod",      "Lehmann",
    "Schmid",    "Vogel",   "Frank",   "Berg",     "Böhm",    "Winkler", "Kaiser",   "Huber",      "Fuchs",
    "Peters",    "Möller",  "Weiß",    "Jung",     "Hahn",    "Schubert", "Roth",    "Beck",       "Lorenz",
    "Baumann",   "Franke",  "Albrecht", "Schuster", "Simon",  "Ludwig",  "Böttcher", "Winter",     "Kraus",
    "Martin",    "Schumacher", "Krämer", "Vogt",   "Stein"};

struct Address {
  const char* city;
  const char* street;
  const char* zip;
};
const Address kAddresses[10] = {
    {"Stuttgart", "Königstraße", "70173"},        {"Stuttgart", "Rotebühlplatz", "70178"},
    {"Stuttgart", "Marienplatz", "70178"},        {"Stuttgart", "Hauptstätter Straße", "70182"},
    {"Stuttgart", "Wilhelmstraße", "70182"},      {"Stuttgart", "Böblinger Straße", "70199"},
    {"Stuttgart", "Vaihinger Straße", "70567"},   {"Stuttgart", "Bahnhofstraße", "70372"},
    {"Gerlingen", "Schillerstraße", "70839"},     {"Ludwigsburg", "Stuttgarter Straße", "71638"},
};

const QStringList kDiagnoses{"Cervikalsyndrom",
                             "Lumbago",
                             "Impingement-Syndrom Schulter",
                             "Gonarthrose",
                             "Zustand nach Kreuzbandplastik",
                             "Epicondylitis humeri radialis",
                             "Ischialgie",
                             "Sprunggelenksdistorsion"};
const QStringList kDoctors{"Dr. med. Sabine Vogel", "Dr. med. Martin Keller", "Dr. med. Ulrike Sommer",
                           "Dr. med. Jens Brandt"};

struct ComplaintTemplate {
  const char* region;
  const char* description;
  int x, y, rx, ry;
  int painLevel;
  QStringList painCharacter;
};
// Indexed by letter A … O.
const QList<ComplaintTemplate>& complaintTemplates() {
  static const QList<ComplaintTemplate> t{
      {"ankle", "Sprunggelenk nach Umknicken", 141, 984, 12, 10, 4, {"dumpf"}},
      {"elbow", "Ellenbogen (Tennisarm)", 330, 425, 12, 14, 5, {"stechend"}},
      {"sacroiliac", "ISG-Blockade", 578, 552, 16, 10, 7, {"stechend"}},
      {"hip", "Hüftschmerzen", 252, 598, 22, 16, 5, {"ziehend"}},
      {"shoulder", "Schulterschmerzen beim Heben des Arms", 122, 264, 18, 14, 6, {"stechend"}},
      {"shoulder", "Schulterschmerzen", 674, 262, 20, 14, 5, {"stechend"}},
      {"sacroiliac", "Ischias", 630, 552, 16, 10, 7, {"ausstrahlend"}},
      {"knee", "Knieschmerzen nach Belastung", 267, 792, 18, 18, 4, {"dumpf"}},
      {"hip", "Hüftschmerzen", 148, 598, 22, 16, 5, {"ziehend"}},
      {"shoulder", "Schulterschmerzen beim Heben des Arms", 276, 264, 18, 14, 6, {"stechend"}},
      {"upper_back", "Verspannung zwischen den Schulterblättern (BWS)", 604, 335, 32, 20, 4, {"drückend"}},
      {"knee", "Knieschmerzen", 139, 792, 18, 18, 5, {"stechend"}},
      {"shoulder", "Schulterschmerzen", 532, 262, 20, 14, 5, {"stechend"}},
      {"neck", "Nackenverspannung (HWS)", 602, 224, 22, 12, 5, {"ziehend"}},
      {"lower_back", "Rückenschmerzen (LWS)", 604, 515, 36, 24, 6, {"ziehend", "dumpf"}},
  };
  return t;
}
const char kComplaintSequence[] = "ONOMNOLKONJOINHOGFNOKLONEDCKHBANOM";
static_assert(sizeof(kComplaintSequence) - 1 == kDemoComplaintCount);

std::optional<QString> blankToNone(const std::optional<QString>& v) {
  if (!v || v->trimmed().isEmpty()) return std::nullopt;
  return v;
}

}  // namespace

const QList<int>& oldPrescriptionPositions() {
  static const QList<int> positions{31, 32, 34, 35, 37, 38};
  return positions;
}
bool isOldPrescriptionPosition(int position) { return oldPrescriptionPositions().contains(position); }

DateTime daysBefore(const DateTime& today, int days, int hour, int minute) {
  return DateTime::local(today.year(), today.month(), today.day() - days, hour, minute);
}

DateTime mondayOf(const DateTime& today) { return daysBefore(today, today.weekday() - 1); }

QString localPartOfName(const QString& name) {
  QString s = name.toLower();
  s.replace(QStringLiteral("ä"), QStringLiteral("ae"));
  s.replace(QStringLiteral("ö"), QStringLiteral("oe"));
  s.replace(QStringLiteral("ü"), QStringLiteral("ue"));
  s.replace(QStringLiteral("ß"), QStringLiteral("ss"));
  static const QRegularExpression other(QStringLiteral("[^a-z0-9]"));
  s.remove(other);
  return s;
}

bool isDemoAddress(const std::optional<QString>& email) {
  return email && email->trimmed().toLower().endsWith(QLatin1Char('@') + kDemoDomain);
}

// ---- practice data ----

namespace {
struct DemoField {
  std::optional<QString> PracticeDataFields::*field;
  std::optional<QString> Office::*column;
  const char* value;
};
const DemoField kDemoFields[] = {
    {&PracticeDataFields::name, &Office::name, "Demo-Praxis"},
    {&PracticeDataFields::street, &Office::street, "Musterstraße"},
    {&PracticeDataFields::houseNumber, &Office::houseNumber, "1"},
    {&PracticeDataFields::zip, &Office::zip, "70173"},
    {&PracticeDataFields::city, &Office::city, "Stuttgart"},
    {&PracticeDataFields::phoneNumber, &Office::phoneNumber, "0711 1234567"},
};
}  // namespace

PracticeDataFields demoPracticeFill(const std::optional<Office>& office) {
  PracticeDataFields out;
  for (const DemoField& f : kDemoFields)
    if (!office || !blankToNone((*office).*f.column)) out.*f.field = QString::fromUtf8(f.value);
  return out;
}

PracticeDataFields demoPracticeDefaults(const Office& office) {
  PracticeDataFields out;
  for (const DemoField& f : kDemoFields) {
    const std::optional<QString>& v = office.*f.column;
    if (v && v->trimmed() == QString::fromUtf8(f.value)) out.*f.field = QString();
  }
  return out;
}

// ---- people ----

QList<Therapist> demoTherapists(qint64 officeId) {
  auto make = [officeId](const char* first, const char* last, const char* gender, const char* image, qint64 color) {
    Therapist t;
    t.firstName = QString::fromUtf8(first);
    t.lastName = QString::fromUtf8(last);
    t.gender = QString::fromUtf8(gender);
    t.imageUrl = QString::fromUtf8(image);
    t.color = color;
    t.roles = QStringLiteral("physiotherapist");
    t.active = true;
    t.officeId = officeId;
    return t;
  };
  return {make("Zuri", "Zaruzo", "female", "asset://assets/images/demo/therapeutin.webp", 0),
          make("Zoz", "Durudev", "male", "asset://assets/images/demo/therapeut.webp", 1)};
}

QList<TherapistWorkingHours> demoWorkingHours(qint64 therapistId, qint64 officeId, int position, const DateTime& now) {
  const bool even = position % 2 == 0;
  const int lastWeekday = even ? 4 : 3;
  const QList<QPair<TimeOfDay, TimeOfDay>> blocks =
      even ? QList<QPair<TimeOfDay, TimeOfDay>>{{{8, 0}, {12, 0}}, {{13, 0}, {16, 0}}}
           : QList<QPair<TimeOfDay, TimeOfDay>>{{{10, 0}, {14, 0}}, {{15, 0}, {19, 0}}};
  QList<TherapistWorkingHours> rows;
  for (int weekday = 0; weekday <= lastWeekday; ++weekday)
    for (const auto& [start, end] : blocks) {
      TherapistWorkingHours h;
      h.createdAt = now;
      h.therapistId = therapistId;
      h.officeId = officeId;
      h.weekday = weekday;
      h.startTime = start;
      h.endTime = end;
      h.weekIndex = 0;
      rows << h;
    }
  return rows;
}

QList<Patient> buildDemoPatients(qint64 officeId, const QList<qint64>& therapistIds, InsuranceScope scope,
                                 const DateTime& today) {
  QList<Patient> out;
  for (int i = 0; i < kDemoPatientCount; ++i) {
    Patient p;
    const bool female = i % 2 == 0;
    p.gender = female ? QStringLiteral("female") : QStringLiteral("male");
    // The male list begins one further, so that patient 1 is "Jonas" and
    // "Peter" closes the list at patient 49: each name is still used once.
    p.firstName = female ? kFemaleNames[i / 2] : kMaleNames[(i / 2 + 1) % 25];
    p.lastName = kLastNames[i % 50];
    const Address& a = kAddresses[i % 10];
    p.street = QString::fromUtf8(a.street);
    p.zip = QString::fromUtf8(a.zip);
    p.city = QString::fromUtf8(a.city);
    p.houseNumber = QString::number((i % 60) + 1);
    p.phoneNumber = QStringLiteral("0170 ") + QString::number(1000000 + i);
    p.email = localPartOfName(p.firstName) + QLatin1Char('.') + localPartOfName(p.lastName) + QLatin1Char('@') +
              kDemoDomain;
    switch (scope) {
      case InsuranceScope::statutoryOnly: p.insuranceType = QStringLiteral("law"); break;
      case InsuranceScope::privateOnly: p.insuranceType = QStringLiteral("private"); break;
      case InsuranceScope::both:
        p.insuranceType = i % 3 == 0 ? QStringLiteral("law") : QStringLiteral("private");
        break;
    }
    if (!therapistIds.isEmpty()) p.therapistId = therapistIds[i % therapistIds.size()];
    p.birthDate = DateTime::local(today.year() - ((7 * i) % 60) - 19, (i % 12) + 1, ((3 * i) % 27) + 1);
    p.birthdayGreetingsEnabled = p.appointmentRemindersEnabled = p.reviewRequestsEnabled = p.recallEmailsEnabled =
        p.newsletterEnabled = true;
    p.coPaymentExempt = p.beihilfe = p.postalDispatch = p.deceased = p.deleted = false;
    p.officeId = officeId;
    out << p;
  }
  return out;
}

// ---- complaints ----

std::optional<DemoComplaint> demoComplaintFor(int j) {
  if (j < 0 || j >= kDemoComplaintCount) return std::nullopt;
  const ComplaintTemplate& t = complaintTemplates()[kComplaintSequence[j] - 'A'];
  const double ox = (((7 * j) % 9) - 4) * t.rx * 0.06;
  const double oy = (((5 * j) % 7) - 3) * t.ry * 0.08;
  Json points = Json::array();
  for (int k = 0; k < 40; ++k) {
    const double tt = k / 39.0;
    const double d = 2 * tt - 1;
    double e = 1 - d * d;
    if (e <= 0) e = 0;
    const double x = (t.x + ox + std::sin(7 * std::numbers::pi * tt) * t.rx * std::sqrt(e)) / 800.0;
    const double y = (t.y + oy + d * t.ry) / 1100.0;
    points.push_back(Json{{"x", x}, {"y", y}});
  }
  return DemoComplaint{QString::fromUtf8(t.description), t.painLevel, t.painCharacter,
                       Json{{"strokes", Json::array({points})}}};
}

// ---- prescriptions and appointments ----

std::optional<qint64> prescriptionOf(const PrescriptionMap& map, qint64 patientId) {
  for (const auto& [patient, prescription] : map)
    if (patient == patientId) return prescription;
  return std::nullopt;
}

void putPrescription(PrescriptionMap& map, qint64 patientId, qint64 prescriptionId) {
  for (auto& entry : map)
    if (entry.first == patientId) {
      entry.second = prescriptionId;
      return;
    }
  map.append({patientId, prescriptionId});
}

QList<int> demoInvoicedPositions(int patientCount, const std::function<bool(int position)>& hasPrescription) {
  QList<int> out;
  for (int position = 0; position < patientCount && out.size() < 9; ++position)
    if (!isOldPrescriptionPosition(position) && hasPrescription(position)) out << position;
  return out;
}

DateTime demoInvoiceDate(const DateTime& today, int c) { return daysBefore(today, 4 * c, 10); }

QList<Prescription> buildDemoPrescriptions(qint64 officeId, const QList<Patient>& patients, const DateTime& today,
                                           const DateTime& now) {
  QList<Prescription> out;
  const QList<int> invoiced = demoInvoicedPositions(int(patients.size()), [](int) { return true; });
  for (int j = 0; j < patients.size(); ++j) {
    const bool old = isOldPrescriptionPosition(j);
    const qsizetype c = invoiced.indexOf(j);
    Prescription p;
    p.date = daysBefore(today, old ? 63 : j % 21);
    // An invoiced prescription precedes its invoice and the appointments it
    // bills, which the calendar pattern places from last week on.
    if (c >= 0) {
      const DateTime beforeInvoice = daysBefore(today, 4 * int(c) + 7);
      const DateTime beforePattern = daysBefore(mondayOf(today), 14);
      p.date = beforeInvoice.isBefore(beforePattern) ? beforeInvoice : beforePattern;
    }
    p.numberOfAppointments = old ? 4 : 6;
    p.insuredType = patients[j].insuranceType.value_or(QString());
    p.diagnosis = kDiagnoses[j % 8];
    p.doctor = kDoctors[j % 4];
    p.patientId = patients[j].id;
    p.officeId = officeId;
    p.createdAt = now;
    out << p;
  }
  return out;
}

namespace {
int appointmentsPerDay(int week, int a, int p) {
  switch (week) {
    case -1:
    case 0: return 2;
    case 1: return a % 4 == 0 ? 1 : 2;
    case 2: return a % 3 == 0 ? 2 : 1;
    case 3: return a % 2 == 0 ? 1 : 0;
    case 4: return a % 4 == 0 ? 1 : 0;
    case 5: return (a % 5 == 0 && p % 2 == 0) ? 1 : 0;
    default: return 0;
  }
}

Appointment demoAppointment(qint64 officeId, qint64 patient, qint64 therapist, qint64 prescription,
                            const DateTime& start, const DateTime& now) {
  Appointment a;
  a.patientId = patient;
  a.therapistId = therapist;
  a.prescriptionId = prescription;
  a.officeId = officeId;
  a.start = start;
  a.end = start.addSeconds(60 * 60);
  a.status = a.end.isBefore(now) ? QStringLiteral("completed") : QStringLiteral("planned");
  a.type = QStringLiteral("physiotherapie");
  return a;
}
}  // namespace

QList<Appointment> buildDemoAppointments(qint64 officeId, const QList<qint64>& therapistIds,
                                         const QList<qint64>& patientIds, const PrescriptionMap& prescriptions,
                                         const DateTime& today, const DateTime& now) {
  QList<Appointment> out;
  const int n = int(patientIds.size());
  const int therapists = int(therapistIds.size());
  if (n == 0 || therapists == 0 || prescriptions.isEmpty()) return out;
  const DateTime monday = mondayOf(today);
  // The last moment an invoiced patient may be treated: its invoice's date.
  QHash<int, DateTime> billedUntil;
  const QList<int> invoiced =
      demoInvoicedPositions(n, [&](int position) { return prescriptionOf(prescriptions, patientIds[position]).has_value(); });
  for (int c = 0; c < invoiced.size(); ++c) billedUntil.insert(invoiced[c], demoInvoiceDate(today, c));
  const auto busy = [&out](qint64 patient, const DateTime& start, const DateTime& end) {
    return std::any_of(out.begin(), out.end(), [&](const Appointment& a) {
      return a.patientId == patient && a.start.isBefore(end) && start.isBefore(a.end);
    });
  };
  // The patient of a slot: the pattern's one, unless its invoice lies
  // before the slot's end; then the next one who may take it.
  const auto patientFor = [&](int position, const DateTime& start) -> std::optional<int> {
    const DateTime end = start.addSeconds(60 * 60);
    for (int step = 0; step < n; ++step) {
      const int candidate = (position + step) % n;
      if (isOldPrescriptionPosition(candidate) || !prescriptionOf(prescriptions, patientIds[candidate])) continue;
      if (billedUntil.contains(candidate) && billedUntil.value(candidate).isBefore(end)) continue;
      if (step > 0 && busy(patientIds[candidate], start, end)) continue;
      return candidate;
    }
    return std::nullopt;
  };
  int s = 0;
  for (int k = -7; k <= 41; ++k) {
    const DateTime day = monday.addDays(k);
    const int wd = day.weekday();
    if (wd > 5) continue;
    const int week = ((k + 7) / 7) - 1;
    for (int p = 0; p < therapists; ++p) {
      const bool even = p % 2 == 0;
      if (!even && wd == 5) continue;
      const int hours[3] = {even ? 9 : 11, even ? 11 : 13, even ? 14 : 16};
      const int minute = even ? 0 : 30;
      const int c = appointmentsPerDay(week, wd + p, p);
      for (int q = 0; q < c; ++q, ++s) {
        if (isOldPrescriptionPosition(s % n) || !prescriptionOf(prescriptions, patientIds[s % n])) continue;
        const DateTime start = DateTime::local(day.year(), day.month(), day.day(), hours[(q + s) % 3], minute);
        const std::optional<int> position = patientFor(s % n, start);
        if (!position) continue;
        const qint64 patient = patientIds[*position];
        out << demoAppointment(officeId, patient, therapistIds[p], *prescriptionOf(prescriptions, patient), start, now);
      }
    }
  }
  // The old prescriptions' four past Tuesdays. Two patients of one
  // therapist are placed two hours apart: at one time they would overlap,
  // and the backend refuses overlapping appointments of a therapist.
  const QList<int>& old = oldPrescriptionPositions();
  for (int m = 0; m < old.size(); ++m) {
    const int position = old[m];
    if (position >= n) continue;
    const auto prescription = prescriptionOf(prescriptions, patientIds[position]);
    if (!prescription) continue;
    const int tp = m % therapists;
    const int hour = (tp % 2 == 0 ? 10 : 11) + 2 * (m / therapists);
    for (const int back : {55, 48, 41, 34}) {
      const DateTime day = monday.addDays(-back);
      Appointment a = demoAppointment(officeId, patientIds[position], therapistIds[tp], *prescription,
                                      DateTime::local(day.year(), day.month(), day.day(), hour, 0), now);
      a.status = QStringLiteral("completed");
      out << a;
    }
  }
  return out;
}

// ---- billing ----

QString demoInvoiceNumber(qint64 officeId, const DateTime& today, int c) {
  return QStringLiteral("R%1%2-%3")
      .arg(today.year() % 100, 2, 10, QLatin1Char('0'))
      .arg(today.month(), 2, 10, QLatin1Char('0'))
      .arg((officeId % 1000) * 100 + c, 5, 10, QLatin1Char('0'));
}

DateTime demoBookingDate(const DateTime& invoiceDate, const DateTime& now) {
  const DateTime plusSix = invoiceDate.addDays(6);
  if (!plusSix.isAfter(now)) return plusSix;
  const DateTime today = now.dateOnly();
  const DateTime yesterday = daysBefore(today, 1, 10);
  if (yesterday.isAfter(invoiceDate)) return yesterday;
  return invoiceDate;
}

QList<Invoice> buildDemoInvoices(qint64 officeId, const QList<qint64>& patientIds, const PrescriptionMap& prescriptions,
                                 qint64 priceCents, InsuranceScope scope, const DateTime& today) {
  static const QStringList kStatuses{QStringLiteral("paid"), QStringLiteral("issued"), QStringLiteral("draft")};
  QList<Invoice> out;
  int c = 0;
  const QList<int> invoiced = demoInvoicedPositions(
      int(patientIds.size()), [&](int position) { return prescriptionOf(prescriptions, patientIds[position]).has_value(); });
  for (const int position : invoiced) {
    const auto prescription = prescriptionOf(prescriptions, patientIds[position]);
    Invoice inv;
    inv.status = kStatuses[c % 3];
    if (inv.status != QLatin1String("draft")) inv.publicInvoiceNumber = demoInvoiceNumber(officeId, today, c);
    inv.createdAt = demoInvoiceDate(today, c);
    if (inv.status != QLatin1String("draft")) inv.issuedAt = inv.createdAt;
    inv.patientId = patientIds[position];
    inv.prescriptionId = *prescription;
    inv.officeId = officeId;
    inv.payerType = scope == InsuranceScope::statutoryOnly ? QStringLiteral("insurance") : QStringLiteral("self_pay");
    inv.type = QStringLiteral("prescription");
    inv.currency = QStringLiteral("EUR");
    inv.totalCents = 2 * priceCents;
    out << inv;
    ++c;
  }
  return out;
}

QList<BankTransaction> buildDemoExtraTransactions(qint64 officeId, const QStringList& names,
                                                  const std::optional<DemoIssuedInvoice>& issued,
                                                  const DateTime& today, const DateTime& now) {
  const QString fallback = names.isEmpty() ? QStringLiteral("Max Mustermann") : names[names.size() / 2];
  const QString last = names.isEmpty() ? QStringLiteral("Max Mustermann") : names.last();
  auto make = [&](const QString& key, double amount, const QString& purpose, const QString& counterparty, int daysBack,
                  const QString& status = QStringLiteral("unmatched"),
                  const QString& bookingText = QStringLiteral("Gutschrift")) {
    BankTransaction t;
    t.createdAt = now;
    t.updatedAt = now;
    t.officeId = officeId;
    t.externalId = QStringLiteral("demo-extra-") + key;
    t.hash = QStringLiteral("demo-extra-%1-%2").arg(key).arg(officeId);
    t.matchingStatus = status;
    t.amount = amount;
    t.currency = QStringLiteral("EUR");
    t.purpose = purpose;
    t.bookingText = bookingText;
    t.counterpartyName = counterparty;
    t.counterpartyIban = QStringLiteral("DE00 0000 0000 0000 0000 00");
    t.bookingDate = t.valueDate = daysBefore(today, daysBack, 9);
    return t;
  };
  QList<BankTransaction> out;
  if (issued)
    out << make(QStringLiteral("partial"), std::round(issued->totalCents / 2.0) / 100.0,
                QStringLiteral("Teilzahlung ") + issued->number,
                issued->patientName.isEmpty() ? fallback : issued->patientName, 2);
  out << make(QStringLiteral("unclear"), 70.00, QStringLiteral("Physiotherapie Behandlung"), fallback, 3);
  out << make(QStringLiteral("insurer"), 412.80,
              QStringLiteral("Sammelzahlung Heilmittel Abrechnungszeitraum %1/%2")
                  .arg(today.month(), 2, 10, QLatin1Char('0'))
                  .arg(today.year()),
              QStringLiteral("AOK Baden-Württemberg"), 1, QStringLiteral("unmatched"),
              QStringLiteral("Sammelüberweisung"));
  out << make(QStringLiteral("course"), 120.00, QStringLiteral("Kursgebühr Rückenschule"), last, 5,
              QStringLiteral("other_output"));
  return out;
}

// ---- messages ----

QString demoHtmlBody(const QString& text) {
  QString body = text;
  body.replace(QStringLiteral("\n\n"), QStringLiteral("</p><p>"));
  body.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
  return QStringLiteral("<p>") + body + QStringLiteral("</p>");
}

namespace {

// The demo's messages of one practice on one day: held for approval, sent (or
// failed), and letters.
struct DemoMessageKit {
  qint64 officeId;
  DateTime today;

  SentEmail base(const QString& key, const DemoRecipient& to) const {
    SentEmail m;
    m.officeId = officeId;
    m.patientId = to.id;
    m.metadata = Json{{"demo_key", toStd(key)}};
    return m;
  }
  SentEmail held(const QString& key, const DemoRecipient& to, const QString& identifier, const QString& holdKind,
                 const QString& title, const QString& subject, int d, const QString& text) const {
    SentEmail m = base(key, to);
    m.status = QStringLiteral("pending");
    m.provider = QStringLiteral("resend");
    m.recipientEmail = to.email;
    m.createdAt = m.updatedAt = daysBefore(today, d, 7);
    m.templateIdentifier = identifier;
    m.templateTitle = title;
    m.subject = subject;
    m.body = demoHtmlBody(text);
    m.metadata["hold_kind"] = toStd(holdKind);
    m.metadata["body_text"] = toStd(text);
    return m;
  }
  SentEmail sent(const QString& key, const DemoRecipient& to, const QString& identifier, const QString& title,
                 const QString& subject, int d, const QString& text,
                 std::optional<QString> error = std::nullopt) const {
    SentEmail m = base(key, to);
    m.status = error ? QStringLiteral("failed") : QStringLiteral("sent");
    m.provider = QStringLiteral("resend");
    m.recipientEmail = to.email;
    m.createdAt = m.updatedAt = daysBefore(today, d, (d % 9) + 8);
    if (!error) m.sentAt = m.createdAt;
    m.errorMessage = error;
    m.templateIdentifier = identifier;
    m.templateTitle = title;
    m.subject = subject;
    m.body = demoHtmlBody(text);
    return m;
  }
  SentEmail letter(const QString& key, const DemoRecipient& to, const DemoInvoiceRef* invoice, const QString& subject,
                   int d, bool open) const {
    SentEmail m = base(key, to);
    m.provider = QStringLiteral("letter");
    m.templateTitle = QStringLiteral("Briefversand");
    m.recipientEmail = QString();
    m.body = QString();
    m.templateIdentifier = invoice ? QStringLiteral("invoice") : QStringLiteral("other");
    m.createdAt = m.updatedAt = daysBefore(today, d, 10);
    m.status = open ? QStringLiteral("pending") : QStringLiteral("sent");
    if (!open) m.sentAt = m.createdAt.addSeconds(3 * 3600);
    m.subject = subject;
    m.metadata["channel"] = "letter";
    if (invoice && invoice->id) m.metadata["invoice_id"] = *invoice->id;
    return m;
  }
};

}  // namespace

QList<SentEmail> buildDemoMessages(qint64 officeId, const QList<DemoRecipient>& recipients,
                                   const QList<DemoInvoiceRef>& issued, const QList<DemoInvoiceRef>& paid,
                                   const DateTime& today) {
  QList<SentEmail> out;
  if (recipients.isEmpty()) return out;
  const int r = int(recipients.size());
  auto recipient = [&](int k) -> const DemoRecipient& { return recipients[k % r]; };
  // A message about an invoice goes to the invoice's own patient, never to
  // a stand-in: e-mails only about invoices of patients with an address.
  auto hasRecipient = [&](const DemoInvoiceRef& invoice) {
    return std::any_of(recipients.begin(), recipients.end(),
                       [&](const DemoRecipient& x) { return x.id == invoice.patientId; });
  };
  auto recipientOf = [&](qint64 patientId) -> const DemoRecipient& {
    return *std::find_if(recipients.begin(), recipients.end(),
                         [&](const DemoRecipient& x) { return x.id == patientId; });
  };
  QList<DemoInvoiceRef> mailedIssued, mailedPaid;
  for (const DemoInvoiceRef& i : issued)
    if (hasRecipient(i)) mailedIssued << i;
  for (const DemoInvoiceRef& i : paid)
    if (hasRecipient(i)) mailedPaid << i;
  const DemoMessageKit kit{officeId, today};
  const QString hello = QStringLiteral("Hallo ");
  const DemoInvoiceRef* firstIssued = issued.isEmpty() ? nullptr : &issued.first();
  const DemoInvoiceRef* firstPaid = paid.isEmpty() ? nullptr : &paid.first();
  const DemoInvoiceRef* firstMailedIssued = mailedIssued.isEmpty() ? nullptr : &mailedIssued.first();

  if (firstMailedIssued) {
    firstIssued = firstMailedIssued;
    const DemoRecipient& to = recipientOf(firstIssued->patientId);
    SentEmail m =
        kit.held(QStringLiteral("held-payment-reminder"), to, QStringLiteral("invoice_reminder"),
                 QStringLiteral("payment_reminder"), QStringLiteral("Zahlungserinnerung"),
                 QStringLiteral("Zahlungserinnerung zu Rechnung ") + firstIssued->number, 0,
                 hello + to.firstName + QStringLiteral(",\n\nzu unserer Rechnung ") + firstIssued->number +
                     QStringLiteral(" ist noch kein Zahlungseingang verbucht. Falls du bereits überwiesen hast, "
                                    "betrachte diese Nachricht bitte als gegenstandslos.\n\nViele Grüße\ndein "
                                    "Praxisteam"));
    if (firstIssued->id) m.metadata["invoice_id"] = *firstIssued->id;
    out << m;
  }
  out << kit.held(
      QStringLiteral("held-birthday"), recipient(7), QStringLiteral("birthday"), QStringLiteral("birthday"),
      QStringLiteral("Geburtstagsgruß"), QStringLiteral("Alles Gute zum Geburtstag!"), 0,
      hello + recipient(7).firstName +
          QStringLiteral(",\n\nwir wünschen dir alles Gute zum Geburtstag und vor allem Gesundheit!\n\nDein "
                         "Praxisteam"));
  out << kit.held(QStringLiteral("held-review"), recipient(12), QStringLiteral("review_request"),
                  QStringLiteral("review_request"), QStringLiteral("Bewertungsanfrage"),
                  QStringLiteral("Wie zufrieden warst du mit deiner Behandlung?"), 1,
                  hello + recipient(12).firstName +
                      QStringLiteral(",\n\ndeine Behandlung bei uns ist abgeschlossen. Wir würden uns sehr über eine "
                                     "kurze Bewertung freuen.\n\nDein Praxisteam"));
  out << kit.held(QStringLiteral("held-recall"), recipient(19), QStringLiteral("recall"), QStringLiteral("recall"),
                  QStringLiteral("Folgerezept-Erinnerung"), QStringLiteral("Brauchst du ein Folgerezept?"), 1,
                  hello + recipient(19).firstName +
                      QStringLiteral(",\n\ndeine letzte Behandlungsserie liegt ein paar Wochen zurück. Wenn die "
                                     "Beschwerden wiederkommen, lass dir gern ein Folgerezept ausstellen — wir finden "
                                     "dann schnell neue Termine.\n\nDein Praxisteam"));
  for (int g = 0; g < mailedPaid.size(); ++g) {
    const DemoInvoiceRef& invoice = mailedPaid[g];
    const DemoRecipient& to = recipientOf(invoice.patientId);
    SentEmail m = kit.sent(QStringLiteral("mail-invoice-%1").arg(g), to, QStringLiteral("invoice"),
                           QStringLiteral("Rechnung"), QStringLiteral("Deine Rechnung ") + invoice.number, 4 * g + 3,
                           QStringLiteral("Hallo,\n\nanbei findest du deine Rechnung ") + invoice.number +
                               QStringLiteral(".\n\nDein Praxisteam"));
    if (invoice.id) m.metadata["invoice_id"] = *invoice.id;
    out << m;
  }
  for (int j = 0; j < 4; ++j)
    out << kit.sent(QStringLiteral("mail-new-appointments-%1").arg(j), recipient(3 * j + 1),
                    QStringLiteral("new_appointments"), QStringLiteral("Neue Termine"), QStringLiteral("Deine Termine"),
                    2 * j + 1,
                    hello + recipient(3 * j + 1).firstName +
                        QStringLiteral(",\n\nhier sind deine neuen Termine. Den Kalendereintrag findest du im "
                                       "Anhang.\n\nDein Praxisteam"));
  out << kit.sent(QStringLiteral("mail-reminder"), recipient(9), QStringLiteral("appointment_reminder"),
                  QStringLiteral("Terminerinnerung"), QStringLiteral("Erinnerung an deinen Termin morgen"), 1,
                  hello + recipient(9).firstName +
                      QStringLiteral(",\n\nwir erinnern dich an deinen Termin morgen.\n\nDein Praxisteam"));
  out << kit.sent(
      QStringLiteral("mail-failed"), recipient(14), QStringLiteral("new_appointments"), QStringLiteral("Neue Termine"),
      QStringLiteral("Deine Termine"), 2,
      hello + recipient(14).firstName + QStringLiteral(",\n\nhier sind deine neuen Termine.\n\nDein Praxisteam"),
      QStringLiteral("Postfach des Empfängers ist voll"));
  const QString overview = QStringLiteral("Terminübersicht");
  // An invoice's letter goes to the invoice's patient (a letter needs no
  // e-mail address); a letter without invoice to anybody.
  const auto letterTo = [&](const DemoInvoiceRef* invoice, int otherwise) {
    return invoice ? DemoRecipient{invoice->patientId, {}, {}, {}} : recipient(otherwise);
  };
  out << kit.letter(QStringLiteral("letter-open"), letterTo(firstIssued, 21), firstIssued,
                    firstIssued ? QStringLiteral("Rechnung ") + firstIssued->number : overview, 0, true);
  out << kit.letter(QStringLiteral("letter-sent-1"), letterTo(firstPaid, 26), firstPaid,
                    firstPaid ? QStringLiteral("Rechnung ") + firstPaid->number : overview, 6, false);
  out << kit.letter(QStringLiteral("letter-sent-2"), recipient(33), nullptr, overview, 12, false);
  return out;
}

// ---- requests ----

const QStringList& demoFeedbackTexts() {
  static const QStringList texts{
      QStringLiteral("Die Behandlung war super, nur die Wartezeit im Wartezimmer war an zwei Terminen recht lang."),
      QStringLiteral("Ich hätte mir gewünscht, die Übungen für zu Hause einmal schriftlich zu bekommen."),
      QStringLiteral("Sehr freundliches Team! Die Parkplatzsituation vor der Praxis ist leider schwierig."),
  };
  return texts;
}

QList<WaitlistEntry> buildDemoWaitlist(qint64 officeId, const QList<qint64>& patientIds,
                                       const QList<qint64>& therapistIds, const DateTime& now) {
  struct Row {
    const char* availability;
    qint64 minutes;
    const char* note;
    const char* urgency;
  };
  static const Row kRows[3] = {
      {"Montags und mittwochs ab 16 Uhr", 60, "Möchte möglichst zeitnah starten.", "high"},
      {"Dienstag- und Donnerstagvormittag", 30, "Nur vormittags, danach Schicht.", "normal"},
      {"Freitags ab 14 Uhr, sonst flexibel", 60, "", "normal"},
  };
  QList<WaitlistEntry> out;
  const int n = int(patientIds.size());
  if (n < 3) return out;
  for (int j = 0; j < 3; ++j) {
    WaitlistEntry e;
    e.patientId = patientIds[n - 1 - j];
    if (!therapistIds.isEmpty()) e.preferredTherapistId = therapistIds[j % therapistIds.size()];
    e.availabilityText = QString::fromUtf8(kRows[j].availability);
    e.appointmentMinutes = kRows[j].minutes;
    e.note = QString::fromUtf8(kRows[j].note);
    e.urgency = QString::fromUtf8(kRows[j].urgency);
    e.durationDays = 14;
    e.availabilitySlots = QStringLiteral("[]");
    e.createdAt = now;
    e.officeId = officeId;
    out << e;
  }
  return out;
}

}  // namespace tolvane::onboarding::demo
