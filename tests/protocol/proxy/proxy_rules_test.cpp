// The system proxy for one address, from the registry's values as Windows reads them: the
// per-scheme list, the bypass list (ProxyOverride) and the automatic resolution's answer with
// its fall-back to the manual setting. Qt-free: runs in the Linux and the Windows core tests.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/proxy/windows_proxy_helper.h"

namespace quelmor {
namespace {

using platform::InternetSettingsSource;
using platform::InternetSettingsValues;
using platform::ScriptProxyAnswer;

// Has no port, so rows that match on the port rely on the https default, 443.
const char* const kService = "https://token.bank.example/api/";

// The leading 1 switches the manual proxy on; the "disabled" row passes 0 there. Automatic
// configuration is left unset, so a test that wants it sets autoConfigUrl or autoDetect on the
// result.
InternetSettingsValues manual(std::string server, std::optional<std::string> bypass = {}) {
  InternetSettingsValues values{1, std::move(server)};
  values.proxyOverride = std::move(bypass);
  return values;
}

// Flattens the optional into one string, so a table row can state either outcome. "direct"
// contains no bar and cannot be mistaken for a proxy, which always has one.
std::string describe(const std::optional<ProxySettings>& proxy) {
  return proxy ? proxy->host + "|" + proxy->port : "direct";
}

struct ProxyRuleCase {
  const char* name;
  InternetSettingsValues values;
  const char* url;
  const char* expected;  // "host|port" or "direct"
};

// Each row runs parseProxySettings alone, with no automatic resolution. The address's scheme picks
// the entry: for https, "http=a:80;https=b:443" gives b|443, while "http=a:80;ftp=f:21" gives
// direct, because another scheme's entry is no substitute. A bypass match then overrides the
// chosen proxy: "*.bank.example" covers token.bank.example but not bank.example, whose name lacks
// the dot the pattern asks for.
TEST(ProxyRules, RegistryValuesGiveTheProxyForAnAddress) {
  const std::vector<ProxyRuleCase> cases = {
      {"plain form, every scheme", manual("p:8080"), kService, "p|8080"},
      {"plain form for http", manual("p:8080"), "http://token.bank.example/", "p|8080"},
      {"disabled", InternetSettingsValues{0, "p:8080"}, kService, "direct"},
      // The per-scheme list: the https entry for the token service, wherever it stands.
      {"https entry second", manual("http=a:80;https=b:443"), kService, "b|443"},
      {"https entry first", manual("https=b:443;http=a:80"), kService, "b|443"},
      {"http entry for http", manual("https=b:443;http=a:80"), "http://x.example/", "a|80"},
      {"scheme name in capitals", manual("HTTPS=b:443"), kService, "b|443"},
      {"spaces around entries", manual("http=a:80; https=b:443 "), kService, "b|443"},
      {"no https entry: direct", manual("http=a:80;ftp=f:21"), kService, "direct"},
      {"socks entry is not used", manual("socks=s:1080"), kService, "direct"},
      {"broken http entry does not matter", manual("http=:80;https=b:443"), kService, "b|443"},
      {"broken https entry", manual("http=a:80;https=b"), kService, "direct"},
      {"credentials dropped", manual("https=u:p@w@b:443"), kService, "b|443"},
      // The bypass list.
      {"bypassed by exact name", manual("p:8080", "token.bank.example"), kService, "direct"},
      {"bypassed by wildcard", manual("p:8080", "intranet;*.bank.example"), kService, "direct"},
      {"wildcard in the middle", manual("p:8080", "token.*.example"), kService, "direct"},
      {"case does not matter", manual("p:8080", "*.BANK.Example"), kService, "direct"},
      {"wildcard needs its dot", manual("p:8080", "*.bank.example"), "https://bank.example/",
       "p|8080"},
      {"other names still proxied", manual("p:8080", "*.corp.example;10.*"), kService, "p|8080"},
      {"suffix is not a match", manual("p:8080", "bank.example"), kService, "p|8080"},
      {"address range", manual("p:8080", "10.*"), "https://10.1.2.3:8443/", "direct"},
      {"<local> takes dotless names", manual("p:8080", "<local>"), "https://tokensrv/api/",
       "direct"},
      {"<local> leaves dotted names", manual("p:8080", "<local>"), kService, "p|8080"},
      {"<local> leaves IPv6 literals", manual("p:8080", "<local>"), "https://[::1]:8443/",
       "p|8080"},
      {"<-loopback> alone bypasses nothing", manual("p:8080", "<-loopback>"),
       "https://127.0.0.1:8443/", "p|8080"},
      {"entry with its scheme", manual("p:8080", "https://token.bank.example"), kService, "direct"},
      {"entry for another scheme", manual("p:8080", "http://token.bank.example"), kService,
       "p|8080"},
      {"entry with the default port", manual("p:8080", "token.bank.example:443"), kService,
       "direct"},
      {"entry with another port", manual("p:8080", "token.bank.example:8443"), kService, "p|8080"},
      {"IPv6 entry", manual("p:8080", "[::1]"), "https://[::1]:8443/", "direct"},
      {"user info is not the host", manual("p:8080", "token.bank.example"),
       "https://evil.example@token.bank.example/", "direct"},
      {"commas and spaces separate too", manual("p:8080", "a.example, *.bank.example"), kService,
       "direct"},
      {"empty entries ignored", manual("p:8080", ";;"), kService, "p|8080"},
      {"bypass with per-scheme list", manual("http=a:80;https=b:443", "*.example"), kService,
       "direct"},
  };
  for (const ProxyRuleCase& c : cases) {
    EXPECT_EQ(describe(parseProxySettings(c.values, c.url)), c.expected) << c.name;
  }
}

TEST(ProxyRules, AddressParts) {
  struct Part {
    const char* url;
    const char* scheme;
    const char* host;
    const char* port;
  };
  for (const Part& p : std::vector<Part>{
           {"https://Token.Bank.Example/api/", "https", "token.bank.example", "443"},
           {"http://h:8080?x=1", "http", "h", "8080"},
           {"https://u:p@w@h#f", "https", "h", "443"},
           {"https://[fe80::1]:9/", "https", "fe80::1", "9"},
           {"ftp://h/", "ftp", "h", ""},
       }) {
    std::optional<ProxyTarget> target = proxyTarget(p.url);
    // An assertion that ends the test, because the lines after it dereference the optional.
    ASSERT_TRUE(target) << p.url;
    EXPECT_EQ(target->scheme, p.scheme) << p.url;
    EXPECT_EQ(target->host, p.host) << p.url;
    EXPECT_EQ(target->port, p.port) << p.url;
  }
  // Refused are addresses with no scheme, with no host, with an unclosed bracket, or with text
  // other than a port after the bracket.
  for (const char* bad : {"", "token.bank.example", "https://", "https:///api", "://h",
                          "https://[::1", "https://[::1]x/"}) {
    EXPECT_FALSE(proxyTarget(bad)) << bad;
  }
}

// Only the first entry counts, with semicolons and spaces both separating entries: "a:3128;b:8080"
// gives a|3128. A leading PROXY word and user info are dropped. A missing port becomes 80, as "a"
// gives a|80, but a colon with nothing after it makes the entry unusable and the answer direct.
TEST(ProxyRules, AutomaticResolutionListGivesItsFirstProxy) {
  struct Answer {
    const char* proxies;
    const char* expected;
  };
  for (const Answer& a : std::vector<Answer>{
           {"proxy.corp:8080", "proxy.corp|8080"},
           {"a:3128;b:8080", "a|3128"},
           {"a:3128 b:8080", "a|3128"},
           {"  a:3128", "a|3128"},
           {"PROXY a:3128", "a|3128"},
           {"a", "a|80"},
           {"u:pw@a:3128", "a|3128"},
           {"", "direct"},
           {";", "direct"},
           {"a:", "direct"},
           {":80", "direct"},
           {"a:b:c", "direct"},
       }) {
    EXPECT_EQ(describe(proxyFromScriptList(a.proxies)), a.expected) << a.proxies;
  }
}

// A source whose automatic resolution answers what the test sets and records what it was asked.
class ScriptedSource : public InternetSettingsSource {
 public:
  // The helper takes ownership of the source, so the test cannot look into it afterwards; the
  // calls are recorded through asked instead. That list belongs to the caller and must outlive the
  // source.
  ScriptedSource(InternetSettingsValues values, std::optional<ScriptProxyAnswer> answer,
                 std::vector<std::string>* asked)
      : values_(std::move(values)), answer_(std::move(answer)), asked_(asked) {}
  InternetSettingsValues read() const override { return values_; }
  std::optional<ScriptProxyAnswer> proxyFromScript(const InternetSettingsValues&,
                                                   const std::string& url) const override {
    // Recorded before the answer is returned, so a resolution that yields nothing still shows up
    // as asked.
    asked_->push_back(url);
    return answer_;
  }

 private:
  InternetSettingsValues values_;
  std::optional<ScriptProxyAnswer> answer_;
  std::vector<std::string>* asked_;
};

// The helper and its source are temporaries that end with this statement. The result is a string
// of its own, and the list of calls stays with the caller.
std::string helperAnswer(InternetSettingsValues values, std::optional<ScriptProxyAnswer> answer,
                         std::vector<std::string>* asked) {
  return describe(
      WindowsProxyHelper(std::make_unique<ScriptedSource>(std::move(values), answer, asked))
          .getProxySettings(kService));
}

// Three outcomes are told apart. No answer at all (nullopt) means the resolution failed, and the
// manual setting applies. An answer marked direct is a decision, and the manual proxy is ignored.
// An answer with a list gives its proxy: "pac.corp:3128" becomes pac.corp|3128.
TEST(ProxyRules, AutomaticConfigurationDecidesAndFallsBackToTheManualSetting) {
  // The manual proxy is set beside the script and has a different name, so the result shows which
  // of the two was used.
  InternetSettingsValues script = manual("manual:8080");
  script.autoConfigUrl = "http://wpad.corp.example/proxy.pac";
  InternetSettingsValues detect = manual("manual:8080");
  detect.autoDetect = true;
  // The first member says direct; the second is the proxy list, left empty when the first is true.
  const ScriptProxyAnswer viaProxy{false, "pac.corp:3128"};
  const ScriptProxyAnswer direct{true, ""};

  struct Row {
    const char* name;
    InternetSettingsValues values;
    std::optional<ScriptProxyAnswer> answer;
    const char* expected;
    bool asked;
  };
  for (const Row& row : std::vector<Row>{
           {"script names a proxy", script, viaProxy, "pac.corp|3128", true},
           {"script says direct, manual ignored", script, direct, "direct", true},
           {"script fails: manual setting", script, std::nullopt, "manual|8080", true},
           {"detection names a proxy", detect, viaProxy, "pac.corp|3128", true},
           {"detection finds nothing: manual", detect, std::nullopt, "manual|8080", true},
           {"no automatic setting: not asked", manual("manual:8080"), viaProxy, "manual|8080",
            false},
       }) {
    // A fresh list for each row, so the comparison below proves exactly one request or none.
    std::vector<std::string> asked;
    EXPECT_EQ(helperAnswer(row.values, row.answer, &asked), row.expected) << row.name;
    // The resolution is asked for the token service's own address.
    EXPECT_EQ(asked, row.asked ? std::vector<std::string>{kService} : std::vector<std::string>{})
        << row.name;
  }
  // With the manual proxy switched off, a failed script means no proxy at all.
  InternetSettingsValues scriptOnly;
  scriptOnly.autoConfigUrl = "http://wpad.corp.example/proxy.pac";
  // Shared by both calls and not compared; the source needs a valid list to write to.
  std::vector<std::string> asked;
  EXPECT_EQ(helperAnswer(scriptOnly, std::nullopt, &asked), "direct");
  EXPECT_EQ(helperAnswer(scriptOnly, viaProxy, &asked), "pac.corp|3128");
}

// Offers a working manual proxy together with a resolution that throws, so the test can tell a
// throw from an empty answer: an empty answer falls back to manual|8080, a throw gives no proxy.
class ThrowingScriptSource : public InternetSettingsSource {
 public:
  InternetSettingsValues read() const override {
    InternetSettingsValues values = manual("manual:8080");
    // Without an automatic setting the helper would not ask for a resolution, and the throw below
    // would never happen.
    values.autoDetect = true;
    return values;
  }
  std::optional<ScriptProxyAnswer> proxyFromScript(const InternetSettingsValues&,
                                                   const std::string&) const override {
    throw std::runtime_error("resolution failed");
  }
};

TEST(ProxyRules, AFailingResolutionNeverEscapes) {
  EXPECT_FALSE(WindowsProxyHelper(std::make_unique<ThrowingScriptSource>())
                   .getProxySettings(kService)
                   .has_value());
  // A helper without a source also answers "no proxy" and does not dereference the null pointer.
  EXPECT_FALSE(WindowsProxyHelper(nullptr).getProxySettings(kService).has_value());
}

}  // namespace
}  // namespace quelmor
