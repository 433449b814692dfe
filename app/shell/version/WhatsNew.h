#pragma once
// The what's-new notice after an update: the notes since the version the
// user saw last (a first installation only records its version), offered
// once the initial synchronisation display is gone, in a dialog that is
// counted among the open modal dialogs so the assistant's overlays keep
// away. The guide character offers the notes as a hint; without it, or
// with its hints off, the dialog opens directly. UI thread only.
#include "shell/version/VersionRules.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvane {
class SyncProgressNotifier;
}

namespace tolvane::shell {

class PreferenceStore;

inline constexpr char kWhatsNewLastSeenKey[] = "whats_new_last_seen_version";

struct WhatsNewContent {
  QString version;
  QList<ReleaseNoteArea> notes;
};

// The running version's notes since the last seen one, or none; without
// notes the running version is stored as seen when it differs.
std::optional<WhatsNewContent> whatsNewContent(PreferenceStore& preferences, const QString& runningVersion,
                                               const QList<ReleaseNote>& table = releaseNotes());

// The open modal dialogs of this flow, 0 at start.
int openModalDialogs();
// One more; the assistant's current overlay would close here once the
// help area brings it.
void modalDialogOpened();
// One fewer (never below 0); at each return to 0 the assistant's overlay
// counter is bumped so waiting overlays look again.
void modalDialogClosed();

// The list of the notes: per area its title and the items as bullets.
QWidget* releaseNotesList(const QList<ReleaseNoteArea>& notes, QWidget* parent = nullptr);

using ShowDialog = std::function<QCoro::Task<void>(QWidget* context, QString title, QWidget* body)>;

// Stores the version as seen, then shows "Was ist neu in Version …" (width
// 940, "Alles klar", no cancel) between modalDialogOpened and
// modalDialogClosed, also when showing fails (the error is passed on).
// `show` empty: the kit's dialog.
QCoro::Task<void> showWhatsNewDialog(QPointer<QWidget> host, WhatsNewContent content, PreferenceStore& preferences,
                                     ShowDialog show = {});

// The host's flow after its first frame: the content, a wait while the
// synchronisation display is up (looking every 300 ms, ending when the
// host is gone), then the guide's hint "Neue Version … ist da." with the
// action "Was ist neu?" (offered again every 5 s while the guide refuses
// it; nothing when dismissed for good, the version then counts as seen),
// or the dialog itself when there is no guide or its hints are off.
struct WhatsNewSeams {
  std::function<QCoro::Task<void>(std::chrono::milliseconds)> wait;  // empty: a timer
  ShowDialog show;
  QString runningVersion;  // empty: runningAppVersion()
};
QCoro::Task<void> offerWhatsNew(QPointer<QWidget> host, PreferenceStore* preferences,
                                SyncProgressNotifier* progress, WhatsNewSeams seams = {});

// Around the main screen's content: runs offerWhatsNew once after its
// first frame.
class WhatsNewHost : public QWidget {
  Q_OBJECT
 public:
  WhatsNewHost(QWidget* content, PreferenceStore* preferences, SyncProgressNotifier* progress,
               QWidget* parent = nullptr);

 protected:
  bool event(QEvent* e) override;

 private:
  PreferenceStore* preferences_;  // the registered store, alive for the run
  QPointer<SyncProgressNotifier> progress_;
  bool started_ = false;
};

}  // namespace tolvane::shell
