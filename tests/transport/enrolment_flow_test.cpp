// One full life of a token against the development bank, from a test client that runs the real
// exchange with the real clients: serial number, registration on the portal, activation and PIN
// setup (every request pinned, as in the program; the bank's CA is trusted by the system as well,
// which changes nothing), login, a one-time password checked by internet banking, and
// reactivation.

#include <QTest>

#include <memory>

#include "base/date_time.h"
#include "flow_recorder.h"
#include "net_test_support.h"
#include "protocol/services/totp_services.h"
#include "running_bank.h"
#include "transport/ssl_pinning.h"

namespace quelmor::test {

class EnrolmentFlowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<RunningBank> bank_;

  ExchangeRequest request(const char* path, ClientKind kind = ClientKind::pinned) const {
    ExchangeRequest r;
    r.path = path;
    r.client = kind;
    return r;
  }

  // Runs one exchange to its end and returns the states.
  QStringList exchange(FlowRecorder& rec, ExchangeRequest r, TextMap fields) {
    rec.states.clear();
    if (!rec.run(std::move(r), [fields] { return fields; })) return {"not started"};
    if (!rec.waitDone()) return {"timed out"};
    return rec.states;
  }

 private slots:
  void enrolLogInAndConfirmWithAOneTimePassword() {
    bank_ = std::make_unique<RunningBank>(BankSetup{.assets = true, .trustCa = true});
    useBaseAddress(bank_->baseUrl());
    registerExchangeServices();
    FlowRecorder rec;

    // The serial number, made from the deployed secrets at this local moment.
    const DateTime generatedAt = DateTime::nowLocal();
    const Otpmodel serial = TOTPServices().generate(generatedAt, 10);
    QCOMPARE(serial.oTP.size(), size_t(10));

    // Registered on the self-service portal, which answers the activation code.
    auto portal =
        postAndWait(*SslPinning().createPinnedClient(),
                    QUrl(QString::fromStdString(bank_->baseUrl() + "ssp/register")),
                    QByteArray::fromStdString(nlohmann::json{{"serial", serial.oTP}}.dump()),
                    {{"Content-Type", "application/json"}});
    QVERIFY(portal && portal->ok());
    const std::string activationCode =
        portal->response->json->at("activationCode").get<std::string>();

    const TextMap activate{{"SerialNumber", serial.oTP},
                           {"ActivationCode", activationCode},
                           {"Brand", "Windows 11 Pro"},
                           {"Model", "PC-01.example.local"},
                           {"Date", generatedAt.toFieldText()},
                           {"DeviceType", "PC"},
                           {"MilliSecondSinceEpoch", std::to_string(serial.milliSecondSinceEpoch)}};
    QCOMPARE(exchange(rec, request("api/ManageToken/Activate"), activate),
             (QStringList{"busy", "success"}));

    const TextMap setPin{
        {"SerialNumber", serial.oTP}, {"Password", "470815"}, {"ActivationCode", activationCode}};
    QCOMPARE(exchange(rec, request("api/ManageToken/SetPin"), setPin),
             (QStringList{"busy", "success"}));

    const TextMap login{{"SerialNumber", serial.oTP},
                        {"Password", "470815"},
                        {"ActivationCode", activationCode},
                        {"AppVersion", "1.1.0"},
                        {"DeviceType", "Windows"}};
    QCOMPARE(exchange(rec, request("api/ManageToken/Login"), login),
             (QStringList{"busy", "success"}));
    const auto loginBody = nlohmann::json::parse(rec.answer->body);
    QCOMPARE(loginBody.at("updateAvailable").get<std::string>(), std::string("NO"));
    const std::string authCode = loginBody.at("authCode").get<std::string>();

    // The one-time password: the local half here, the issued half from the bank, woven.
    const Otpmodel local = TOTPServices().generate(DateTime::nowLocal(), 4);
    ExchangeRequest otp = request("api/ManageTokenOTP/GenerateOtp");
    otp.extraHeaders = {{"Authorization", "Bearer " + authCode}};
    otp.tokenExpiredOnUnauthorized = true;
    std::string password;
    rec.onSuccess = [&](const ApiResponse& record, const MessageSigner& signer) {
      auto body = nlohmann::json::parse(record.body);
      auto date = DateTime::parseIso8601(body.at("date").get<std::string>());
      if (!date) throw std::runtime_error("date");
      TextMap signature{{"SerialNumber", serial.oTP},
                        {"ActivationCode", activationCode},
                        {"OTP", body.at("OTP").get<std::string>()},
                        {"ExpirySeconds", std::to_string(body.at("expirySeconds").get<int>())},
                        {"ExpiryMinutes", std::to_string(body.at("expiryMinutes").get<int>())},
                        {"Date", date->toDayMonthYear()}};
      if (signer.sign(signature) != body.at("Hash").get<std::string>()) {
        throw std::runtime_error("body signature");
      }
      const std::string issued = body.at("OTP").get<std::string>();
      for (std::size_t i = 0; i < 4; ++i) password += std::string{local.oTP.at(i), issued.at(i)};
    };
    const TextMap otpFields{{"SerialNumber", serial.oTP},
                            {"ActivationCode", activationCode},
                            {"MilliSecondSinceEpoch", std::to_string(local.milliSecondSinceEpoch)}};
    QCOMPARE(exchange(rec, otp, otpFields), (QStringList{"busy", "success"}));
    QCOMPARE(password.size(), size_t(8));
    rec.onSuccess = nullptr;

    // Internet banking accepts that password once.
    const BankClient& bank = bank_->client();
    auto check = bank.postJson("/ib/check", {{"serial", serial.oTP}, {"otp", password}});
    QCOMPARE(check.status, 200);
    QVERIFY(check.json().at("valid").get<bool>());
    QVERIFY(!bank.postJson("/ib/check", {{"serial", serial.oTP}, {"otp", password}})
                 .json()
                 .at("valid")
                 .get<bool>());

    // Reactivation ends the enrolment: the same login is refused with the bank's message.
    const TextMap reactivate{{"SerialNumber", serial.oTP}, {"ActivationCode", activationCode}};
    QCOMPARE(exchange(rec, request("api/ManageToken/Reactivate"), reactivate),
             (QStringList{"busy", "success"}));
    QCOMPARE(exchange(rec, request("api/ManageToken/Login"), login),
             (QStringList{"busy", "failure:400:No PIN is set for this token"}));
    // And its auth code no longer works.
    QCOMPARE(exchange(rec, otp, otpFields),
             (QStringList{"busy", "failure:401:Token Expired", "error"}));
  }

  void cleanupTestCase() { bank_.reset(); }
};

}  // namespace quelmor::test

QTEST_GUILESS_MAIN(quelmor::test::EnrolmentFlowTest)
#include "enrolment_flow_test.moc"
