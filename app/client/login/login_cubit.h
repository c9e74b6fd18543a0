#pragma once
// The state holder of the login screen: checks the PIN field, sends the Login request, sends the
// Reactivate request and opens the bank's portals. It has no widgets; the screen reacts to the
// states it emits. A demanded update (inner StatusCode 426) is acted on here: the route is
// replaced by the forced update screen and no further state is emitted.

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "client/login/login_state.h"
#include "protocol/model/user.h"
#include "shell/model/redirct_uri.h"

namespace quelmor {

class DatabaseService;
class UrlLauncher;

namespace platform {
class PackageInfo;
}  // namespace platform

namespace login {

class LoginCubit : public QObject {
  Q_OBJECT

 public:
  // What the flow uses from outside; an empty member means the program's own (the platform's
  // version and launcher, the registry's record store, the record as that store holds it).
  struct Dependencies {
    std::shared_ptr<platform::PackageInfo> packageInfo;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::function<DatabaseService&()> database;
    // The token record, read once by the screen when it is created.
    std::function<User()> readRecord;
  };

  explicit LoginCubit(Dependencies dependencies = {}, QObject* parent = nullptr);
  ~LoginCubit() override;

  const LoginState& state() const { return state_; }

  // ValidPin when the PIN field is not empty, else InvalidPin.
  void validatePin(const QString& pin);
  // Sends the Login request; ignored while a login is under way.
  void login(const QString& pin, const User& user);
  // The token record the login sends. Throws what the record store throws.
  User readRecord() const { return deps_.readRecord(); }
  // The application's version text ("1.1.0"). Throws platform::PackageInfoError.
  std::string getFullAppVersion() const;
  // Sends the Reactivate request; on acceptance the stored record is set back to inActive.
  // Ignored while a reactivation is under way.
  void reactivate(const User& user);
  // Opens a portal in the browser; ignored while a link is being opened.
  void launchPages(RedirctUri link);

  static constexpr const char* kLoginPath = "api/ManageToken/Login";
  static constexpr const char* kReactivatePath = "api/ManageToken/Reactivate";
  static constexpr const char* kDeviceType = "Windows";

 signals:
  // Every new state, once, in the order emitted.
  void stateChanged(const quelmor::login::LoginState& state);

 private:
  void emitState(LoginState state);
  DatabaseService& database() const;

  Dependencies deps_;
  LoginState state_ = LoginInitial{};
};

}  // namespace login
}  // namespace quelmor
