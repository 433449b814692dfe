/*
 * Report data becomes a therapyReportLetter of plain strings, which writeTherapyReportPdf lays out
 * as blocks and turns into PDF bytes. The service's buildPdf joins these two steps, after fetching
 * the practice and its logo through the functions in TherapyReportOutputs. Both print and download
 * build first, then hand the bytes out, and call fileReport only after that, so the filed document
 * is the same PDF the user received. The service keeps no state apart from those functions.
 */
#include "examinations/reports/TherapyReportPdf.h"

#include "core/Log.h"
#include "documents/PdfLayoutContext.h"
#include "documents/letters/CoPaymentLetters.h"
#include "examinations/reports/TherapyReportText.h"
#include "model/Salutations.h"

#include <QtGlobal>

#include <stdexcept>

namespace tolvane::examinations {

using namespace documents;

namespace {

inline constexpr const char* kPrintedNote = "Automatisch abgelegt beim Drucken des Therapieberichts.";
inline constexpr const char* kDownloadedNote = "Automatisch abgelegt beim Herunterladen des Therapieberichts.";

// Trimming covers a missing half of the name: an empty first name with "Muster" gives "Muster",
// without the leading blank.
QString patientName(const Patient& patient) { return (patient.firstName + QLatin1Char(' ') + patient.lastName).trimmed(); }

}  // namespace

// The variable is read on every call, and a value of blanks only counts as no address.
QString productFooterLine() {
  const QString address = qEnvironmentVariable("TOLVANE_PRODUCT_WEB_ADDRESS").trimmed();
  const QString name = QStringLiteral("Wir arbeiten mit Tolvane Praxissoftware");
  return address.isEmpty() ? name : name + QStringLiteral(" · ") + address;
}

// `at` dates both the place line and the treatment sentence, so the two can't disagree.
TherapyReportLetter therapyReportLetter(const TherapyReportData& data, const Office& office, QByteArray logo,
                                        const DateTime& at) {
  const Prescription& rx = data.prescription.prescription;
  TherapyReportLetter letter;
  letter.office = office;
  letter.logo = std::move(logo);
  letter.recipientLines = doctorAddressLines(rx);
  letter.fax = pdfSafeText(doctorFaxNumber(rx));
  letter.placeAndDate = placeAndDateLine(office, at);
  letter.title = therapyReportTitle(data.patient.birthDate, patientName(data.patient), therapyReportKind(rx));
  const QString salutation = pdfSafeText(data.salutation.trimmed());
  // Emptiness is tested after trimming and pdfSafeText, so the default also steps in when nothing
  // is left of a typed salutation.
  letter.salutation = salutation.isEmpty() ? QString::fromUtf8(kDefaultSalutation) : salutation;
  letter.introLines = {referralThanksLine(data.patient.gender), treatmentSentence(data.prescription, at)};
  for (const auto& [label, text] : data.sections) {
    QString bare = label;
    // Takes off one colon at most: "Befund:" becomes "Befund", and a label without a colon stays
    // as it is.
    if (bare.endsWith(QLatin1Char(':'))) bare.chop(1);
    letter.sections.append({bare, text});
  }
  letter.therapistName = data.therapistName;
  return letter;
}

QByteArray writeTherapyReportPdf(const TherapyReportLetter& letter, bool forPrint) {
  // The stationery flag is changed on a copy, and before the layout context is created from it.
  // The footer further down uses the same copy, so the top and the foot of the page follow one
  // setting.
  Office paper = letter.office;
  if (!forPrint) paper.usesOwnLetterStationery = false;
  const PdfLayoutContext c = PdfLayoutContext::create(paper, letter.logo);
  const PdfTextStyle body = c.textStyle({.size = 10});
  const auto text = [](const QString& t) { return replaceLongDashes(t); };
  PdfTextOptions right;
  right.align = PdfTextAlign::right;
  const PdfTextStyle info = c.textStyle({.size = 9, .color = c.palette().muted});
  QList<PdfBlock> infoLines;
  // The fax line appears only together with an address; a fax number without recipient lines is
  // left out.
  if (!letter.recipientLines.isEmpty() && !letter.fax.isEmpty())
    infoLines << pdfText(text(QStringLiteral("per Fax an: ") + letter.fax), info, right) << pdfGap(0, 3);
  infoLines << pdfText(text(letter.placeAndDate), info, right);
  QStringList recipients;
  for (const QString& line : letter.recipientLines) recipients << text(line);

  QList<PdfBlock> blocks{c.letterhead(),
                         c.addressWindow(recipients, pdfColumn(infoLines, {.cross = PdfCrossAxis::stretch,
                                                                           .fillMain = false})),
                         pdfGap(0, 5 * kPdfMm),
                         letterTitleText(c, text(letter.title), 15),
                         pdfGap(0, 12),
                         pdfText(text(letter.salutation), body),
                         pdfGap(0, 4)};
  for (const QString& line : letter.introLines)
    if (!line.trimmed().isEmpty()) blocks << pdfText(text(line), body);
  // A section with a blank label still prints its text, only without the small heading and its
  // gap. Empty content isn't filtered here; the caller has to leave such sections out.
  for (const auto& [label, content] : letter.sections) {
    blocks << pdfGap(0, 10);
    if (!label.trimmed().isEmpty()) blocks << c.smallLabel(text(label).toUpper()) << pdfGap(0, 3);
    blocks << pdfText(text(content), body);
  }
  QList<PdfBlock> closing{pdfText(QStringLiteral("Mit freundlichen Grüßen"), body)};
  if (!letter.therapistName.trimmed().isEmpty())
    closing << pdfGap(0, 4) << pdfText(text(letter.therapistName.trimmed()), body);
  // The greeting and the name form one block, so a page break can't separate them.
  blocks << pdfGap(0, 20)
         << pdfKeepTogether(pdfColumn(closing, {.cross = PdfCrossAxis::stretch, .fillMain = false}));

  const Office office = paper;
  const PdfFontSet fonts = c.fonts();
  const QColor ink = c.palette().ink;
  const QColor faint = c.palette().faint;
  const PdfTextStyle product = c.textStyle({.size = 7, .color = faint});
  PdfPageRun run;
  run.theme = c.pageTheme();
  run.body = blocks;
  // The footer is stored in the plan and called with a page number and the page count, so it
  // captures its values by copy and holds no reference to the layout context. The product line is
  // added whatever the stationery flag says.
  run.footer = [office, fonts, ink, product, right](int n, int count) {
    PdfFooterOptions options;
    options.color = ink;
    return pdfColumn({buildPdfFooter(fonts.regular, fonts.medium, office, n, count, options), pdfGap(0, 4),
                      pdfText(productFooterLine(), product, right)},
                     {.cross = PdfCrossAxis::stretch, .fillMain = false});
  };
  PdfDocumentPlan plan;
  plan.title = QStringLiteral("Therapiebericht");
  plan.runs.append(run);
  return writePdfDocument(plan);
}

TherapyReportPdfService::TherapyReportPdfService(TherapyReportOutputs outputs) : outputs_(std::move(outputs)) {
  // buildPdf and fileReport call `now` without checking it, so an unset clock must be replaced
  // here; calling an empty std::function throws.
  if (!outputs_.now) outputs_.now = [] { return DateTime::now(); };
}

QCoro::Task<std::optional<QByteArray>> TherapyReportPdfService::buildPdf(TherapyReportData data, bool forPrint) const {
  // The coroutine works on its own copy of the functions, so nothing after a suspension reads a
  // member and the service object need not outlive the task. The other coroutines of this class do
  // the same.
  const TherapyReportOutputs outputs = outputs_;
  const std::optional<Office> office = outputs.office ? outputs.office() : std::nullopt;
  if (!office) co_return std::nullopt;
  QByteArray logo;
  if (outputs.loadLogo) {
    // The try spans the call as well as the await, so a loader that throws at once is handled like
    // one that fails later.
    try {
      QCoro::Task<QByteArray> loading = outputs.loadLogo(*office);
      logo = co_await std::move(loading);
    } catch (...) {
      logo.clear();  // the letter goes out without the logo
    }
  }
  co_return writeTherapyReportPdf(therapyReportLetter(data, *office, std::move(logo), outputs.now()), forPrint);
}

QCoro::Task<bool> TherapyReportPdfService::fileReport(QByteArray pdf, QString note, Patient patient) const {
  const TherapyReportOutputs outputs = outputs_;
  // A patient without an id can't be filed; this yields false rather than an exception, which
  // download reports as savedNotFiled.
  if (!patient.id || !outputs.fileDocument) co_return false;
  QCoro::Task<bool> filing =
      outputs.fileDocument(patient.officeId, *patient.id, std::move(pdf), therapyReportDocumentTitle(outputs.now()),
                           std::move(note));
  co_return co_await std::move(filing);
}

QCoro::Task<FiledPrint> TherapyReportPdfService::print(QPointer<QWidget> context, TherapyReportData data) const {
  const TherapyReportOutputs outputs = outputs_;
  const TherapyReportPdfService self(outputs);
  // The patient and the file name must be taken before `data` is moved into buildPdf below.
  const Patient patient = data.patient;
  const QString name = therapyReportFileName(data.prescription.prescription);
  QCoro::Task<std::optional<QByteArray>> building = self.buildPdf(std::move(data), true);
  const std::optional<QByteArray> pdf = co_await std::move(building);
  // No practice gives `unreadable`, while a missing print function gives `failed`; neither case
  // files anything.
  if (!pdf) co_return FiledPrint{PrintResult::unreadable, false, false};
  if (!outputs.printPdf) co_return FiledPrint{PrintResult::failed, false, false};
  const QByteArray bytes = *pdf;
  // Filing is only prepared here and passed on as a step, to be run by fileAfterHandOver. The
  // lambda owns copies of the service, the bytes and the patient, since it runs later.
  FilingStep file = [self, bytes, patient]() {
    return self.fileReport(bytes, QString::fromUtf8(kPrintedNote), patient);
  };
  QCoro::Task<PrintResult> printing = outputs.printPdf(context, bytes, name);
  QCoro::Task<FiledPrint> filed = fileAfterHandOver(std::move(printing), std::move(file));
  co_return co_await std::move(filed);
}

QCoro::Task<TherapyReportSaveOutcome> TherapyReportPdfService::download(QPointer<QWidget> context,
                                                                       TherapyReportData data) const {
  const TherapyReportOutputs outputs = outputs_;
  const TherapyReportPdfService self(outputs);
  const Patient patient = data.patient;
  const QString name = therapyReportFileName(data.prescription.prescription);
  QCoro::Task<std::optional<QByteArray>> building = self.buildPdf(std::move(data), false);
  const std::optional<QByteArray> pdf = co_await std::move(building);
  // Unlike print, which has a result value for this case, download throws, so callers must be
  // ready for an exception as well as for notSaved.
  if (!pdf) throw std::runtime_error("Keine Praxisdaten für den Therapiebericht.");
  if (!outputs.savePdf) co_return TherapyReportSaveOutcome::notSaved;
  QCoro::Task<bool> saving = outputs.savePdf(context, *pdf, name);
  // When savePdf returns false, the method ends here and no document is filed.
  if (!co_await std::move(saving)) co_return TherapyReportSaveOutcome::notSaved;
  bool filed = false;
  // By now the file has been saved, so a filing error is logged and must not escape: the caller
  // would take it for a failed save. `filed` stays false and the outcome becomes savedNotFiled,
  // the same as when fileReport returns false.
  try {
    QCoro::Task<bool> filing = self.fileReport(*pdf, QString::fromUtf8(kDownloadedNote), patient);
    filed = co_await std::move(filing);
  } catch (const std::exception& e) {
    log(QStringLiteral("Therapiebericht nicht abgelegt: ") + QString::fromUtf8(e.what()));
  }
  co_return filed ? TherapyReportSaveOutcome::savedAndFiled : TherapyReportSaveOutcome::savedNotFiled;
}

}  // namespace tolvane::examinations
