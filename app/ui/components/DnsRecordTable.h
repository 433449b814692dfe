#pragma once
// One DNS record of a sender domain, as the practice must enter it at its
// domain provider: "Typ:", "Name:", "Wert:" and, when given, "Priorität:",
// each with a button that copies the value ("<row> kopieren", confirmed
// with "<row> kopiert."). Used by the first-start wizard and the practice's
// mail settings.

#include <QMap>
#include <QString>
#include <QWidget>

namespace tolvane::ui {

using DnsRecordFields = QMap<QString, QString>;

struct DnsRecordRow {
  QString label;
  QString value;
  bool operator==(const DnsRecordRow&) const = default;
};
// The rows shown for a record, in their order: the type in capitals, no
// row whose value is empty, no priority when it is the text "null".
QList<DnsRecordRow> dnsRecordRows(const DnsRecordFields& record);

class DnsRecordTable : public QWidget {
 public:
  // `onWizard`: the colours of the wizard's light step card; `fixedWidth`:
  // the values in a fixed-width font, so that look-alike characters differ.
  DnsRecordTable(const DnsRecordFields& record, bool onWizard, QWidget* parent = nullptr, bool fixedWidth = false);
 protected:
  // A card with a faint tint: of the text's colour on the dialog, of the
  // primary colour on the wizard's light card.
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_;
};

}  // namespace tolvane::ui
