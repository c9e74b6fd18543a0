#pragma once
// A stand-in for a flow's state holder: it drives the service exchange and writes down every
// state it is asked to emit, as text ("busy", "success", "failure:CODE:MESSAGE", "error").

#include <QObject>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>

#include "transport/service_exchange.h"

namespace quelmor::test {

class FlowRecorder : public QObject {
 public:
  QStringList states;
  std::optional<ApiResponse> answer;  // the record handed to success handling
  std::function<void(const ApiResponse&, const MessageSigner&)> onSuccess;
  std::function<bool(const ApiResponse&)> beforeVerification;

  bool isBusy() const { return !states.isEmpty() && states.back() == "busy"; }

  // The exchange's own guard decides whether a run starts; this recorder keeps no guard.
  bool run(ExchangeRequest request, std::function<TextMap()> fields, QObject* owner = nullptr) {
    ExchangeHandlers h;
    h.busy = [this] { states << QStringLiteral("busy"); };
    if (fields) h.fields = [fields = std::move(fields)](const SharedSecrets&) { return fields(); };
    h.beforeVerification = beforeVerification;
    h.success = [this](const ApiResponse& record, const MessageSigner& signer) {
      states << QStringLiteral("success");
      answer = record;
      if (onSuccess) onSuccess(record, signer);
    };
    h.failure = [this](const ExchangeFailure& f) {
      states << QStringLiteral("failure:%1:%2")
                    .arg(QString::fromStdString(f.code), QString::fromStdString(f.message));
    };
    h.error = [this] { states << QStringLiteral("error"); };
    return ServiceExchange::run(owner ? owner : this, std::move(request), std::move(h));
  }

  // Waits until the exchange has left the busy state.
  bool waitDone(int timeoutMs = 30000) {
    return QTest::qWaitFor([this] { return !isBusy(); }, timeoutMs);
  }
};

}  // namespace quelmor::test
