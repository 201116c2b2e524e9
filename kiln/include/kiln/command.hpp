#pragma once

#include <concepts>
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

#include "kiln/invocation.hpp"
#include "kiln/result.hpp"
#include "kiln/service.hpp"

// Commands as data: a service declares each command once, with a typed
// argument struct and a handler; reading the arguments and answering the page
// happen here, in one place.
//
//   struct OpenArgs { std::string path; };
//   KILN_ARGS(OpenArgs, path)
//   commands().on<OpenArgs>("open", [](Call& call, OpenArgs args) -> Answer { ... });
//
// A missing or mistyped field is answered with a text naming the field; a
// std::optional field may be missing or null.
namespace kiln {

class App;
class Channel;

using Answer = Result<nlohmann::json>;

// A command without arguments; whatever the page sends is ignored.
struct NoArgs {};
inline void from_json(const nlohmann::json&, NoArgs&) {}

// Thrown while arguments are read; turned into the call's error by the table.
struct ArgumentError {
  std::string message;
};

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

template <class T>
constexpr const char* expected_kind() {
  if constexpr (std::is_same_v<T, bool>)
    return "a boolean";
  else if constexpr (std::is_integral_v<T>)
    return "an integer";
  else if constexpr (std::is_floating_point_v<T>)
    return "a number";
  else if constexpr (std::is_same_v<T, std::string>)
    return "a string";
  else if constexpr (is_vector<T>::value)
    return "an array";
  else
    return "an object";
}

template <class T>
void read_value(const nlohmann::json& value, const std::string& path, T& out);

// Integers are checked against the field's range: the library would wrap them.
template <std::integral T>
  requires(!std::same_as<T, bool>)
void read_integer(const nlohmann::json& value, const std::string& path, T& out) {
  const auto range = [&] {
    return ArgumentError{"field `" + path + "` must be an integer from " +
                         std::to_string(std::numeric_limits<T>::min()) + " to " +
                         std::to_string(std::numeric_limits<T>::max())};
  };
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (!std::in_range<T>(n)) throw range();
    out = static_cast<T>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (!std::in_range<T>(n)) throw range();
    out = static_cast<T>(n);
  } else {
    throw ArgumentError{"field `" + path + "` must be " + expected_kind<T>()};
  }
}

template <class T>
void read_value(const nlohmann::json& value, const std::string& path, T& out) {
  if constexpr (is_optional<T>::value) {
    if (value.is_null()) {
      out.reset();
    } else {
      typename T::value_type inner{};
      read_value(value, path, inner);
      out = std::move(inner);
    }
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    out = value;
  } else if constexpr (std::integral<T> && !std::same_as<T, bool>) {
    read_integer(value, path, out);
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) throw ArgumentError{"field `" + path + "` must be an array"};
    out.clear();
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      typename T::value_type item{};
      read_value(value[i], path + "[" + std::to_string(i) + "]", item);
      out.push_back(std::move(item));
    }
  } else if constexpr (std::is_same_v<T, bool> || std::is_floating_point_v<T> || std::is_same_v<T, std::string>) {
    const bool fits = std::is_same_v<T, bool>             ? value.is_boolean()
                      : std::is_floating_point_v<T>       ? value.is_number()
                                                          : value.is_string();
    if (!fits) throw ArgumentError{"field `" + path + "` must be " + expected_kind<T>()};
    value.get_to(out);
  } else {
    // A nested argument struct: its own fields report their full path.
    if (!value.is_object()) throw ArgumentError{"field `" + path + "` must be an object"};
    try {
      value.get_to(out);
    } catch (const ArgumentError& inner) {
      throw ArgumentError{inner.message.starts_with("field `")
                              ? "field `" + path + "." + inner.message.substr(7)
                              : inner.message};
    }
  }
}

template <class T>
void read_field(const nlohmann::json& object, const char* name, T& out) {
  const auto found = object.find(name);
  if (found == object.end()) {
    if constexpr (is_optional<T>::value) {
      out.reset();
      return;
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
      out = nullptr;  // a free-form value may be left out
      return;
    } else {
      throw ArgumentError{std::string("missing field `") + name + "`"};
    }
  }
  read_value(*found, name, out);
}

}  // namespace detail

#define KILN_ARG_FIELD(field) ::kiln::detail::read_field(kiln_json, #field, kiln_value.field);
// Declares how a page's arguments fill `Type`, field by field (at namespace scope).
#define KILN_ARGS(Type, ...)                                                    \
  inline void from_json(const nlohmann::json& kiln_json, Type& kiln_value) {   \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KILN_ARG_FIELD, __VA_ARGS__))      \
  }

// One call as a handler sees it.
struct Call {
  App& app;
  const Invocation& invocation;
  Responder responder;

  // The page's callback `handler` (from transformCallback), for messages that
  // a long command sends while it runs. Safe to use from any thread.
  Channel channel(std::uint64_t handler) const;
};

// Sends messages to one callback of one page; from any thread, in order.
class Channel {
 public:
  Channel(App& app, std::string webview_label, std::uint64_t handler)
      : app_(&app), webview_label_(std::move(webview_label)), handler_(handler) {}
  void send(nlohmann::json message) const;

 private:
  App* app_;
  std::string webview_label_;
  std::uint64_t handler_;
};

namespace detail {
template <class R>
Answer to_answer(R&& result) {
  using Value = typename std::remove_cvref_t<R>::value_type;
  if (!result) return std::unexpected(std::move(result).error());
  if constexpr (std::is_void_v<Value>) {
    return nlohmann::json(nullptr);
  } else if constexpr (is_optional<Value>::value) {
    if (!*result) return nlohmann::json(nullptr);
    return nlohmann::json(std::move(**result));
  } else {
    return nlohmann::json(std::move(*result));
  }
}
}  // namespace detail

class Commands {
 public:
  // A command answered by its handler's result: (Call&, Args) -> Result<T>,
  // T void (null) or anything that converts to JSON.
  template <class Args = NoArgs, class F>
  Commands& on(std::string name, F handler) {
    entries_.insert_or_assign(std::move(name), [handler = std::move(handler)](Call& call) {
      call.responder.answer(detail::to_answer(handler(call, read_args<Args>(call))));
    });
    return *this;
  }

  // A command that answers through call.responder itself, later or from
  // another thread: (Call&, Args) -> void.
  template <class Args = NoArgs, class F>
  Commands& on_deferred(std::string name, F handler) {
    entries_.insert_or_assign(std::move(name),
                              [handler = std::move(handler)](Call& call) { handler(call, read_args<Args>(call)); });
    return *this;
  }

  // Runs the named command; false, without answering, for a name it lacks.
  bool dispatch(App& app, std::string_view name, Invocation& call) const;

 private:
  template <class Args>
  static Args read_args(const Call& call) {
    static const nlohmann::json none = nlohmann::json::object();
    Args args{};
    const nlohmann::json& given = call.invocation.args;
    (given.is_object() ? given : none).get_to(args);
    return args;
  }

  std::map<std::string, std::function<void(Call&)>, std::less<>> entries_;
};

// A service whose commands are a Commands.
class CommandService : public Service {
 public:
  bool invoke(App& app, std::string_view command, Invocation& call) final {
    return commands_.dispatch(app, command, call);
  }

 protected:
  Commands& commands() { return commands_; }

 private:
  Commands commands_;
};

}  // namespace kiln
