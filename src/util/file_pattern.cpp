/*
 * Matches names against shell-style patterns and expands a pattern into the paths that exist. Both
 * uses share two steps: tokenize compiles pattern text and reports malformed patterns, then
 * matchTokens compares the tokens with a name's characters and cannot fail. expandPattern splits
 * the pattern at slashes, compiles each element before it touches the disk, and then grows a list
 * of paths one level at a time, each level starting from the paths the level before it found.
 */
#include "util/file_pattern.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "base/unicode_text.h"

namespace veltro {
namespace {

Error badPattern() { return Error("syntax error in pattern"); }

// A name's characters: code points, or a value above U+10FFFF for each invalid byte,
// so that an invalid byte matches only `?`, `*` and itself.
std::vector<char32_t> charactersOf(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unicode::Decoded d = unicode::decodeUtf8(text, i);
        out.push_back(d.valid ? d.codePoint
                              : char32_t{0x110000} + static_cast<std::uint8_t>(text[i]));
        // The loop moves on by the decoded length, so it relies on that being at least 1 for
        // invalid bytes too.
        i += d.length;
    }
    return out;
}

// One step of a compiled pattern. Every kind but Star consumes exactly one character; `literal`
// counts only for Literal, `negated` and `ranges` only for Class.
struct Token {
    enum class Kind { Literal, One, Star, Class } kind;
    char32_t literal = 0;
    bool negated = false;
    // Both ends are included. A single character is stored as a pair with equal ends, and a
    // reversed pair such as z-a matches nothing.
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool matches(char32_t c) const {
        switch (kind) {
            case Kind::Literal:
                return c == literal;
            case Kind::One:
                return true;
            case Kind::Class: {
                const bool in = std::any_of(ranges.begin(), ranges.end(), [c](const auto& r) {
                    return r.first <= c && c <= r.second;
                });
                return in != negated;
            }
            // matchTokens deals with stars itself before it calls this, since a star may take any
            // number of characters.
            case Kind::Star:
                return false;
        }
        return false;
    }
};

// Fails on a backslash at the end, on a class that is empty or not closed, and on a bare `-` or
// `]` where a class member is due. `[a-z_]` becomes one Class token with the ranges a-z and _-_.
std::expected<std::vector<Token>, Error> tokenize(std::string_view pattern) {
    const std::vector<char32_t> p = charactersOf(pattern);
    std::vector<Token> tokens;
    std::size_t i = 0;
    // Reads one class member at `i` and moves past it. `[-a]` is malformed because an unescaped
    // `-` is refused here, while `[\-a]` is fine. After a failure `i` may have moved, so the
    // caller has to give up.
    auto classChar = [&](char32_t& out) -> bool {
        if (i >= p.size()) return false;
        char32_t c = p[i];
        if (c == '-' || c == ']') return false;
        if (c == '\\') {
            if (++i >= p.size()) return false;
            c = p[i];
        }
        ++i;
        out = c;
        return true;
    };
    while (i < p.size()) {
        const char32_t c = p[i];
        if (c == '*') {
            ++i;
            // A run of stars matches the same names as one star, so `a**b` gives three tokens, not
            // four.
            if (tokens.empty() || tokens.back().kind != Token::Kind::Star)
                tokens.push_back(Token{Token::Kind::Star, 0, false, {}});
        } else if (c == '?') {
            ++i;
            tokens.push_back(Token{Token::Kind::One, 0, false, {}});
        } else if (c == '\\') {
            if (++i >= p.size()) return std::unexpected(badPattern());
            tokens.push_back(Token{Token::Kind::Literal, p[i++], false, {}});
        } else if (c == '[') {
            ++i;
            Token t{Token::Kind::Class, 0, false, {}};
            if (i < p.size() && p[i] == '^') {
                t.negated = true;
                ++i;
            }
            // The body runs before the first test for `]`, so a class needs at least one member:
            // `[]` and `[^]` are errors.
            do {
                char32_t lo;
                if (!classChar(lo)) return std::unexpected(badPattern());
                char32_t hi = lo;
                if (i < p.size() && p[i] == '-') {
                    ++i;
                    if (!classChar(hi)) return std::unexpected(badPattern());
                }
                t.ranges.emplace_back(lo, hi);
            } while (i < p.size() && p[i] != ']');
            // The loop ends at `]` or at the end of the pattern; only the first closes the class.
            if (i >= p.size()) return std::unexpected(badPattern());
            ++i;
            tokens.push_back(std::move(t));
        } else {
            ++i;
            tokens.push_back(Token{Token::Kind::Literal, c, false, {}});
        }
    }
    return tokens;
}

// Greedy matching that goes back only to the latest star. A star first takes nothing; on a
// mismatch it takes one more character and the tokens after it are tried again. `*ab` on `aab`:
// the star takes nothing, `a` fits, `b` fails on the second `a`, so the star takes the first `a`
// and `ab` fits the rest. Earlier stars need no retry, as the latest one can take up whatever they
// would have.
bool matchTokens(const std::vector<Token>& tokens, const std::vector<char32_t>& name) {
    std::size_t t = 0, n = 0;
    std::optional<std::size_t> starToken;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Kind::Star) {
            starToken = t++;
            starName = n;
        } else if (t < tokens.size() && tokens[t].matches(name[n])) {
            ++t;
            ++n;
        } else if (starToken) {
            t = *starToken + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::Kind::Star) ++t;
    // Tokens left over still need a character, unless they are stars: `a*` matches `a`, `a?` does
    // not.
    return t == tokens.size();
}

// The backslash counts too, since an element with an escape is not yet the plain file name. A lone
// `]` is an ordinary character to tokenize as well.
bool hasMeta(std::string_view element) {
    return element.find_first_of("*?[\\") != std::string_view::npos;
}

// An empty `folder` means the current one. A folder that cannot be opened, or a base that is no
// folder, gives no names, so it simply adds no paths.
std::vector<std::string> sortedNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so the order of the results is made here.
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps relative results relative and avoids a double slash below the root: "" and `a` give `a`,
// `/` and `etc` give `/etc`.
std::string childPath(const std::string& base, std::string_view name) {
    if (base.empty()) return std::string(name);
    if (base.back() == '/') return base + std::string(name);
    return base + "/" + std::string(name);
}

}  // namespace

// The whole pattern is compiled first, so a malformed one is an error even when the name already
// differs at its first character.
std::expected<bool, Error> matchPattern(std::string_view pattern, std::string_view name) {
    auto tokens = tokenize(pattern);
    if (!tokens) return std::unexpected(tokens.error());
    return matchTokens(*tokens, charactersOf(name));
}

std::expected<std::vector<std::string>, Error> expandPattern(std::string_view pattern) {
    std::vector<std::string_view> elements;
    for (std::size_t i = 0; i <= pattern.size();) {
        // With no further slash the element runs to the end of the pattern. Empty elements are
        // dropped, so `/usr//lib/` gives `usr` and `lib`. A slash separates even inside brackets:
        // `[a/b]` splits into `[a` and `b]`, and the first is malformed.
        const std::size_t slash = std::min(pattern.find('/', i), pattern.size());
        if (slash > i) elements.push_back(pattern.substr(i, slash - i));
        i = slash + 1;
    }
    // Runs parallel to `elements`. Compiling everything up front reports a bad later element even
    // when an earlier one matches nothing.
    std::vector<std::vector<Token>> compiled;
    for (const std::string_view element : elements) {
        auto tokens = tokenize(element);
        if (!tokens) return std::unexpected(tokens.error());
        compiled.push_back(std::move(*tokens));
    }

    std::vector<std::string> paths{pattern.starts_with('/') ? "/" : ""};
    for (std::size_t e = 0; e < elements.size(); ++e) {
        std::vector<std::string> next;
        for (const std::string& base : paths) {
            // A plain element is looked up directly, which needs no right to list the folder and
            // lets `..` work, a name that sortedNames leaves out.
            if (!hasMeta(elements[e])) {
                std::string candidate = childPath(base, elements[e]);
                struct stat st {};
                // lstat looks at the entry itself, so a symbolic link whose target is gone still
                // counts as existing.
                if (::lstat(candidate.c_str(), &st) == 0) next.push_back(std::move(candidate));
                continue;
            }
            for (const std::string& name : sortedNames(base)) {
                if (matchTokens(compiled[e], charactersOf(name)))
                    next.push_back(childPath(base, name));
            }
        }
        paths = std::move(next);
    }
    // An empty pattern or `/` has no elements, and the starting entry must not come back as a
    // match.
    if (elements.empty()) paths.clear();
    return paths;
}

// `]`, `^` and `-` need no escape, because they mean something only after an unescaped `[`: `a[1]`
// becomes `a\[1]`. Going byte by byte is fine, since no byte of a multi-byte UTF-8 character
// equals an ASCII one.
std::string escapePattern(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace veltro
