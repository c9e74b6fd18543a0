#include "bank_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <iostream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/crypto_bytes.h"
#include "base/date_time.h"
#include "dev_pki.h"
#include "pages.h"
#include "protocol/model/otp_lengths.h"

namespace quelmor::devbank {

namespace {

void sendJson(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
  sendJson(res, status, {{"error", message}});
}

// Request bodies above this size are refused with 413 (the installer upload of the test
// controls excepted); the service's envelopes are a few hundred bytes.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// The JSON object of a request body, or nothing (and a 400 answer already set).
std::optional<nlohmann::json> jsonObject(const httplib::Request& req, httplib::Response& res) {
  if (req.body.size() > kMaxBodyBytes) {
    sendError(res, 413, "the request body is too large");
    return std::nullopt;
  }
  auto parsed = nlohmann::json::parse(req.body, nullptr, false);
  if (!parsed.is_object()) {
    sendError(res, 400, "the body must be a JSON object");
    return std::nullopt;
  }
  return parsed;
}

std::string textOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isDigits(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

constexpr std::size_t kMaxInstallerBytes = 64 * 1024 * 1024;
constexpr const char* kInstallerControl = "/devbank/installer";

bool hasMediaType(const httplib::Request& req, const std::string& type) {
  std::string value = req.get_header_value("Content-Type");
  std::string media = value.substr(0, value.find(';'));
  while (!media.empty() && media.back() == ' ') media.pop_back();
  for (char& c : media) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return media == type;
}

// True when the Host header names this bank: 127.0.0.1 or localhost with the bank's port. A
// page that points another name at 127.0.0.1 (DNS rebinding) sends its own name.
bool isOwnHost(const httplib::Request& req, int port) {
  std::string host = req.get_header_value("Host");
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

const char* kIndexPage = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>quelmor-devbank</title></head>
<body><h1>quelmor-devbank</h1>
<ul><li><a href="/ssp/">Self-service portal</a></li><li><a href="/ib/">Internet banking</a></li></ul>
</body></html>
)";

}  // namespace

bool isLoopbackAddress(const std::string& address) {
  std::string a = address;
  if (a.rfind("::ffff:", 0) == 0) a = a.substr(7);
  return a == "::1" || a.rfind("127.", 0) == 0;
}

BankServer::BankServer(const DataDir& dir, const BankFiles& files)
    : state_(dir.stateFile()),
      controlToken_(files.controlToken),
      service_(files.secretsText, state_, controls_) {
  X509Ptr cert = parseCertificatePem(files.serverCertificatePem);
  KeyPtr key = parsePrivateKeyPem(files.serverKeyPem);
  server_ = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
    return SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) == 1 &&
           SSL_CTX_use_certificate(&ctx, cert.get()) == 1 &&
           SSL_CTX_use_PrivateKey(&ctx, key.get()) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
  });
  if (!server_->is_valid())
    throw BankStartError("cannot set up TLS with " + dir.serverKey().string());
  // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, with which a second bank
  // could share a port that is already taken instead of refusing to start.
  // TCP_NODELAY (inherited by accepted connections): the library writes headers and body
  // separately, which with Nagle's algorithm waits for the peer's delayed ACK (~40 ms a request).
  server_->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  routes();
}

BankServer::~BankServer() = default;

int BankServer::bind(int port) {
  if (port == 0) {
    int bound = server_->bind_to_any_port("127.0.0.1");
    if (bound <= 0) throw BankStartError("cannot listen on 127.0.0.1: no free port");
    port_ = bound;
    return bound;
  }
  if (!server_->bind_to_port("127.0.0.1", port)) {
    throw BankStartError("cannot listen on 127.0.0.1:" + std::to_string(port) +
                         ": the port is taken by another program or not allowed");
  }
  port_ = port;
  return port;
}

void BankServer::serve() { server_->listen_after_bind(); }

void BankServer::stop() { server_->stop(); }

void BankServer::routes() {
  httplib::SSLServer& s = *server_;

  s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::cerr << "quelmor-devbank: " << req.method << " " << req.path << " -> " << res.status
              << "\n";
  });
  s.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "internal error";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        // The reason goes to the bank's own log only; a client learns nothing about the inside.
        std::cerr << "quelmor-devbank: " << what << "\n";
        res.status = 500;
        res.set_content("internal error\n", "text/plain; charset=utf-8");
      });

  // Bounds memory for bodies without a length; the per-route limit below is the real one.
  s.set_payload_max_length(kMaxInstallerBytes);

  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Body sizes are checked once the body is read (the handlers): refusing before reading it
    // closes the connection under a client that is still sending, which then sees no answer.
    const bool portal = req.path.rfind("/ssp/", 0) == 0 || req.path.rfind("/ib/", 0) == 0;
    if (portal && req.method == "POST") {
      // The portals' own pages send JSON to the bank's own address. A plain form from another
      // page (no JSON without asking the bank first), or a page that reached the bank under
      // another name, is refused.
      if (!isOwnHost(req, port_)) {
        sendError(res, 421, "the portal answers requests to its own address only");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (!hasMediaType(req, "application/json")) {
        sendError(res, 415, "the portal takes application/json bodies");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    }
    const bool control = req.path.rfind("/devbank/", 0) == 0;
    if (!control) return httplib::Server::HandlerResponse::Unhandled;
    // Test controls answer the loopback interface only, and only a caller that shows the control
    // token (a header, which a web page cannot send to another site without asking first) with a
    // body of the expected type: a page in a local browser cannot drive or read them.
    if (!isLoopbackAddress(req.remote_addr)) {
      sendError(res, 403, "test controls answer the loopback interface only");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!constantTimeEquals(req.get_header_value(kControlTokenHeader), controlToken_)) {
      sendError(res, 403,
                std::string("test controls need the ") + kControlTokenHeader +
                    " header with the token of the bank's control-token file");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool installer = req.path == kInstallerControl;
    if ((req.method == "POST" || req.method == "PUT") &&
        !hasMediaType(req, installer ? "application/octet-stream" : "application/json")) {
      sendError(res, 415,
                installer ? "the installer is sent as application/octet-stream"
                          : "test controls take application/json bodies");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // The token service.
  for (const char* path :
       {kActivatePath, kSetPinPath, kLoginPath, kReactivatePath, kGenerateOtpPath}) {
    s.Post(path, [this](const httplib::Request& req, httplib::Response& res) {
      if (req.body.size() > kMaxBodyBytes) {
        sendError(res, 413, "the request body is too large");
        return;
      }
      ServiceAnswer answer = service_.handle(
          ServiceRequest{req.path, req.body, req.get_header_value("Authorization")});
      res.status = answer.httpStatus;
      res.set_content(answer.body, answer.contentType);
    });
  }
  s.Get(kUpdateInstallerPath, [this](const httplib::Request&, httplib::Response& res) {
    auto installer = controls_.installer();
    if (!installer) {
      res.status = 404;
      res.set_content("no installer is offered\n", "text/plain; charset=utf-8");
      return;
    }
    auto bytes = std::make_shared<std::string>(std::move(*installer));
    const ControlSettings settings = controls_.settings();
    // Sends the bytes from `offset` in pieces, stopping at the hold and cut marks of the test
    // controls: at the hold mark it waits (up to a minute) until the mark is changed; at the cut
    // mark it drops the connection with the body unfinished.
    auto send = [this, bytes, hold = settings.installerHoldAtBytes,
                 cut = settings.installerCutAtBytes](std::size_t offset, std::size_t end,
                                                     httplib::DataSink& sink) {
      while (offset < end) {
        std::size_t stop = std::min<std::size_t>(end, offset + 16 * 1024);
        if (hold > 0 && offset < static_cast<std::size_t>(hold))
          stop = std::min<std::size_t>(stop, hold);
        if (cut > 0 && offset < static_cast<std::size_t>(cut))
          stop = std::min<std::size_t>(stop, cut);
        if (!sink.write(bytes->data() + offset, stop - offset)) return false;
        offset = stop;
        if (cut > 0 && offset == static_cast<std::size_t>(cut)) return false;
        if (hold > 0 && offset == static_cast<std::size_t>(hold)) {
          for (int i = 0; i < 6000 && controls_.settings().installerHoldAtBytes == hold; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
      }
      return true;
    };
    if (settings.installerLengthUnknown) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [bytes, send](std::size_t offset, httplib::DataSink& sink) {
                                         if (offset >= bytes->size()) {
                                           sink.done();
                                           return true;
                                         }
                                         return send(offset, bytes->size(), sink);
                                       });
    } else {
      res.set_content_provider(
          bytes->size(), "application/octet-stream",
          [send](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return send(offset, offset + length, sink);
          });
    }
  });

  // Pages for a person.
  s.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kIndexPage, "text/html; charset=utf-8");
  });
  s.Get("/ssp", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ssp/"); });
  s.Get("/ib", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ib/"); });
  s.Get("/ssp/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(selfServicePortalPage(), "text/html; charset=utf-8");
  });
  s.Get("/ib/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(internetBankingPage(), "text/html; charset=utf-8");
  });
  s.Post("/ssp/register", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonObject(req, res);
    if (!body) return;
    std::string serial = textOf(*body, "serial");
    if (!isDigits(serial, kSerialDigits)) {
      sendError(res, 400, "the serial number must have 10 digits");
      return;
    }
    sendJson(res, 200, {{"activationCode", state_.registerSerial(serial)}});
  });
  s.Post("/ib/check", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonObject(req, res);
    if (!body) return;
    std::string serial = textOf(*body, "serial");
    std::string otp = textOf(*body, "otp");
    if (serial.empty() || otp.empty()) {
      sendError(res, 400, "serial and otp are required");
      return;
    }
    bool valid = state_.useOtp(serial, otp, DateTime::nowUtc().unixMillis());
    sendJson(res, 200, {{"valid", valid}});
  });

  // Test controls.
  s.Get("/devbank/controls", [this](const httplib::Request&, httplib::Response& res) {
    sendJson(res, 200, controls_.settingsJson());
  });
  s.Post("/devbank/controls", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonObject(req, res);
    if (!body) return;
    try {
      controls_.apply(*body);
    } catch (const std::invalid_argument& e) {
      sendError(res, 400, e.what());
      return;
    }
    sendJson(res, 200, controls_.settingsJson());
  });
  s.Post("/devbank/reset", [this](const httplib::Request&, httplib::Response& res) {
    controls_.reset();
    controls_.clearReceived();
    sendJson(res, 200, controls_.settingsJson());
  });
  s.Get("/devbank/requests", [this](const httplib::Request&, httplib::Response& res) {
    sendJson(res, 200, controls_.receivedJson());
  });
  s.Delete("/devbank/requests", [this](const httplib::Request&, httplib::Response& res) {
    controls_.clearReceived();
    sendJson(res, 200, nlohmann::json::array());
  });
  s.Put("/devbank/installer", [this](const httplib::Request& req, httplib::Response& res) {
    controls_.setInstaller(req.body);
    sendJson(res, 200, {{"size", req.body.size()}});
  });
}

}  // namespace quelmor::devbank
