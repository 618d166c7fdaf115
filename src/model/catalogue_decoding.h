#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/catalogue_records.h"

namespace veltro {

// The outcome of decoding one answer body. `value` holds whatever could be decoded;
// `error` is the first decoding error, if any.
template <typename T>
struct DecodedEnvelope {
    Envelope<T> value;
    std::optional<Error> error;
};

// Decodes an answer body into the envelope of an endpoint:
// - keys match fields exactly, else under case folding; members apply in document
//   order, so of several keys that match one field the last wins; others are ignored;
// - a missing key or null leaves the field zero;
// - an integer field takes only a JSON number without fraction or exponent that fits
//   its width; anything else leaves it zero and is the call's decoding error, while the
//   rest is still decoded;
// - a body that is not well-formed JSON fills nothing.
DecodedEnvelope<CategoryList> decodeCategoryListAnswer(std::string_view body);
DecodedEnvelope<OnlineAddonList> decodeOnlineAddonListAnswer(std::string_view body);
DecodedEnvelope<Update> decodeUpdateAnswer(std::string_view body);
DecodedEnvelope<Advertisement> decodeAdvertisementAnswer(std::string_view body);
DecodedEnvelope<std::string> decodeTextAnswer(std::string_view body);

}  // namespace veltro
