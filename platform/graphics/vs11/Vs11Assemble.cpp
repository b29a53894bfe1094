/*
 * Turns shader text into the token stream, one source line at a time. assembleVs11 strips a line
 * of its comment and outer spaces, gives it to a fresh cLineParser and pushes the words that
 * dest() and source() pack. The parser lowers the text once and moves one cursor forward through
 * it, so its calls must follow the order of the text: word, destination, then a comma before each
 * source. A syntax error is thrown as sAsmFail and caught in assembleVs11, which then hands back
 * no tokens.
 */
#include <cctype>
#include <string_view>

#include "platform/graphics/vs11/Vs11.h"
#include "platform/graphics/vs11/Vs11Tokens.h"

namespace platform {

using namespace vs11;

namespace {

// Carries the finished error text out of the parser; assembleVs11 turns it into a false return, so
// callers do not see the exception.
struct sAsmFail {
    std::string text;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Expects lower-case letters, which the parser's lowered text provides. The result serves both as
// the bit number in a write mask and as the two-bit code in a swizzle; -1 marks a letter that
// names no component.
int componentOf(char c) {
    switch (c) {
        case 'x':
        case 'r': return 0;
        case 'y':
        case 'g': return 1;
        case 'z':
        case 'b': return 2;
        case 'w':
        case 'a': return 3;
        default: return -1;
    }
}

class cLineParser {
public:
    cLineParser(std::string_view text, int line) : m_s(lower(text)), m_line(line) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw sAsmFail{"line " + std::to_string(m_line) + ": " + what};
    }

    // A decimal number; fails when none is there.
    int number() {
        skipSpace();
        std::size_t n = 0;
        long v = 0;
        while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos]))) {
            v = v * 10 + (m_s[m_pos] - '0');
            // Checked per digit, so a long run of digits stops here before v can overflow. reg()
            // applies the tighter limit of the index field.
            if (v > 100000) fail("register number too large");
            ++m_pos;
            ++n;
        }
        if (n == 0) fail("number expected");
        return static_cast<int>(v);
    }

    // Matches a prefix rather than a whole word and moves past it only on success, so callers can
    // try one alternative after another. accept("r") on "r10" leaves "10" for number().
    bool accept(std::string_view word) {
        skipSpace();
        if (m_s.compare(m_pos, word.size(), word) == 0) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    void expect(std::string_view word) {
        if (!accept(word)) fail("'" + std::string(word) + "' expected");
    }

    // A register without its suffix: fills type, index and the relative bit.
    void reg(int& type, int& index, bool& relative) {
        regUnchecked(type, index, relative);
        // The index field has 11 bits, so 2047 is the largest value that fits. Whether the
        // register exists is left to the translator, which refuses r12, for example.
        if (index > static_cast<int>(kRegNumMask)) fail("register number too large");
    }

    void regUnchecked(int& type, int& index, bool& relative) {
        skipSpace();
        relative = false;
        if (accept("opos")) {
            type = kRegRastOut;
            index = kOutPos;
            return;
        }
        if (accept("ofog")) {
            type = kRegRastOut;
            index = kOutFog;
            return;
        }
        if (accept("opts")) {
            type = kRegRastOut;
            index = kOutPts;
            return;
        }
        if (accept("od")) {
            type = kRegAttrOut;
            index = number();
            return;
        }
        if (accept("ot")) {
            type = kRegTexOut;
            index = number();
            return;
        }
        if (accept("a")) {
            type = kRegAddr;
            index = number();
            return;
        }
        if (accept("r")) {
            type = kRegTemp;
            index = number();
            return;
        }
        if (accept("v")) {
            type = kRegInput;
            index = number();
            return;
        }
        if (accept("c")) {
            type = kRegConst;
            if (!accept("[")) {
                index = number();
                return;
            }
            index = 0;
            // Both c[a0.x + 4] and c[4 + a0.x] give index 4 with the relative bit, and c[4] gives
            // index 4 without it. c[a0.x] keeps the index 0 set above.
            if (accept("a0")) {
                expect(".x");
                relative = true;
                if (accept("+")) index = number();
            } else {
                index = number();
                if (accept("+")) {
                    expect("a0");
                    expect(".x");
                    relative = true;
                }
            }
            expect("]");
            return;
        }
        fail("register expected");
    }

    // The letters after a '.', or "" when there is none.
    std::string suffix() {
        skipSpace();
        if (m_pos >= m_s.size() || m_s[m_pos] != '.') return "";
        ++m_pos;
        std::string out;
        while (m_pos < m_s.size() && std::isalpha(static_cast<unsigned char>(m_s[m_pos]))) out += m_s[m_pos++];
        if (out.empty()) fail("components expected after '.'");
        return out;
    }

    std::uint32_t dest() {
        int type = 0, index = 0;
        bool relative = false;
        reg(type, index, relative);
        if (relative) fail("relative addressing in a destination");
        std::uint32_t mask = 0xF;
        const std::string s = suffix();
        if (!s.empty()) {
            mask = 0;
            int last = -1;
            for (char c : s) {
                const int k = componentOf(c);
                if (k < 0) fail(std::string("bad write mask component '") + c + "'");
                // Asking for a larger component each time refuses repeats as well as wrong order.
                // .xz gives 1 | 4 = 5.
                if (k <= last) fail("write mask components out of order");
                last = k;
                mask |= 1u << k;
            }
        }
        return kParamBit | static_cast<std::uint32_t>(type) << kRegTypeShift | mask << kWriteMaskShift |
               (static_cast<std::uint32_t>(index) & kRegNumMask);
    }

    std::uint32_t source() {
        skipSpace();
        const bool negate = accept("-");
        int type = 0, index = 0;
        bool relative = false;
        reg(type, index, relative);
        std::uint32_t swz = kIdentitySwizzle;
        const std::string s = suffix();
        if (!s.empty()) {
            if (s.size() > 4) fail("swizzle longer than four components");
            swz = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                // Past the end of a short swizzle the last letter is used again: .xy is read as x,
                // y, y, y and packs to 0x54, while .yzxw packs to 0xC9.
                const int k = componentOf(s[std::min(i, s.size() - 1)]);
                if (k < 0) fail("bad swizzle component");
                swz |= static_cast<std::uint32_t>(k) << (2 * i);
            }
        }
        return kParamBit | static_cast<std::uint32_t>(type) << kRegTypeShift | swz << kSwizzleShift |
               (negate ? kSrcModNegate << kSrcModShift : 0) | (relative ? kRelativeBit : 0) |
               (static_cast<std::uint32_t>(index) & kRegNumMask);
    }

    // Dots and underscores belong to a word here, so that vs.1.1 and vs_1_1 come back in one
    // piece.
    std::string word() {
        skipSpace();
        std::string w;
        while (m_pos < m_s.size() &&
               (std::isalnum(static_cast<unsigned char>(m_s[m_pos])) || m_s[m_pos] == '.' || m_s[m_pos] == '_'))
            w += m_s[m_pos++];
        return w;
    }

    bool atEnd() {
        skipSpace();
        return m_pos >= m_s.size();
    }

private:
    void skipSpace() {
        while (m_pos < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_pos]))) ++m_pos;
    }

    std::string m_s;
    // Stays at or below m_s.size(), which the compare call in accept() needs: with a start past
    // the end it would throw std::out_of_range.
    std::size_t m_pos = 0;
    int m_line;
};

}  // namespace

bool assembleVs11(const std::string& text, std::vector<std::uint32_t>& tokens, std::string& error) {
    tokens.clear();
    error.clear();
    try {
        bool haveVersion = false;
        std::size_t begin = 0;
        int line = 0;
        while (begin <= text.size()) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string::npos) end = text.size();
            ++line;
            std::string_view l(text.data() + begin, end - begin);
            begin = end + 1;
            const std::size_t semi = l.find(';');
            const std::size_t slashes = l.find("//");
            // find gives npos, the largest size_t, for a mark that is absent, so min picks the
            // earlier comment mark or keeps the whole line.
            l = l.substr(0, std::min(semi, slashes));
            l = trim(l);
            if (l.empty()) continue;
            cLineParser p(l, line);
            const std::string w = p.word();
            if (!haveVersion) {
                if (w == "vs.1.1" || w == "vs_1_1")
                    tokens.push_back(kVs11Version);
                else if (w == "vs.1.0" || w == "vs_1_0")
                    tokens.push_back(kVs10Version);
                else
                    p.fail("version 'vs.1.1' expected");
                haveVersion = true;
                if (!p.atEnd()) p.fail("unexpected text after the version");
                continue;
            }
            const sOpInfo* op = findOp(std::string_view(w));
            if (!op) p.fail("unknown instruction '" + w + "'");
            // The length bits stay zero, which the translator accepts as no length given.
            tokens.push_back(op->opcode);
            if (op->opcode != kOpNop) {
                tokens.push_back(p.dest());
                for (int i = 0; i < op->sources; ++i) {
                    p.expect(",");
                    tokens.push_back(p.source());
                }
            }
            if (!p.atEnd()) p.fail("unexpected text after the operands");
        }
        if (!haveVersion) throw sAsmFail{"line " + std::to_string(line) + ": no version line"};
        tokens.push_back(kVs11End);
        return true;
    } catch (const sAsmFail& f) {
        // Drops the words already pushed, so that a failed call does not leave half a stream
        // behind.
        tokens.clear();
        error = f.text;
        return false;
    }
}

}  // namespace platform
