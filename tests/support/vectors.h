#pragma once
// Access to the known-answer vectors copied into the test data folder.

#include <string>

#include <nlohmann/json.hpp>

namespace quelmor::test {

std::string vectorPath(const std::string& name);
std::string readVectorFile(const std::string& name);
nlohmann::ordered_json readVectorJson(const std::string& name);

}  // namespace quelmor::test
