// Chaining std::expected steps: and_then, transform and transform_error as pipe steps.
#pragma once

#include <expected>
#include <functional>
#include <type_traits>
#include <utility>

namespace velmoria::platform {

// The standard library we build with has std::expected without its monadic
// members, so the steps are written after them, as pipe steps:
//
//   return decode(text) | platform::and_then(parse)
//                       | platform::transform_error(with_context);
//
// Each behaves as the member of the same name: on an error the step is not
// called and the error passes on; on a value the step gets it (nothing for
// std::expected<void, E>).
template <typename F>
struct AndThen {
  F step;
};
template <typename F>
struct Transform {
  F step;
};
template <typename F>
struct TransformError {
  F step;
};

// Continues with a step that returns a std::expected of the same error type.
template <typename F>
AndThen<F> and_then(F step) {
  return {std::move(step)};
}
// Maps the value; the step returns the new value (or nothing).
template <typename F>
Transform<F> transform(F step) {
  return {std::move(step)};
}
// Maps the error; the step returns the new error.
template <typename F>
TransformError<F> transform_error(F step) {
  return {std::move(step)};
}

namespace expected_chain_detail {

template <typename T>
struct is_expected : std::false_type {};
template <typename T, typename E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <typename Expected>
concept expected_type = is_expected<std::remove_cvref_t<Expected>>::value;

// What calling `step` with the value of `Expected` gives (no argument for void).
template <typename Expected, typename F>
struct step_result {
  using type = std::remove_cvref_t<std::invoke_result_t<F&, decltype(*std::declval<Expected>())>>;
};
template <typename Expected, typename F>
requires std::is_void_v<typename std::remove_cvref_t<Expected>::value_type>
struct step_result<Expected, F> {
  using type = std::remove_cvref_t<std::invoke_result_t<F&>>;
};
template <typename Expected, typename F>
using step_result_t = typename step_result<Expected, F>::type;

template <typename Expected, typename F>
decltype(auto) call_with_value(Expected&& expected, F& step) {
  if constexpr (std::is_void_v<typename std::remove_cvref_t<Expected>::value_type>)
    return std::invoke(step);
  else
    return std::invoke(step, *std::forward<Expected>(expected));
}

}  // namespace expected_chain_detail

template <expected_chain_detail::expected_type Expected, typename F>
expected_chain_detail::step_result_t<Expected, F> operator|(Expected&& expected,
                                                            AndThen<F> chained) {
  using Result = expected_chain_detail::step_result_t<Expected, F>;
  static_assert(expected_chain_detail::is_expected<Result>::value,
                "an and_then step returns a std::expected");
  static_assert(std::is_same_v<typename Result::error_type,
                               typename std::remove_cvref_t<Expected>::error_type>,
                "an and_then step keeps the error type");
  if (!expected)
    return Result(std::unexpect, std::forward<Expected>(expected).error());
  return expected_chain_detail::call_with_value(std::forward<Expected>(expected), chained.step);
}

template <expected_chain_detail::expected_type Expected, typename F>
std::expected<expected_chain_detail::step_result_t<Expected, F>,
              typename std::remove_cvref_t<Expected>::error_type>
operator|(Expected&& expected, Transform<F> chained) {
  using Value = expected_chain_detail::step_result_t<Expected, F>;
  using Result = std::expected<Value, typename std::remove_cvref_t<Expected>::error_type>;
  if (!expected)
    return Result(std::unexpect, std::forward<Expected>(expected).error());
  if constexpr (std::is_void_v<Value>) {
    expected_chain_detail::call_with_value(std::forward<Expected>(expected), chained.step);
    return Result();
  } else {
    return Result(std::in_place, expected_chain_detail::call_with_value(
                                     std::forward<Expected>(expected), chained.step));
  }
}

template <expected_chain_detail::expected_type Expected, typename F>
std::expected<
    typename std::remove_cvref_t<Expected>::value_type,
    std::remove_cvref_t<std::invoke_result_t<F&, decltype(std::declval<Expected>().error())>>>
operator|(Expected&& expected, TransformError<F> chained) {
  using Value = typename std::remove_cvref_t<Expected>::value_type;
  using Error =
      std::remove_cvref_t<std::invoke_result_t<F&, decltype(std::declval<Expected>().error())>>;
  using Result = std::expected<Value, Error>;
  if (!expected)
    return Result(std::unexpect,
                  std::invoke(chained.step, std::forward<Expected>(expected).error()));
  if constexpr (std::is_void_v<Value>)
    return Result();
  else
    return Result(std::in_place, *std::forward<Expected>(expected));
}

}  // namespace velmoria::platform
