/*
 * Splits a line in a single pass, choosing by the character at the index: a blank ends the current
 * word, a quote takes everything up to its partner, a backslash takes one more character, and
 * anything else is appended. Quoted and bare pieces go into the same buffer, so a'b'"c" gives the
 * one word abc. Only a blank or the end of the line finishes a word, and an error discards the
 * words found so far.
 */
#include "util/word_list.h"

namespace veltro {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Inside double quotes a backslash only escapes the characters the shell gives a meaning there.
bool escapedInDoubleQuotes(char c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

}  // namespace

std::expected<std::vector<std::string>, Error> splitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // an empty quoted word ('') is still a word
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (isBlank(c)) {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string holds an unspecified value; the clear is what makes the next
            // word start empty.
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos)
                return std::unexpected(Error("unterminated single quote in: " + std::string(line)));
            word.append(line.substr(i + 1, end - i - 1));
            inWord = true;
            i = end + 1;
        } else if (c == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size() && escapedInDoubleQuotes(line[i + 1])) {
                    // An escaped newline vanishes here. A backslash before other characters takes
                    // the else branch and stays, so "\a" keeps both characters while "\$" gives
                    // just $.
                    if (line[i + 1] != '\n') word.push_back(line[i + 1]);
                    i += 2;
                } else {
                    word.push_back(line[i++]);
                }
            }
            if (i == line.size())
                return std::unexpected(Error("unterminated double quote in: " + std::string(line)));
            inWord = true;
            ++i;
        } else if (c == '\\') {
            if (i + 1 == line.size())
                return std::unexpected(Error("trailing backslash in: " + std::string(line)));
            // A backslash before a newline joins the lines; before anything else it keeps it.
            if (line[i + 1] != '\n') {
                word.push_back(line[i + 1]);
                inWord = true;
            }
            // A joined newline leaves inWord as it was, so one standing between two blanks adds no
            // empty word.
            i += 2;
        } else {
            word.push_back(c);
            inWord = true;
            ++i;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace veltro
