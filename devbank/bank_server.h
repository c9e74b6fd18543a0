#pragma once
// The bank's HTTPS server on 127.0.0.1: the token service's endpoints, the installer download,
// the two web pages (whose POSTs take JSON sent to the bank's own address only) and, for
// requests from the loopback interface only, the test controls.

#include <memory>
#include <stdexcept>
#include <string>

#include "bank_state.h"
#include "data_dir.h"
#include "test_controls.h"
#include "token_service.h"

namespace httplib {
class SSLServer;
}

namespace quelmor::devbank {

// The header that carries the control token to the test controls.
inline constexpr const char* kControlTokenHeader = "X-Devbank-Token";

class BankStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BankServer {
 public:
  // Reads the state file and sets up TLS; throws DataDirError or BankStartError.
  BankServer(const DataDir& dir, const BankFiles& files);
  ~BankServer();

  // Binds 127.0.0.1:port (0: a free port) and returns the port. Throws BankStartError when the
  // port is taken or cannot be used.
  int bind(int port);
  // Serves until stop() is called (from any thread).
  void serve();
  void stop();

  // The installer UpdateInstaller serves until a test puts another (PUT /devbank/installer).
  void offerInstaller(std::string bytes) { controls_.setInstaller(std::move(bytes)); }

 private:
  void routes();

  BankState state_;
  TestControls controls_;
  std::string controlToken_;
  int port_ = 0;  // the bound port: the portal's Host check
  TokenService service_;
  std::unique_ptr<httplib::SSLServer> server_;
};

// True for 127.0.0.0/8 and ::1 (also in their IPv4-mapped IPv6 form).
bool isLoopbackAddress(const std::string& address);

}  // namespace quelmor::devbank
