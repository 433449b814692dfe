#pragma once
// `send_co_payment_request`: the written payment request for a statutory
// co-payment. The request PDF is kept in the bucket "documents" and the
// e-mail that carries it waits for the practice's release (one held mail
// per prescription, a new request updates it); a patient without e-mail
// but with a postal address gets a `letter_dispatch` row instead; without
// either nothing is kept ("skipped", "missing_address"). The metadata
// (type "co_payment_request", amount and request date) let the sent-mail
// preview rebuild the PDF.

#include <QByteArray>
#include <QString>

#include <functional>

namespace tolvane::backend {

class Engine;
class FunctionRegistry;

void installCoPaymentRequestFunction(
    FunctionRegistry& functions, Engine& engine,
    std::function<bool(const QString& bucket, const QString& path, const QByteArray& bytes, const QString& type)>
        storeFile);

}  // namespace tolvane::backend
