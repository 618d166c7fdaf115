#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace veltro::ui {

// An engine value as scripts and native code exchange it: undefined, null, a boolean,
// an integer, a floating-point number or a string. Script objects arrive as their JSON text.
class Value {
  public:
    struct Undefined {
        bool operator==(const Undefined&) const = default;
    };
    struct Null {
        bool operator==(const Null&) const = default;
    };

    Value() = default;  // undefined
    static Value null() { return Value(Null{}); }
    Value(bool b) : m_data(b) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T i) : m_data(static_cast<std::int64_t>(i)) {}
    Value(double d) : m_data(d) {}
    Value(std::string s) : m_data(std::move(s)) {}
    Value(std::string_view s) : m_data(std::string(s)) {}
    Value(const char* s) : m_data(std::string(s)) {}

    bool isUndefined() const { return std::holds_alternative<Undefined>(m_data); }
    bool isNull() const { return std::holds_alternative<Null>(m_data); }
    // Scripts compare undefined equal to null; so do callers that test for "nothing".
    bool isNothing() const { return isUndefined() || isNull(); }
    bool isBool() const { return std::holds_alternative<bool>(m_data); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_data); }
    bool isFloat() const { return std::holds_alternative<double>(m_data); }
    bool isString() const { return std::holds_alternative<std::string>(m_data); }

    // The held value; calling the wrong one is a programming error (std::bad_variant_access).
    bool asBool() const { return std::get<bool>(m_data); }
    std::int64_t asInteger() const { return std::get<std::int64_t>(m_data); }
    double asFloat() const { return std::get<double>(m_data); }
    const std::string& asString() const { return std::get<std::string>(m_data); }

    // The value read as text: the string itself, else the script's own text conversion
    // ("undefined", "null", "true", "42", "0.5").
    std::string text() const;

    bool operator==(const Value&) const = default;

  private:
    explicit Value(Null n) : m_data(n) {}
    std::variant<Undefined, Null, bool, std::int64_t, double, std::string> m_data;
};

}  // namespace veltro::ui
