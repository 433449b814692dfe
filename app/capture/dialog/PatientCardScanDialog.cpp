/*
 * Takes one picture from the capture tabs, replaces the tabs with an analysis view and hands the
 * picture on to the caller. capture() drives this: it stores and shows the raw bytes at once, then
 * waits for the mirror correction if an AI caller is set, and shows the result again only if it
 * differs. The dialog can be closed during that wait, so the coroutine holds a QPointer to it.
 */
#include "capture/dialog/PatientCardScanDialog.h"

#include "capture/dialog/CaptureAnalysisView.h"
#include "core/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/SmallDialogs.h"
#include "ui/routes/Routes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvane::capture {

namespace {
// Kept apart from the lambda that returns it: a co_return there would make the lambda itself a
// coroutine, which could no longer use a plain return to pass on the page's task.
QCoro::Task<void> noHealthCardRead() { co_return; }
}  // namespace

QStringList patientCardScanMessages() {
  return {QStringLiteral("Karte wird gelesen …"), QStringLiteral("Name und Adresse werden erkannt …"),
          QStringLiteral("Kontaktdaten werden zugeordnet …")};
}

PatientCardScanDialog::PatientCardScanDialog(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("PatientCardScanDialog"));
  setMinimumSize(520, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* head = new QHBoxLayout;
  QPointer<PatientCardScanDialog> self(this);
  head->addWidget(new ui::BackIconButton(
      [self] {
        if (self) ui::closeCurrentRoute(self);
      },
      this));
  auto* title = new QLabel(QStringLiteral("Ausweis oder Visitenkarte scannen"), this);
  QFont f = title->font();
  f.setPixelSize(20);
  f.setBold(true);
  title->setFont(f);
  head->addWidget(title, 1);
  column->addLayout(head);
  text_ = new QLabel(QStringLiteral("Halte den Ausweis oder die Visitenkarte vor die Kamera und klicke den Button zum "
                                    "Fotografieren — oder lade ein vorhandenes Bild oder PDF hoch."),
                     this);
  text_->setWordWrap(true);
  column->addWidget(text_);
  auto* area = new QWidget(this);
  area_ = new QStackedLayout(area);
  column->addWidget(area, 1);
  column->setStretchFactor(area, 1);

  CaptureSourceTabsParams tabs;
  tabs.onImage = [self](QByteArray bytes) {
    if (self) launch(self->capture(std::move(bytes)), self.data());
  };
  tabs.onReadCard = [self]() -> QCoro::Task<void> {
    if (self && self->params_.onHealthCard) return self->params_.onHealthCard();
    return noHealthCardRead();
  };
  tabs.showPrivacyNotice = true;
  tabs.allowUpload = true;
  tabs_ = new CaptureSourceTabs(std::move(tabs), params_.parts, area);
  area_->addWidget(tabs_);
}

void PatientCardScanDialog::setCaptured(QByteArray bytes) {
  captured_ = std::move(bytes);
  // Ends at 1 when the picture is kept as captured, and at 2 when the correction returned
  // different bytes.
  ++capturedChanges_;
  // Only the first picture builds the view; a corrected one finds it in place and just replaces
  // the image.
  if (!analysis_) {
    QPointer<PatientCardScanDialog> self(this);
    analysis_ = new CaptureAnalysisView(patientCardScanMessages(), [self] {
      if (self) self->toggleMirrored();
    }, area_->parentWidget());
    area_->addWidget(analysis_);
    area_->setCurrentWidget(analysis_);
    text_->setText(QStringLiteral("Ausweis oder Visitenkarte wird analysiert."));
    // Taking the tabs out of the layout neither hides nor deletes them, hence the separate steps.
    // Deletion is deferred because this runs inside the tabs' own image callback. From here on
    // tabs() returns null.
    area_->removeWidget(tabs_);
    tabs_->hide();
    tabs_->deleteLater();
    tabs_ = nullptr;
  }
  analysis_->picture()->setPicture(*captured_);
  // Applied again with each picture, so a toggle made while the correction was running is kept.
  analysis_->picture()->setMirrored(mirrored_);
}

void PatientCardScanDialog::toggleMirrored() {
  mirrored_ = !mirrored_;
  if (analysis_) analysis_->picture()->setMirrored(mirrored_);
}

QCoro::Task<void> PatientCardScanDialog::capture(QByteArray bytes) {
  // captured_ is never reset, so the first picture wins and later ones are dropped, even if the
  // first was empty.
  if (captured_) co_return;
  QPointer<PatientCardScanDialog> self(this);
  setCaptured(bytes);
  QByteArray corrected = bytes;
  if (params_.ai) {
    QCoro::Task<QByteArray> correcting = correctMirroring(params_.ai, bytes);
    corrected = co_await std::move(correcting);
  }
  // Must come before the next use of a member, since the dialog may be gone after the wait.
  if (!self) co_return;
  if (corrected != bytes) setCaptured(corrected);
  if (params_.onCaptured) co_await params_.onCaptured(corrected);
}

ui::FullWindowDialog* openPatientCardScanDialog(QWidget* context, PatientCardScanDialog::Params params) {
  return ui::FullWindowDialog::open(context, new PatientCardScanDialog(std::move(params)));
}

}  // namespace tolvane::capture
