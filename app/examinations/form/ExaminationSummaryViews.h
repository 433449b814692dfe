#pragma once
// Read-only views of a filled examination form: the answers in balanced
// columns, the table of an appointment's further examinations, and the two
// panels of a dictation's texts that are not stored (the whole transcript,
// and what the fill put into no field). UI thread only.

#include "core/Json.h"
#include "model/AnamnesisField.h"
#include "model/PatientRecords.h"
#include "ui/theme/Icons.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tolvane::ui {
class IconActionButton;
}

namespace tolvane::examinations {

// A white card with a title line (optional icon, trailing action) and a body.
class ExaminationTitledPanel : public QWidget {
  Q_OBJECT
 public:
  ExaminationTitledPanel(const QString& title, bool icon, QWidget* trailing = nullptr, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
  std::function<void()> onHeaderTap;
  ui::IconGlyph iconGlyph{0xE873};

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QVBoxLayout* body_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* iconWidget_ = nullptr;
};

// A row that answers a tap.
class ExaminationTapRow : public QWidget {
  Q_OBJECT
 public:
  explicit ExaminationTapRow(QWidget* parent = nullptr);
  std::function<void()> onTap;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
};

// The answered fields by section, balanced into 1 to 3 columns by width.
class ExaminationFormSummary : public QWidget {
  Q_OBJECT
 public:
  ExaminationFormSummary(QString formName, QList<AnamnesisField> fields, QMap<QString, QString> texts,
                         QMap<QString, Json> values, QWidget* parent = nullptr);
  int columnCount() const { return columns_; }
  // The field ids of each column (one section) or the section titles of
  // each column (several), as shown.
  QList<QStringList> shownColumns() const { return shown_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void build(int columns);
  QString formName_;
  QList<AnamnesisField> fields_;
  QMap<QString, QString> texts_;
  QMap<QString, Json> values_;
  int columns_ = 0;
  QList<QStringList> shown_;
  QWidget* content_ = nullptr;
};

// "Weitere Untersuchungen": form name and creation date, a tap opens one.
class OtherExaminationsTable : public QWidget {
  Q_OBJECT
 public:
  OtherExaminationsTable(QList<Examination> examinations, std::function<void(const Examination&)> onOpen,
                         QWidget* parent = nullptr);
  // The shown rows, for tests: (form, date) texts.
  QList<QPair<QString, QString>> rows() const;
  void open(int row);

 private:
  QList<Examination> examinations_;
  std::function<void(const Examination&)> onOpen_;
};

// "Gesprochener Text", collapsed until opened.
class TranscriptPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TranscriptPanel(QString transcript, QWidget* parent = nullptr);
  bool expanded() const { return expanded_; }
  void toggle();

 private:
  QString transcript_;
  bool expanded_ = false;
  QWidget* content_ = nullptr;
  ui::IconActionButton* toggle_ = nullptr;
  ExaminationTitledPanel* panel_ = nullptr;
};

// "Nicht zugeordnet" with "Kopieren".
class UnassignedTextPanel : public QWidget {
  Q_OBJECT
 public:
  explicit UnassignedTextPanel(QString text, QWidget* parent = nullptr);
  void copy();

 private:
  QString text_;
};

// "dd.MM.yyyy" of the local calendar day.
QString examinationDateText(const DateTime& value);

}  // namespace tolvane::examinations
