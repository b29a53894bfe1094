#include "shell/Protection.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/links/LinkOpener.h"
#include "shell/FatalError.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/Random.h"
#include "system/Settings.h"

using namespace Engine;

namespace {

// Width and precision are capped: a format from data must not make a huge
// text.
constexpr int MAX_FIELD = 511;

bool isFlag(char _c) { return _c == '-' || _c == '+' || _c == ' ' || _c == '#' || _c == '0'; }
bool isDigit(char _c) { return _c >= '0' && _c <= '9'; }
bool isLength(char _c) {
    return _c == 'h' || _c == 'l' || _c == 'j' || _c == 'z' || _c == 't' || _c == 'L' || _c == 'q' || _c == 'I';
}
bool isIntegerConversion(char _c) { return _c == 'd' || _c == 'i' || _c == 'o' || _c == 'u' || _c == 'x' || _c == 'X'; }

// Reads digits at pos; false when the number passes the cap.
bool readNumber(const String& _text, size_t& _pos, int& _value) {
    _value = 0;
    while (_pos < _text.size() && isDigit(_text[_pos])) {
        _value = _value * 10 + (_text[_pos] - '0');
        if (_value > MAX_FIELD) return false;
        ++_pos;
    }
    return true;
}

// One integer conversion starting at the "%" at pos: its end (one past the
// conversion letter) and the printf spec we build from its checked parts.
bool parseIntegerConversion(const String& _text, size_t _pos, size_t& _end, String& _spec) {
    size_t i = _pos + 1;
    String spec = "%";
    while (i < _text.size() && isFlag(_text[i])) spec += _text[i++];
    int width = 0;
    const size_t widthStart = i;
    if (!readNumber(_text, i, width)) return false;
    if (i > widthStart) spec += std::to_string(width);
    if (i < _text.size() && _text[i] == '.') {
        ++i;
        int precision = 0;
        if (!readNumber(_text, i, precision)) return false;
        spec += '.';
        spec += std::to_string(precision);
    }
    // Length modifiers are accepted and dropped: the code is one int.
    while (i < _text.size() && isLength(_text[i])) {
        if (_text[i] == 'I' && (_text.compare(i + 1, 2, "64") == 0 || _text.compare(i + 1, 2, "32") == 0)) i += 2;
        ++i;
    }
    if (i >= _text.size()) return false;
    const char conversion = _text[i];
    if (!isIntegerConversion(conversion)) return false;
    spec += conversion;
    _spec = spec;
    _end = i + 1;
    return true;
}

String formatOne(const String& _spec, UInt _code) {
    const bool isSigned = _spec.back() == 'd' || _spec.back() == 'i';
    const int length = isSigned ? std::snprintf(nullptr, 0, _spec.c_str(), static_cast<int>(_code))
                                : std::snprintf(nullptr, 0, _spec.c_str(), static_cast<unsigned>(_code));
    if (length <= 0) return String();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    if (isSigned)
        std::snprintf(buffer.data(), buffer.size(), _spec.c_str(), static_cast<int>(_code));
    else
        std::snprintf(buffer.data(), buffer.size(), _spec.c_str(), static_cast<unsigned>(_code));
    return String(buffer.data(), static_cast<size_t>(length));
}

// Every backslash followed by the letter n becomes a line feed.
String expandLineBreaks(String _text) {
    for (size_t at = _text.find("\\n"); at != String::npos; at = _text.find("\\n")) {
        _text[at] = '\n';
        _text.erase(at + 1, 1);
    }
    return _text;
}

// The first line of a trace: the reason, lower case.
String reasonOf(const String& _trace) {
    String reason = _trace.substr(0, _trace.find('\n'));
    for (char& c : reason)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return reason;
}

bool says(const String& _reason, const String& _words) { return _reason.find(_words) != String::npos; }

}  // namespace

eFatalCause fatalCause(const String& _trace) {
    const String reason = reasonOf(_trace);
    if (says(reason, systemErrorWords(ENOSPC)) || says(reason, systemErrorWords(EDQUOT))) return eFatalCause::NoSpace;
    // A thread, process or pipe the system would not make, no memory, and
    // every other system error of a kind that passes.
    if (says(reason, "could not be made") || says(reason, "not enough memory")) return eFatalCause::Passing;
    for (int error = 1; error < 256; ++error)
        if (isPassingError(error) && says(reason, systemErrorWords(error))) return eFatalCause::Passing;
    return eFatalCause::Fault;
}

String formatErrorCode(const String& _format, UInt _code) {
    String out;
    out.reserve(_format.size() + 16);
    bool replaced = false;
    for (size_t i = 0; i < _format.size();) {
        if (_format[i] != '%' || replaced) {
            out += _format[i++];
            continue;
        }
        if (i + 1 < _format.size() && _format[i + 1] == '%') {
            out += "%%";
            i += 2;
            continue;
        }
        size_t end = 0;
        String spec;
        if (parseIntegerConversion(_format, i, end, spec)) {
            out += formatOne(spec, _code);
            replaced = true;
            i = end;
        } else {
            out += _format[i++];
        }
    }
    return out;
}

UInt makeErrorCode() {
    const std::time_t now = std::time(nullptr);
    const Int low = static_cast<Int>(static_cast<UInt>(static_cast<unsigned long long>(now) & 0xFFFFFFFFu));
    if (low > 0) randomSeed(static_cast<UInt>(low));
    const Float fraction = static_cast<Float>(randomNext()) / 32768.0f;
    return static_cast<UInt>(fraction * 16777215.0f);
}

cProtection::cProtection(const char* _format, const char* _link) {
    if (_format) m_format = String(_format).substr(0, MAX_FORMAT);
    if (_link) m_link = String(_link).substr(0, MAX_LINK);
}

void cProtection::loadConstants() {
    QV_TRY
        iConstants* constants = iConstants::getInstance();
        if (!constants) return;
        String text;
        if (constants->getPropertyT(u"Error", u"ExceptionHandleText", text))
            m_format = expandLineBreaks(text).substr(0, MAX_FORMAT);
        String link;
        if (constants->getPropertyT(u"Error", u"ExceptionHandleLink", link)) m_link = link.substr(0, MAX_LINK);
    QV_CATCH("void cProtection::loadConstants()")
}

String cProtection::composeMessage() const {
    // The format is always applied: a player never sees a bare "%06x".
    return formatErrorCode(m_format, makeErrorCode());
}

String cProtection::composeMessage(const String& _trace) const {
    // A trouble that passes is no fault of the game's: what helps is said
    // for its cause, never that the game be restarted as after a fault.
    switch (fatalCause(_trace)) {
        case eFatalCause::NoSpace: return formatErrorCode(NO_SPACE_FORMAT, makeErrorCode());
        case eFatalCause::Passing: return formatErrorCode(PASSING_FORMAT, makeErrorCode());
        case eFatalCause::Fault: break;
    }
    return composeMessage();
}

void cProtection::showError() {
    String& trace = errorTrace();
    // A failure that brought no words of its own is still said in words:
    // the names after them tell where it came up.
    if (trace.empty() || trace.front() == '\n') trace.insert(0, "Something failed with no words of its own.");
    const String message = composeMessage(trace);
    // The message goes on a line of its own after the call trail.
    if (!trace.empty() && trace.back() != '\n' && !message.empty() && message.front() != '\n') trace += '\n';
    trace += message;
    reportFatalError(trace, "Error");
}

void cProtection::openLink() {
    if (m_link.empty()) return;
    if (!platform::isWebLink(m_link)) {
        logError("The support link is not an http(s) link; it is not opened.");
        return;
    }
    (void)platform::linkOpener().open(m_link);
}
