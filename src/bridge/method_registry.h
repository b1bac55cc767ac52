// The bound methods the page can call: a name, the parameter types and a handler.
//
// The registry checks a call's arguments against the parameter types before the handler runs,
// so a method never sees a wrong count or a value of the wrong kind. Answers are JSON texts
// built by our own writer (file names may hold bytes that are not UTF-8).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "base/result.h"

namespace orvane {

enum class ParamType {
  kString,
  kBool,
  kNumber,
  /// Any JSON value, null included.
  kAny,
};

/// A method's answer: the JSON text of its result, or its error message.
using Answer = Result<std::string>;

/// An already encoded JSON value, handed through unchanged (listings come from the scan engine
/// as JSON text, the fast path).
struct RawJson {
  std::string text;
};

// How results become answers. AppendAnswer appends the JSON text of a value; overloads for the
// records of other areas live beside their bindings and are found by argument-dependent lookup.
void AppendAnswer(std::string& out, const std::string& text);
void AppendAnswer(std::string& out, bool value);
void AppendAnswer(std::string& out, const RawJson& json);

/// Encodes a method's return value, or hands back its error message (writing nothing) when it
/// is a failed Result.
template <class T>
std::optional<std::string> EncodeResult(std::string& out, const T& value) {
  AppendAnswer(out, value);
  return std::nullopt;
}
template <class T>
std::optional<std::string> EncodeResult(std::string& out, const Result<T>& result) {
  if (!result.ok()) return result.error();
  AppendAnswer(out, *result);
  return std::nullopt;
}
inline std::optional<std::string> EncodeResult(std::string& out, const Result<void>& result) {
  if (!result.ok()) return result.error();
  out += "null";
  return std::nullopt;
}

/// Whether `value` is a whole number from `lo` to `hi`, however it is written.
bool IsWholeNumberWithin(const nlohmann::json& value, int64_t lo, uint64_t hi);

class MethodRegistry {
 public:
  using Handler = std::function<Answer(const std::vector<nlohmann::json>& args)>;

  /// Adds a method; a later Add of the same name replaces it.
  void Add(std::string name, std::vector<ParamType> params, Handler handler);

  /// Checks the arguments and runs the method. `args` must be a JSON array. Fails without
  /// running anything for an unknown name, a wrong count or a value of the wrong type.
  Answer Call(std::string_view name, const nlohmann::json& args) const;

  /// Every name, sorted ("main.App.CancelScan", ...).
  std::vector<std::string> Names() const;
  bool Has(std::string_view name) const;

  /// Binds a member function of `object` (a shared pointer, or anything dereferenceable that
  /// keeps it alive). Parameter types come from the function's own: std::string is a text,
  /// bool a boolean, arithmetic types a number. Results are encoded with AppendAnswer.
  template <class Ptr, class Obj, class R, class... Args>
  void Bind(std::string name, Ptr object, R (Obj::*method)(Args...)) {
    bindImpl<R, Args...>(std::move(name), [object, method](auto&&... a) -> R {
      return ((*object).*method)(std::forward<decltype(a)>(a)...);
    });
  }
  template <class Ptr, class Obj, class R, class... Args>
  void Bind(std::string name, Ptr object, R (Obj::*method)(Args...) const) {
    bindImpl<R, Args...>(std::move(name), [object, method](auto&&... a) -> R {
      return ((*object).*method)(std::forward<decltype(a)>(a)...);
    });
  }

 private:
  template <class T>
  static constexpr ParamType paramTypeOf() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::string>) {
      return ParamType::kString;
    } else if constexpr (std::is_same_v<U, bool>) {
      return ParamType::kBool;
    } else if constexpr (std::is_arithmetic_v<U>) {
      return ParamType::kNumber;
    } else {
      static_assert(std::is_same_v<U, nlohmann::json>, "unsupported parameter type");
      return ParamType::kAny;
    }
  }

  template <class T>
  static std::remove_cvref_t<T> argAs(const nlohmann::json& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, nlohmann::json>) {
      return value;
    } else {
      return value.get<U>();
    }
  }

  /// For a whole-number parameter (any integer type): the error when `value` is not a whole
  /// number that type holds. The JSON number may be written as 3, 3.0 or 3e0; anything else
  /// (1.5, 1e300, 2^31 for an int) is refused, never cut or wrapped.
  template <class T>
  static std::optional<std::string> wholeNumberError(const nlohmann::json& value, size_t index) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool>) {
      constexpr auto lo = std::numeric_limits<U>::min();
      constexpr auto hi = std::numeric_limits<U>::max();
      if (!IsWholeNumberWithin(value, lo, hi)) {
        return "argument " + std::to_string(index + 1) + " must be a whole number from " +
               std::to_string(lo) + " to " + std::to_string(hi);
      }
    }
    return std::nullopt;
  }

  template <class R, class... Args, class F>
  // `name` is moved into Add, a call clang-tidy cannot follow inside a template.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  void bindImpl(std::string name, F call) {
    std::vector<ParamType> params{paramTypeOf<Args>()...};
    std::string label = name;
    Add(std::move(name), std::move(params),
        [call, label](const std::vector<nlohmann::json>& args) -> Answer {
          return checkAndInvoke<R, Args...>(label, call, args, std::index_sequence_for<Args...>{});
        });
  }
  template <class R, class... Args, class F, size_t... I>
  static Answer checkAndInvoke(const std::string& label, const F& call,
                               const std::vector<nlohmann::json>& args,
                               std::index_sequence<I...> indexes) {
    std::optional<std::string> error;
    ((error = error ? error : wholeNumberError<Args>(args[I], I)), ...);
    if (error) return Error{label + ": " + *error};
    return invoke<R, Args...>(call, args, indexes);
  }

  template <class R, class... Args, class F, size_t... I>
  static Answer invoke(const F& call, const std::vector<nlohmann::json>& args,
                       std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      call(argAs<Args>(args[I])...);
      return std::string("null");
    } else {
      std::string out;
      if (auto error = EncodeResult(out, call(argAs<Args>(args[I])...))) {
        return Error{std::move(*error)};
      }
      return out;
    }
  }

  struct Method {
    std::vector<ParamType> params;
    Handler handler;
  };
  std::map<std::string, Method, std::less<>> methods_;
};

}  // namespace orvane
