#pragma once
// Small choice dialogs that feature screens open: the photo actions of a
// person (PhotoActionSheet), the paper format of printed appointment lists
// (PrintFormatChoice, showPrintFormatDialog) and the form of address
// (SalutationChoice). They change nothing themselves; the callers act on
// the answer. UI thread only.

#include "model/StoredEnums.h"
#include "ui/feedback/Dialog.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::ui {

struct PhotoActionSheetParams {
  QString title;
  QWidget* preview = nullptr;  // taken over
  bool hasPicture = false;
  std::function<void()> onTakePhoto;
  std::function<void()> onUpload;
  std::function<void()> onDelete;
  std::function<void()> onCreateAvatar;
  std::optional<QColor> backgroundColor;  // none: secondaryColor
  std::optional<QColor> accentColor;
};

// The sheet's content: title, preview and the buttons that apply. Each
// button closes the dialog first, then runs its action.
class PhotoActionSheet : public QWidget {
  Q_OBJECT
 public:
  explicit PhotoActionSheet(PhotoActionSheetParams params, QWidget* parent = nullptr);
  // The labels of the offered buttons, in order.
  QStringList buttonLabels() const;
  QWidget* button(const QString& label) const;
  QColor titleColor() const { return titleColor_; }
  QColor background() const { return background_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor background_;
  QColor titleColor_;
  QList<QPair<QString, QWidget*>> buttons_;
};

// Opens the sheet as a modal dialog; completes when it has closed.
QCoro::Task<void> showPhotoActionSheet(QWidget* context, PhotoActionSheetParams params);

// The three formats in a row of tiles keyed "print_format_<stored value>".
class PrintFormatChoice : public QWidget {
  Q_OBJECT
 public:
  PrintFormatChoice(AppointmentPrintFormat value, std::function<void(AppointmentPrintFormat)> onChanged,
                    QWidget* parent = nullptr);
  void setValue(AppointmentPrintFormat value);
  AppointmentPrintFormat value() const { return value_; }
  QWidget* tile(AppointmentPrintFormat format) const;

 private:
  AppointmentPrintFormat value_;
  std::function<void(AppointmentPrintFormat)> onChanged_;
  QList<QWidget*> tiles_;
};

// The page outline's height in a tile: 44 (A4), 31 (A5), 22 (A6); its width
// is the height / 1.414.
QSizeF printFormatPageOutline(AppointmentPrintFormat format);
// "In welchem Format sollen die Termine gespeichert|gedruckt werden? …"
QString printFormatQuestion(bool forDownload);
AppDialogParams printFormatDialogParams(std::shared_ptr<AppointmentPrintFormat> format, bool forDownload);

// True when confirmed, false when cancelled; the chosen format is then in
// `format` (also after cancelling: the caller discards it).
QCoro::Task<bool> showPrintFormatDialog(QWidget* context, std::shared_ptr<AppointmentPrintFormat> format,
                                        bool forDownload);

// "Du" and "Sie" as option cells, without a preselection when no value is given.
class SalutationChoice : public QWidget {
  Q_OBJECT
 public:
  SalutationChoice(std::optional<Salutation> value, std::function<void(Salutation)> onChanged,
                   bool onPrimarySurface, QWidget* parent = nullptr);
  QWidget* option(Salutation salutation) const;
};

}  // namespace tolvane::ui
