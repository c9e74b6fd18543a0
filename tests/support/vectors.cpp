#include "vectors.h"

#include "protocol/config/asset_loader.h"

namespace quelmor::test {

std::string vectorPath(const std::string& name) {
  return std::string(QUELMOR_TEST_DATA) + "/vectors/" + name;
}

std::string readVectorFile(const std::string& name) { return readFileBytes(vectorPath(name)); }

nlohmann::ordered_json readVectorJson(const std::string& name) {
  return nlohmann::ordered_json::parse(readVectorFile(name));
}

}  // namespace quelmor::test
