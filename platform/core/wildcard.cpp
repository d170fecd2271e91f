// Windows wildcard matching (see wildcard.h).
#include "platform/core/wildcard.h"

#include <algorithm>
#include <vector>

#include "platform/core/text_case.h"

namespace orv::platform {

namespace {

// The mask as the Windows file search turns it into its matching rules.
enum class Kind { Letter, Star, StarBeforeDot, OneOrNone, DotOrEnd };
struct Token {
    Kind kind;
    char letter = 0;
};

std::vector<Token> tokensOf(std::string_view mask) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < mask.size(); ++i) {
        const char next = i + 1 < mask.size() ? mask[i + 1] : '\0';
        if (mask[i] == '?')
            tokens.push_back({Kind::OneOrNone});
        else if (mask[i] == '*')
            tokens.push_back({next == '.' ? Kind::StarBeforeDot : Kind::Star});
        else if (mask[i] == '.' && (next == '?' || next == '*' || next == '\0'))
            tokens.push_back({Kind::DotOrEnd});
        else
            tokens.push_back({Kind::Letter, mask[i]});
    }
    return tokens;
}

bool sameLetter(char a, char b) { return compareIgnoreCase({&a, 1}, {&b, 1}) == 0; }

} // namespace

bool matchesMask(std::string_view name, std::string_view mask) {
    if (mask.empty()) return false;
    const std::vector<Token> tokens = tokensOf(mask);
    const size_t lastDot = name.rfind('.') == std::string_view::npos ? name.size() : name.rfind('.');
    // reached[i]: the tokens so far can match the first i characters of the name.
    std::vector<char> reached(name.size() + 1, 0), next(name.size() + 1, 0);
    reached[0] = 1;
    for (const Token& token : tokens) {
        std::fill(next.begin(), next.end(), 0);
        for (size_t i = 0; i <= name.size(); ++i) {
            if (!reached[i]) continue;
            const bool atEnd = i == name.size();
            switch (token.kind) {
            case Kind::Letter:
                if (!atEnd && sameLetter(name[i], token.letter)) next[i + 1] = 1;
                break;
            case Kind::Star:
                for (size_t j = i; j <= name.size(); ++j) next[j] = 1;
                break;
            case Kind::StarBeforeDot:
                // Up to the last dot of the name, or to its end when it has none.
                for (size_t j = i; j <= std::max(i, lastDot); ++j) next[j] = 1;
                break;
            case Kind::OneOrNone:
                if (atEnd || name[i] == '.')
                    next[i] = 1;
                else
                    next[i + 1] = 1;
                break;
            case Kind::DotOrEnd:
                if (atEnd)
                    next[i] = 1;
                else if (name[i] == '.')
                    next[i + 1] = 1;
                break;
            }
        }
        reached.swap(next);
    }
    return reached[name.size()] != 0;
}

} // namespace orv::platform
