/*
 * Carries either a success or an Err, so callers test ok() before reading. A function returns a
 * plain value or fail(...), and the implicit constructors wrap it; TRY or take_error() then hands
 * the message up through functions whose value types differ.
 */
#pragma once
// A value or one message for the user. Errors cross module boundaries this way, never as exceptions.
#include <string>
#include <utility>
#include <variant>

struct Err {
  std::string msg;
};

inline Err fail(std::string msg) { return Err{std::move(msg)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Err e) : v_(std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // On a failed result std::get throws std::bad_variant_access, as error() does on a successful
  // one.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).msg; }
  Err take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Err> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Err e) : err_(std::move(e.msg)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return err_; }
  Err take_error() && { return Err{std::move(err_)}; }

 private:
  std::string err_;
  // This flag, not the text, marks failure, so an Err with an empty message still counts as
  // failed.
  bool failed_ = false;
};

// Propagates a failed Result out of the enclosing function.
#define TRY(expr)                                        \
  do {                                                   \
    auto&& try_result_ = (expr);                         \
    if (!try_result_.ok()) return std::move(try_result_).take_error(); \
  } while (0)
