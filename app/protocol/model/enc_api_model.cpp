#include "protocol/model/enc_api_model.h"

#include "base/bounded_json.h"

namespace quelmor {

std::string EncApiModel::toJson() const {
  nlohmann::ordered_json object;
  object["value"] = value;
  object["tag"] = tag;
  object["date"] = date.toIso8601Utc();
  return object.dump();
}

DateTime EncApiModel::readDate(std::string_view text) {
  // A positive offset is dropped with everything after it: the fields are used as written.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  auto parsed = DateTime::parseIso8601(text);
  if (!parsed) throw EnvelopeError("envelope date is not a readable date-time");
  return *parsed;
}

EncApiModel EncApiModel::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) throw EnvelopeError("envelope is not a JSON object");
  auto text = [&](const char* key) -> std::string {
    auto it = object.find(key);
    if (it == object.end()) throw EnvelopeError(std::string("envelope has no \"") + key + "\"");
    if (!it->is_string()) throw EnvelopeError(std::string("envelope \"") + key + "\" is not text");
    return it->get<std::string>();
  };
  EncApiModel model;
  model.value = text("value");
  model.tag = text("tag");
  model.date = readDate(text("date"));
  return model;
}

EncApiModel EncApiModel::fromJsonText(std::string_view text) {
  auto parsed = parseBoundedJson(text);
  if (parsed.is_discarded()) throw EnvelopeError("envelope is not JSON");
  return fromJson(parsed);
}

}  // namespace quelmor
