#pragma once
// JSON read from outside (an answer of the token service, a decrypted record, a file) with a limit
// on how deeply arrays and objects may nest. The documents the program reads are one or two levels
// deep; a text nested thousands of levels deep is refused while it is read, before anything is
// built from it, so no later step (copying, writing it out again, destroying it) has to walk an
// unbounded tree.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quelmor {

// Far more than any document of the program needs, far less than any stack can be hurt by.
inline constexpr std::size_t kMaxJsonDepth = 16;

namespace detail {

// Builds the document like the library's own reader, and stops reading at the first array or
// object that would open beyond the limit.
template <typename Json>
class DepthLimitedReader : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  DepthLimitedReader(Json& document, std::size_t maxDepth)
      : Base(document, /*allow_exceptions=*/false), maxDepth_(maxDepth) {}

  bool start_object(std::size_t elements) { return open() && Base::start_object(elements); }
  bool start_array(std::size_t elements) { return open() && Base::start_array(elements); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }

 private:
  bool open() { return ++depth_ <= maxDepth_; }

  std::size_t maxDepth_;
  std::size_t depth_ = 0;
};

}  // namespace detail

// The document of `text`, or a discarded value (is_discarded()) when the text is not JSON, has
// anything after the document, or nests arrays and objects deeper than `maxDepth`.
template <typename Json = nlohmann::json>
Json parseBoundedJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth) {
  Json document;
  detail::DepthLimitedReader<Json> reader(document, maxDepth);
  const bool complete = Json::sax_parse(text, &reader, nlohmann::json::input_format_t::json,
                                        /*strict=*/true);
  if (!complete || reader.is_errored()) return Json(Json::value_t::discarded);
  return document;
}

}  // namespace quelmor
