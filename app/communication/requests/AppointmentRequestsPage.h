#pragma once
// "Terminanfragen" (`AppointmentRequestsRoute`): every open online booking
// request as a card with the patient, the requested start and the
// therapist, and the buttons "Ablehnen" and "Bestätigen"; a click elsewhere
// on a card opens the appointment. UI thread only.

#include "communication/requests/AppointmentRequestsViewModel.h"
#include "shell/routing/RouteObject.h"
#include "ui/ViewModelPage.h"

#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tolvane::ui {
class AppButton;
}

namespace tolvane::communication {

// The card's second line: "dd.MM.yyyy HH:mm · <therapist's first name>",
// then " · vergangen, nur Ablehnen" for a start that has passed.
QString bookingRequestDetailLine(const AppointmentWithDetails& item, bool inPast);

// One request: text beside the buttons from a width of 520, the buttons
// below the text on a narrower card.
class BookingRequestCard : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> open, confirm, decline;
  };
  BookingRequestCard(const AppointmentWithDetails& item, bool busy, bool inPast, bool lastNameFirst, Actions actions,
                     QWidget* parent = nullptr);
  ui::AppButton* confirmButton() const { return confirm_; }
  ui::AppButton* declineButton() const { return decline_; }
  QString nameText() const;
  QString detailText() const;
  bool buttonsBeside() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Actions actions_;
  QBoxLayout* layout_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* detail_ = nullptr;
  ui::AppButton* confirm_ = nullptr;
  ui::AppButton* decline_ = nullptr;
};

class AppointmentRequestsPage : public ui::ViewModelPageOf<AppointmentRequestsViewModel> {
  Q_OBJECT
 public:
  AppointmentRequestsPage(ServiceLocator& locator, Stream<AppointmentItems> appointments,
                          booking::BookingDecisionServices services, QWidget* parent = nullptr);

  // "Terminanfrage ablehnen?", and the decline only after "Ablehnen".
  QCoro::Task<void> confirmDecline(Shared<AppointmentWithDetails> item);
  QList<BookingRequestCard*> cards() const;
  // "Keine offenen Terminanfragen." while it shows.
  QString emptyText() const;

  // Where a card's click goes (tests record it); default: the navigator.
  std::function<void(const shell::RouteObject&)> openRoute;

 protected:
  void render() override;

 private:
  QVBoxLayout* list_ = nullptr;
  QLabel* empty_ = nullptr;
};

}  // namespace tolvane::communication
