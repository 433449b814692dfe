#pragma once
// The fee agreement as the patient reads it before signing: the kind's
// title and introduction, one row per line with its total, the sum, the
// terms (the practice's own or the standard paragraph), the home-visit and
// no-show sentences and the signature row, in one white card. UI thread
// only.

#include "model/FeeAgreementRules.h"
#include "officedocuments/DocumentBlockView.h"

#include <QWidget>

namespace tolvane::officedocs {

struct FeeAgreementViewInput {
  QList<FeeAgreementLine> lines;
  FeeAgreementKind kind = FeeAgreementKind::fee;
  FeeAgreementTerms terms;
  SignatureRowInput signature;
};

// "6 × 25,00 €" of a line.
QString feeAgreementQuantityText(const FeeAgreementLine& line);

class FeeAgreementView : public QWidget {
  Q_OBJECT
 public:
  explicit FeeAgreementView(FeeAgreementViewInput input, QWidget* parent = nullptr);
};

}  // namespace tolvane::officedocs
