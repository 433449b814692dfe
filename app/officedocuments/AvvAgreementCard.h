#pragma once
// The practice page's section of the data processing agreement: a status
// card (loading, confirmed, open, a new version) with "Bestätigen" and
// "PDF drucken", and a card with the agreement's full text. Only an admin
// confirms; for everyone else "Bestätigen" is locked (the backend refuses
// the write from anyone else as well). The confirmation is read when the
// card is shown and again after a confirmation. UI thread only.

#include "data/repositories/OfficeMailSettings.h"
#include "officedocuments/AvvAgreement.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::ui {
class ToastService;
}

namespace tolvane::officedocs {

inline constexpr const char* kAvvAdminOnlyReason = "Nur Admins bestätigen den Vertrag zur Auftragsverarbeitung.";

struct AvvCardPorts {
  std::function<QCoro::Task<AvvAcceptance>()> read;
  std::function<QCoro::Task<void>(QString version)> accept;
  std::function<QCoro::Task<void>(QPointer<QWidget> context, std::optional<AvvAcceptance> acceptance)> print;
  std::function<bool()> isAdmin;
  std::function<ui::ToastService*()> toasts;
  // The practice's office service, the acting person's role, the printer.
  static AvvCardPorts from(ServiceLocator& locator);
};

// The current practice's agreement as a PDF to the print dialog
// ("tolvane-avv.pdf"); the logo only on the practice's own paper not.
QCoro::Task<void> printAvvPdf(QPointer<QWidget> context, std::optional<AvvAcceptance> acceptance,
                              ServiceLocator* locator);

class AvvAgreementCard : public QWidget {
  Q_OBJECT
 public:
  explicit AvvAgreementCard(AvvCardPorts ports, AvvText text, QWidget* parent = nullptr);

  const std::optional<AvvAcceptance>& acceptance() const { return acceptance_; }
  bool saving() const { return saving_; }
  AvvCardView view() const { return avvCardView(acceptance_); }

  QCoro::Task<void> reload();
  // Ignored while one is being saved.
  QCoro::Task<void> confirm();
  void print();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildStatus();

  AvvCardPorts ports_;
  AvvText text_;
  std::optional<AvvAcceptance> acceptance_;
  bool saving_ = false;
  QVBoxLayout* status_ = nullptr;
};

}  // namespace tolvane::officedocs
