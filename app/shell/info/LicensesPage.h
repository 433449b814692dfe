#pragma once
// The licence list (LicensesRoute) and one package's licence texts
// (LicenseRoute). UI thread only.
#include "shell/info/Licences.h"
#include "shell/routing/RoutePages.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tolvane::shell {

// "Version 1.2 · Lizenz: MIT", the parts that are known; empty if none.
QString licenceSummary(const PackageLicences& package);

class LicensesPage : public QWidget {
  Q_OBJECT
 public:
  enum class State { waiting, empty, failed, list };
  explicit LicensesPage(QWidget* parent = nullptr);

  State state() const { return state_; }
  const PackageLicenceList& packages() const { return packages_; }
  // The list is loaded at the first show (waiting until then).
  // "Erneut versuchen": a fresh load in place of the failed one.
  void retry();
  // Opens LicenseRoute with that package's texts.
  void openPackage(int index);
  QWidget* listArea() const { return area_; }
  // Space above the first row (140 portrait, 72 landscape).
  int listTopSpace() const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void watch(QFuture<std::optional<PackageLicenceList>> load);
  void rebuild();
  State state_ = State::waiting;
  PackageLicenceList packages_;
  QFutureWatcher<std::optional<PackageLicenceList>>* watcher_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* area_ = nullptr;
  std::optional<bool> builtPortrait_;
  bool loadStarted_ = false;
};

// One package's licence texts, paragraph by paragraph, under the title
// "Lizenz" (the package name travels with the route but is not shown).
class LicenseTextPage : public QWidget {
  Q_OBJECT
 public:
  LicenseTextPage(QString name, QStringList licences, QWidget* parent = nullptr);
  const QString& name() const { return name_; }
  // Space above the first paragraph (156 portrait, 16 landscape).
  int textTopSpace() const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  QString name_;
  QStringList licences_;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> bar_;
  std::optional<bool> builtPortrait_;
};

// The pages of LicensesRoute and LicenseRoute (the page registry's own entries).
RoutePageBuilder licensesPageBuilder();
RoutePageBuilder licenseTextPageBuilder();

}  // namespace tolvane::shell
