#pragma once
// Small views screens place where they need them: the version label, the
// list of a multi-select field, a hover region, the preview of a sent
// item's PDF and the name text of an appointment. UI thread only.

#include "model/FeatureEnums.h"
#include "model/Patient.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane::ui {

class AnchoredPanelLayer;

// The version compiled in from the project's version.
QString compiledAppVersion();
// "Version " + the version; empty while the version is empty.
QString versionLabelText(const QString& version);

class VersionLabel : public QWidget {
  Q_OBJECT
 public:
  explicit VersionLabel(QColor color, QString version = compiledAppVersion(), QWidget* parent = nullptr);
  QString text() const;
};

// Opens the multi-select list under `field`: as wide as the field, 4 below
// it (also near the window's bottom), open while every toggle is reported
// at once; a tap beside it closes it.
AnchoredPanelLayer* openMultiSelectDropdown(QWidget* field, QVariantList options, QVariantList selected,
                                            std::function<QString(const QVariant&)> label,
                                            std::function<void(const QVariant&, bool)> onChanged);

// Renders page `index` of the PDF at a width; what a sent item's loader
// supplies when it has a PDF.
using PdfPageRenderer = std::function<QImage(int index, int width)>;
using SentItemPdfLoader = std::function<QCoro::Task<std::optional<PdfPageRenderer>>()>;

class SentItemPdfView : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kNoPdfText = QStringLiteral("Zu diesem Brief liegt kein PDF vor.");
  SentItemPdfView(SentItemPdfLoader loader, QColor background, QColor progressColor,
                  std::function<QWidget*(QWidget* parent, PdfPageRenderer)> preview, QWidget* parent = nullptr);
  enum class State { loading, preview, none };
  State state() const { return state_; }

 Q_SIGNALS:
  void stateChanged();

 private:
  QCoro::Task<void> run(SentItemPdfLoader loader);
  void setContent(QWidget* content);
  QColor background_;
  std::function<QWidget*(QWidget*, PdfPageRenderer)> preview_;
  State state_ = State::loading;
  QWidget* content_ = nullptr;
};

// The appointment's patient name for the variant, centred, in the
// secondary small text style; initialsStacked shows its two lines without
// wrapping, the others wrap up to maxLines.
class AppointmentNameText : public QWidget {
  Q_OBJECT
 public:
  AppointmentNameText(const Patient* patient, AppointmentNameVariant variant, int maxLines, QWidget* parent = nullptr);
  QString text() const { return text_; }
  // The lines drawn at the current width.
  QStringList shownLines() const;
  int lineLimit() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList linesFor(int width) const;
  QString text_;
  AppointmentNameVariant variant_;
  int maxLines_;
};

}  // namespace tolvane::ui
