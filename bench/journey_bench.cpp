// One whole customer journey against the development bank, against the same two requests made
// with curl, in the same run (scripts/bench.sh).
//
// quelmor's side is the program's own client code path, one round being what happens between the
// customer's Enter on the login screen and the password on the home screen: LoginCubit.login
// (the version read, the Login request signed and encrypted, a fresh pinned TLS connection, the
// answer decrypted and verified), AppUpdateCubit.checkUpdate reading the auth code from the login
// body, and HomeCubit.generateOtp (the GenerateOtp request on a fresh connection, both signatures
// checked, the halves woven, the record saved). Fresh state holders each round, as the screens
// make them.
//
// curl's side replays exactly the requests the program sent in that run, taken from the bank's
// request log (the same plaintexts, encrypted again into envelopes, the same bearer header): two
// curl processes, one per request. Figures: the sum of curl's own time_total (connection, TLS and
// transfer only; the goal is against this), and the wall time of both processes including their
// start.
//   QUELMOR_ASSET_DIR=ROOT journey_bench BASE_URL BANK_DIR ROUNDS

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/date_time.h"
#include "bench_bank.h"
#include "client/app_update/app_update_cubit.h"
#include "client/home/home_cubit.h"
#include "client/login/login_cubit.h"
#include "figures.h"
#include "protocol/model/api_response.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/services/database_services.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/shared_secrets.h"
#include "shell/locator/locator.h"

using namespace quelmor;

namespace {

const char* const kPin = "582046";

// One journey through the state holders; milliseconds, or negative when it did not end with a
// password.
double timeJourney(const User& user) {
  QEventLoop loop;
  bool done = false;
  login::LoginCubit loginCubit;
  update::AppUpdateCubit updateCubit;
  home::HomeCubit homeCubit;
  QObject::connect(&homeCubit, &home::HomeCubit::stateChanged, &loop,
                   [&](const home::HomeState& state) {
                     if (std::holds_alternative<home::GeneratingOtp>(state)) return;
                     done = std::holds_alternative<home::GeneratedOtp>(state);
                     loop.quit();
                   });
  QObject::connect(&updateCubit, &update::AppUpdateCubit::stateChanged, &loop,
                   [&](const update::AppUpdateState& state) {
                     if (const auto* none = std::get_if<update::UpdateNotAvailable>(&state)) {
                       homeCubit.generateOtp(none->authCode);
                     } else if (const auto* offer = std::get_if<update::UpdateAvailable>(&state)) {
                       homeCubit.generateOtp(offer->authCode);
                     }
                   });
  QObject::connect(&loginCubit, &login::LoginCubit::stateChanged, &loop,
                   [&](const login::LoginState& state) {
                     if (std::holds_alternative<login::LogInProgress>(state)) return;
                     const auto* accepted = std::get_if<login::LogInSucced>(&state);
                     if (!accepted) {
                       loop.quit();
                       return;
                     }
                     try {
                       updateCubit.checkUpdate(accepted->body);
                     } catch (const std::exception&) {
                       loop.quit();
                     }
                   });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  QElapsedTimer timer;
  timer.start();
  loginCubit.login(QString::fromLatin1(kPin), user);
  loop.exec();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  return done ? ms : -1;
}

struct Captured {
  std::string bodyFile;
  std::string authorization;
  std::string path;
};

// The last request the bank received on `path`, encrypted again into a body file for curl.
std::optional<Captured> capture(const nlohmann::json& log, const std::string& path,
                                const QTemporaryDir& dir) {
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if ((*it).at("path").get<std::string>().find(path) == std::string::npos) continue;
    const std::string plaintext = (*it).at("plaintext").get<std::string>();
    Captured c;
    c.path = path;
    c.authorization = (*it).value("authorization", "");
    c.bodyFile =
        dir.filePath(QString::fromStdString(path).section('/', -1) + QStringLiteral(".json"))
            .toStdString();
    const EncApiModel envelope =
        EncryptionService::encryptText(SharedSecrets::load(), plaintext, DateTime::nowUtc());
    std::ofstream(c.bodyFile, std::ios::binary | std::ios::trunc) << envelope.toJson();
    return c;
  }
  return std::nullopt;
}

// The inner StatusCode of an answer envelope, or -1 when it cannot be read.
std::int64_t innerStatus(const std::string& answerFile) {
  try {
    std::ifstream in(answerFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const EncApiModel envelope = EncApiModel::fromJsonText(text);
    const std::string plain = EncryptionService::decryptWith(SharedSecrets::load(), envelope.value,
                                                             envelope.date, envelope.tag);
    return ApiResponse::fromJsonText(plain).statusCode;
  } catch (const std::exception&) {
    return -1;
  }
}

// curl's POST of a captured request: {time_total ms, wall ms}, or negative on failure. The
// answer goes to `answerFile`.
std::pair<double, double> curlReplay(const bench::Bank& bank, const Captured& request,
                                     const std::string& answerFile) {
  QStringList args{QStringLiteral("-s"),
                   QStringLiteral("-o"),
                   QString::fromStdString(answerFile),
                   QStringLiteral("-w"),
                   QStringLiteral("%{http_code} %{time_total}"),
                   QStringLiteral("--cacert"),
                   QString::fromStdString(bank.dataDir + "/ca.pem"),
                   QStringLiteral("-H"),
                   QStringLiteral("Content-Type: application/json")};
  if (!request.authorization.empty()) {
    args << QStringLiteral("-H")
         << QString::fromStdString("Authorization: " + request.authorization);
  }
  args << QStringLiteral("--data-binary") << QString::fromStdString("@" + request.bodyFile)
       << QString::fromStdString(bank.baseUrl + request.path);
  QElapsedTimer timer;
  timer.start();
  QProcess curl;
  curl.start(QStringLiteral("curl"), args);
  curl.waitForFinished(30000);
  const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const QList<QByteArray> out = curl.readAllStandardOutput().split(' ');
  if (out.size() != 2 || out[0] != "200") return {-1, -1};
  return {out[1].toDouble() * 1000.0, wall};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: journey_bench BASE_URL BANK_DIR ROUNDS\n");
    return 2;
  }
  const bench::Bank bank{argv[1], argv[2]};
  const int rounds = std::max(1, std::atoi(argv[3]));
  constexpr int kWarmUp = 2;
  if (!bench::prepareProcess()) return 1;

  User user;
  try {
    DatabaseService& store = locator().get<DatabaseService>();
    store.opendb();
    const auto enrolled = bench::enrolToken(bank, kPin);
    if (!enrolled) return 1;
    user = store.updateData(*enrolled);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "journey_bench: %s\n", e.what());
    return 1;
  }

  // Warm-up journeys, whose requests curl then replays.
  for (int i = 0; i < kWarmUp; ++i) {
    if (timeJourney(user) < 0) {
      std::fprintf(stderr, "journey_bench: a journey did not end with a password\n");
      return 1;
    }
  }
  // The requests of the last journey, as the bank received them.
  QTemporaryDir dir;
  const auto logText = bench::curlCall(bank, "devbank/requests", {}, true);
  const auto log = nlohmann::json::parse(logText.value_or(""), nullptr, false);
  const auto login = log.is_array() ? capture(log, "api/ManageToken/Login", dir) : std::nullopt;
  const auto otp =
      log.is_array() ? capture(log, "api/ManageTokenOTP/GenerateOtp", dir) : std::nullopt;
  if (!login || !otp) {
    std::fprintf(stderr, "journey_bench: the bank's request log lacks the journey's requests\n");
    return 1;
  }

  // The two sides take turns, so a busy moment of the machine hits both.
  const std::string loginAnswer = dir.filePath(QStringLiteral("login-answer.json")).toStdString();
  const std::string otpAnswer = dir.filePath(QStringLiteral("otp-answer.json")).toStdString();
  std::vector<double> journey, curlTotal, curlWall;
  for (int i = 0; i < rounds + 1; ++i) {  // round 0 warms curl up
    const double ms = timeJourney(user);
    const auto [loginTotal, loginWall] = curlReplay(bank, *login, loginAnswer);
    const auto [otpTotal, otpWall] = curlReplay(bank, *otp, otpAnswer);
    if (ms < 0) {
      std::fprintf(stderr, "journey_bench: a journey did not end with a password\n");
      return 1;
    }
    // The replays must be accepted as the program's requests were, not answered with a refusal.
    if (loginTotal < 0 || otpTotal < 0 || innerStatus(loginAnswer) != 200 ||
        innerStatus(otpAnswer) != 200) {
      std::fprintf(stderr, "journey_bench: curl's replay was refused\n");
      return 1;
    }
    if (i == 0) continue;
    journey.push_back(ms);
    curlTotal.push_back(loginTotal + otpTotal);
    curlWall.push_back(loginWall + otpWall);
  }
  bench::printFigure("journey vs curl time_total", "ms", journey, curlTotal, 1.5);
  bench::printFigure("journey vs curl processes", "ms", journey, curlWall, 1.5);
  std::printf("(%d rounds, each side in turn, after %d warm-up rounds; login + one OTP each)\n",
              rounds, kWarmUp);
  return 0;
}
