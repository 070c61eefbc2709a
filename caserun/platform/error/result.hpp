// Result<T>: a value or an IoError, the way every platform call reports failure.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "caserun/platform/error/io_error.hpp"

namespace caserun::platform {

// Holds either a value or an IoError in a variant, where index 0 means success. Both constructors
// are implicit, so a function can return a plain value or an error directly. Callers test ok()
// before taking either side.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(IoError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    // On a temporary or moved Result the value is moved out, which lets move-only types through.
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }

    const IoError& error() const { assert(!ok()); return std::get<1>(state_); }

private:
    std::variant<T, IoError> state_;
};

// A variant cannot hold void, so a flag marks failure instead; a default-constructed result, as
// from "return {}", is success.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(IoError error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const IoError& error() const { assert(failed_); return error_; }

private:
    IoError error_{};
    bool failed_ = false;
};

}  // namespace caserun::platform
