/*
 * Keeps a map from method name to parameter types and handler, and turns a name plus a JSON
 * argument list into either JSON text or an error. A call passes through lookup, count check and
 * type check before its handler runs. Handlers made by the header's Bind then use
 * IsWholeNumberWithin for integer ranges and AppendAnswer to encode what the method returned.
 */
#include "bridge/method_registry.h"

#include <cmath>
#include <exception>

namespace orvane {

namespace {

const char* typeName(ParamType type) {
  switch (type) {
    case ParamType::kString:
      return "a string";
    case ParamType::kBool:
      return "a boolean";
    case ParamType::kNumber:
      return "a number";
    case ParamType::kAny:
      return "a value";
  }
  return "a value";
}

bool matches(ParamType type, const nlohmann::json& value) {
  switch (type) {
    case ParamType::kString:
      return value.is_string();
    case ParamType::kBool:
      return value.is_boolean();
    case ParamType::kNumber:
      return value.is_number();
    case ParamType::kAny:
      return true;
  }
  return false;
}

}  // namespace

bool IsWholeNumberWithin(const nlohmann::json& value, int64_t lo, uint64_t hi) {
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= hi;
  if (value.is_number_integer()) {
    const int64_t i = value.get<int64_t>();
    // The sign is tested before the cast, since -1 as uint64_t would be 2^64-1 and fail against
    // `hi`.
    return i >= lo && (i < 0 || static_cast<uint64_t>(i) <= hi);
  }
  if (!value.is_number_float()) return false;
  const double d = value.get<double>();
  // Only then is the conversion to a 64-bit integer defined: finite, whole, within -2^63..2^64.
  if (!std::isfinite(d) || d != std::trunc(d) || d < -0x1p63 || d >= 0x1p64) return false;
  if (d < 0) return static_cast<int64_t>(d) >= lo;
  return static_cast<uint64_t>(d) <= hi;
}

void AppendAnswer(std::string& out, const std::string& text) { AppendJsonString(out, text); }
void AppendAnswer(std::string& out, bool value) { out += value ? "true" : "false"; }
// The text is not checked here, so malformed JSON would spoil the whole answer.
void AppendAnswer(std::string& out, const RawJson& json) { out += json.text; }

void MethodRegistry::Add(std::string name, std::vector<ParamType> params, Handler handler) {
  // Assigning through the index replaces an earlier entry; emplace would keep the old one.
  methods_[std::move(name)] = Method{std::move(params), std::move(handler)};
}

Answer MethodRegistry::Call(std::string_view name, const nlohmann::json& args) const {
  auto it = methods_.find(name);
  if (it == methods_.end()) {
    std::string message = "unknown method ";
    AppendJsonString(message, name);
    return Error{std::move(message)};
  }
  const Method& method = it->second;
  if (!args.is_array()) return Error{it->first + ": the arguments must be a list"};
  // Bound handlers index the arguments by parameter position without a bounds check, so they
  // depend on this test.
  if (args.size() != method.params.size()) {
    return Error{it->first + " takes " + std::to_string(method.params.size()) + " argument" +
                 (method.params.size() == 1 ? "" : "s") + ", got " + std::to_string(args.size())};
  }
  std::vector<nlohmann::json> values;
  values.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // Only the JSON kind is compared: 1.5 passes as a number here, and a bound int parameter
    // refuses it later.
    if (!matches(method.params[i], args[i])) {
      return Error{it->first + ": argument " + std::to_string(i + 1) + " must be " +
                   typeName(method.params[i])};
    }
    values.push_back(args[i]);
  }
  // Nothing thrown may cross into the server's worker: a surprise becomes an error answer.
  try {
    return method.handler(values);
  } catch (const std::exception& e) {
    return Error{it->first + " failed: " + e.what()};
  }
}

std::vector<std::string> MethodRegistry::Names() const {
  std::vector<std::string> names;
  names.reserve(methods_.size());
  for (const auto& [name, method] : methods_) names.push_back(name);
  return names;
}

bool MethodRegistry::Has(std::string_view name) const { return methods_.contains(name); }

}  // namespace orvane
