/*
 * Keeps a table of section factories by key, which registering fills and building looks up.
 */
#include "hooks/PrescriptionSections.h"

#include <QHash>

namespace tolvane {

namespace {
QHash<QString, PrescriptionSectionFactory>& factories() {
  static QHash<QString, PrescriptionSectionFactory> all;
  return all;
}
}  // namespace

void registerPrescriptionSection(const QString& key, PrescriptionSectionFactory factory) {
  // Empty factories never enter the table, so finding a key is enough to know that its factory can
  // be called.
  if (factory)
    factories().insert(key, std::move(factory));
  else
    factories().remove(key);
}

bool hasPrescriptionSection(const QString& key) { return factories().contains(key); }

QWidget* buildPrescriptionSection(const QString& key, PrescriptionSectionHost host, QWidget* parent) {
  const auto it = factories().constFind(key);
  return it == factories().constEnd() ? nullptr : (*it)(std::move(host), parent);
}

}  // namespace tolvane
