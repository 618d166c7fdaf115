#pragma once

// Values between native code and page script: script literals out, tagged JSON back in.

#include "base/error.h"
#include "ui/value.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <expected>
#include <string_view>
#include <vector>

namespace veltro::ui::qt {

// A script string literal holding the text (quotes, backslashes, controls and line
// separators escaped), safe to splice into generated script source.
QString scriptString(std::string_view text);
QString scriptString(const QString& text);
QString scriptLiteral(const Value& value);
QString scriptArray(const std::vector<Value>& values);

// One tagged value as the page encodes it ({"t":"i","v":3}).
std::expected<Value, Error> decodeValue(const QJsonValue& tagged);
std::expected<Value, Error> decodeValueText(const QString& json);
std::expected<std::vector<Value>, Error> decodeValues(const QString& jsonArray);
// The answer of __veltro.run(): {"ok":true,"v":...} or {"ok":false,"e":"..."}.
std::expected<Value, Error> decodeRunResult(const QVariant& result);

// A dotted global name ("Util.MsgBox") that may be spliced into script source.
bool isScriptName(std::string_view name);

}  // namespace veltro::ui::qt
