/*
 * Builds each browser page as one complete HTML string with its style and script inline. The page
 * functions hand a title, a form and a submit handler to one shared frame. The handlers rely on
 * the ids in that markup, and write the outcome as textContent, so markup in an answer shows as
 * plain text.
 */
#include "pages.h"

#include <string>

#include "protocol/model/otp_lengths.h"

namespace quelmor::devbank {

namespace {

// The parts go in as they are, without HTML escaping, so callers pass finished markup. The script
// follows the body because it looks up the form by id as soon as it runs.
std::string page(const std::string& title, const std::string& body, const std::string& script) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
         "</title>\n<style>body{font-family:sans-serif;max-width:32em;margin:2em auto}"
         "label{display:block;margin-top:1em}#result{margin-top:1em;font-size:1.3em}</style>\n"
         "</head>\n<body>\n<h1>" +
         title + "</h1>\n" + body + "\n<script>\n" + script + "\n</script>\n</body>\n</html>\n";
}

// Posts the JSON object to the path and hands the answer to `show`; shared by both pages.
const char* kPostJson = R"(async function postJson(path, object) {
  const answer = await fetch(path, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                    body: JSON.stringify(object)});
  return {ok: answer.ok, json: await answer.json()};
}
function show(text) { document.getElementById('result').textContent = text; })";

// The serial number's field, as long as a serial number.
std::string serialField() {
  // Both submit handlers read this input by the id "serial", so the id must stay in step with
  // them.
  return R"(<label>Serial number <input id="serial" name="serial" inputmode="numeric" maxlength=")" +
         std::to_string(kSerialDigits) + R"(" required></label>
)";
}

}  // namespace

// preventDefault keeps the browser from submitting the form itself and reloading the page, which
// would wipe the result.
std::string selfServicePortalPage() {
  return page("Norvane self-service portal (development)",
              R"(<p>Register the serial number that quelmor shows to receive an activation code.</p>
<form id="register">
)" + serialField() +
                  R"(<button type="submit">Register</button>
</form>
<div id="result"></div>)",
              std::string(kPostJson) + R"(
document.getElementById('register').addEventListener('submit', async (event) => {
  event.preventDefault();
  const serial = document.getElementById('serial').value.trim();
  const {ok, json} = await postJson('/ssp/register', {serial});
  show(ok ? 'Activation code: ' + json.activationCode : 'Refused: ' + json.error);
});)");
}

// A password that fails the check is still an ok answer with valid false; only an answer that is
// not ok shows json.error.
std::string internetBankingPage() {
  return page("Norvane internet banking (development)",
              R"(<p>Confirm with a one-time password from quelmor.</p>
<form id="check">
)" + serialField() +
                  R"(<label>One-time password <input id="otp" name="otp" maxlength=")" +
                  std::to_string(kPasswordCharacters) + R"(" required></label>
<button type="submit">Check</button>
</form>
<div id="result"></div>)",
              std::string(kPostJson) + R"(
document.getElementById('check').addEventListener('submit', async (event) => {
  event.preventDefault();
  const serial = document.getElementById('serial').value.trim();
  const otp = document.getElementById('otp').value.trim();
  const {ok, json} = await postJson('/ib/check', {serial, otp});
  show(!ok ? 'Refused: ' + json.error : json.valid ? 'Password accepted' : 'Password not valid');
});)");
}

}  // namespace quelmor::devbank
