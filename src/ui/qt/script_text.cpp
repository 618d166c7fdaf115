/*
 * Turns native values into script source and reads the page's JSON answers back into values. On
 * the way out, scriptArray() builds on scriptLiteral(), which builds on scriptString() for text.
 * On the way in, decodeValueText(), decodeValues() and decodeRunResult() parse the outer JSON and
 * leave each tagged value to decodeValue(). Bad input comes back as an error rather than an
 * exception. No state is kept between calls.
 */
#include "ui/qt/script_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace veltro::ui::qt {

// Works on UTF-16 units, so a character outside the basic plane passes through as its two
// surrogates. The reserve covers the text and both quotes; escapes may grow it further.
QString scriptString(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'"':
                out += u"\\\"";
                break;
            case u'\\':
                out += u"\\\\";
                break;
            case u'\n':
                out += u"\\n";
                break;
            case u'\r':
                out += u"\\r";
                break;
            case u'\t':
                out += u"\\t";
                break;
            default:
                // Controls, line separators and '<' (so "</script>" never appears) as \uXXXX.
                if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == u'<' || u == 0x7f) {
                    out += QString::asprintf("\\u%04x", static_cast<unsigned>(u));
                } else {
                    out += c;
                }
        }
    }
    out += u'"';
    return out;
}

QString scriptString(std::string_view text) {
    return scriptString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// The kinds are tested one by one, and what is left at the end is taken as a float. NaN and the
// infinities need their script names, because the number formatting below would not give valid
// script for them.
QString scriptLiteral(const Value& value) {
    if (value.isUndefined()) return QStringLiteral("undefined");
    if (value.isNull()) return QStringLiteral("null");
    if (value.isBool()) return value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isInteger()) return QString::number(value.asInteger());
    if (value.isString()) return scriptString(value.asString());
    const double d = value.asFloat();
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // max_digits10 is 17 for a double, enough to read the same value back: 0.1 is written as
    // 0.10000000000000001.
    return QString::number(d, 'g', std::numeric_limits<double>::max_digits10);
}

QString scriptArray(const std::vector<Value>& values) {
    QString out = QStringLiteral("[");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += u',';
        out += scriptLiteral(values[i]);
    }
    out += u']';
    return out;
}

// Something that is not an object converts to an empty one, so its tag is empty and it ends in the
// error at the bottom.
std::expected<Value, Error> decodeValue(const QJsonValue& tagged) {
    const QJsonObject o = tagged.toObject();
    const QString t = o.value(QLatin1String("t")).toString();
    const QJsonValue v = o.value(QLatin1String("v"));
    if (t == QLatin1String("u")) return Value();
    if (t == QLatin1String("n")) return Value::null();
    if (t == QLatin1String("b")) return Value(v.toBool());
    // The number passes through a double, which holds integers exactly up to 2^53.
    if (t == QLatin1String("i")) return Value(static_cast<std::int64_t>(v.toDouble()));
    if (t == QLatin1String("s")) return Value(v.toString().toStdString());
    if (t == QLatin1String("f")) {
        if (v.isDouble()) return Value(v.toDouble());
        // JSON has no notation for non-finite numbers, so they come as text under "s" instead of a
        // number under "v": {"t":"f","s":"-Infinity"}. Other text, or none, is read as NaN.
        const QString s = o.value(QLatin1String("s")).toString();
        if (s == QLatin1String("Infinity")) return Value(std::numeric_limits<double>::infinity());
        if (s == QLatin1String("-Infinity")) return Value(-std::numeric_limits<double>::infinity());
        return Value(std::numeric_limits<double>::quiet_NaN());
    }
    return std::unexpected(Error("the page sent a value of unknown kind"));
}

std::expected<Value, Error> decodeValueText(const QString& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject()) return std::unexpected(Error("the page sent a malformed value"));
    return decodeValue(doc.object());
}

// One bad element fails the whole list, so a caller does not get arguments shifted out of place.
std::expected<std::vector<Value>, Error> decodeValues(const QString& jsonArray) {
    const QJsonDocument doc = QJsonDocument::fromJson(jsonArray.toUtf8());
    if (!doc.isArray()) return std::unexpected(Error("the page sent malformed arguments"));
    std::vector<Value> values;
    for (const QJsonValue& v : doc.array()) {
        auto value = decodeValue(v);
        if (!value) return std::unexpected(value.error());
        values.push_back(std::move(*value));
    }
    return values;
}

std::expected<Value, Error> decodeRunResult(const QVariant& result) {
    // The script's result is expected to be JSON text; another type, such as the false of a failed
    // typeof test, means nothing answered.
    if (result.typeId() != QMetaType::QString)
        return std::unexpected(Error("the page did not answer"));
    const QJsonDocument doc = QJsonDocument::fromJson(result.toString().toUtf8());
    const QJsonObject o = doc.object();
    // A missing "ok" or text that does not parse reads as false, so both end as errors.
    if (!o.value(QLatin1String("ok")).toBool()) {
        const QString e = o.value(QLatin1String("e")).toString();
        return std::unexpected(
            Error(e.isEmpty() ? std::string("the page answered with an error") : e.toStdString()));
    }
    return decodeValue(o.value(QLatin1String("v")));
}

// atStart means that a new part must begin here. It is set again after each dot, so "a..b" and
// ".a" fail at the second dot and the first, "a.1" fails at the digit, and "a." fails in the last
// test. Only ASCII letters, digits, '_' and '$' pass.
bool isScriptName(std::string_view name) {
    auto identStart = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    };
    auto identPart = [&](char c) { return identStart(c) || (c >= '0' && c <= '9'); };
    bool atStart = true;
    for (const char c : name) {
        if (atStart) {
            if (!identStart(c)) return false;
            atStart = false;
        } else if (c == '.') {
            atStart = true;
        } else if (!identPart(c)) {
            return false;
        }
    }
    return !name.empty() && !atStart;
}

}  // namespace veltro::ui::qt
