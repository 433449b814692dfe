#pragma once
// The question for a paper acceptance office's address the directory does
// not give: name, street or post box, postal code and place. It stores
// nothing; the caller saves the answer for the cost bearer. UI thread only.

#include "billing/gkv/GkvRouting.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace tolvane {

namespace ui {
class FormTextField;
class TextController;
}  // namespace ui

// The four fields of the dialog; their texts live in the form's controllers.
class PaperAddressForm : public QWidget {
 public:
  explicit PaperAddressForm(QWidget* parent = nullptr);
  ui::FormTextField* nameField() const { return name_; }
  ui::FormTextField* streetField() const { return street_; }
  ui::FormTextField* zipField() const { return zip_; }
  ui::FormTextField* cityField() const { return city_; }
  // The four trimmed values.
  GkvPaperAddress address() const;

 private:
  ui::FormTextField* name_ = nullptr;
  ui::FormTextField* street_ = nullptr;
  ui::FormTextField* zip_ = nullptr;
  ui::FormTextField* city_ = nullptr;
};

// "Für „<payer>" nennt das Kassenverzeichnis keine Annahmestelle …"
QString paperAddressQuestion(const QString& payerName);

// The complete address the user confirmed; none when cancelled, dismissed
// or incomplete. `opened` gets the form once it is shown (tests fill it).
QCoro::Task<std::optional<GkvPaperAddress>> askPaperAddress(QPointer<QWidget> context, QString payerName,
                                                            std::function<void(PaperAddressForm*)> opened = {});

}  // namespace tolvane
