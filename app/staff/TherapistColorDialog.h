#pragma once
// The colour choice of a therapist ("Farbe auswählen"): the eight offered
// palette colours as swatches, the chosen one framed and checked, a summary
// line, "Speichern" and "Abbrechen". A colour the dialog does not offer (1
// and 2) stays selected when it is the current one. UI thread only.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvane::staff {

// The dialog's body: swatches and summary; the selection changes on a click.
class ColorChoice : public QWidget {
  Q_OBJECT
 public:
  ColorChoice(std::optional<int> selected, std::optional<QString> fullName, QWidget* parent = nullptr);
  std::optional<int> selected() const { return selected_; }
  void select(int index);
  QWidget* swatch(int index) const;
  QString summaryText() const;

 private:
  void refresh();
  std::optional<int> selected_;
  QList<QWidget*> swatches_;
  QWidget* summarySwatch_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* summaryHex_ = nullptr;
};

// Shows the dialog; the chosen palette index on "Speichern", none otherwise.
QCoro::Task<std::optional<int>> showTherapistColorDialog(QWidget* context, std::optional<int> current,
                                                         std::optional<QString> fullName);

}  // namespace tolvane::staff
