#pragma once
// The hostile network of the fault tests (tests/support/fault_proxy.py) between the program and a
// development bank: it poses as the bank with the bank's own certificate, passes requests on in
// the mode "healthy", and in its other modes refuses, resets, stalls, trickles or answers with
// what no bank should send. Started for a test and stopped with it.

#include <QProcess>
#include <QString>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace quelmor::test {

class FaultProxy {
 public:
  // Starts the proxy in front of the bank of `bankDir` listening on `bankPort`; throws
  // std::runtime_error when it does not say where it listens within 30 s.
  FaultProxy(const std::filesystem::path& bankDir, int bankPort);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const;  // "https://127.0.0.1:PORT/"

  // The mode of every connection accepted from now on (see fault_proxy.py).
  void setMode(const QString& mode);
  // {"connections": N, "requests": {"PATH": N}, "forwarded": {"PATH": N}}
  nlohmann::json stats();
  void clear();
  // Requests read for `path` (e.g. "/api/ManageToken/Activate") since the last clear().
  int requestsFor(const std::string& path);
  int forwardedFor(const std::string& path);

 private:
  QString command(const QString& line);

  QProcess process_;
  int port_ = 0;
  int controlPort_ = 0;
};

}  // namespace quelmor::test
