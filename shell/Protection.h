#pragma once
// The crash reporter. The entry point keeps one on its stack; when an error
// reaches the entry point, showError appends the crash message to the error
// trace and shows the trace in the engine's fatal-error box, and openLink
// then opens the support link, if any.
//
// The message format and the link come from constants Error/ExceptionHandleText
// (a backslash followed by n there stands for a line break) and
// Error/ExceptionHandleLink. The format's first integer conversion shows a
// random error code; the message follows the error trace on a line of its
// own.
#include "system/String.h"
#include "system/Types.h"

class cProtection {
public:
    static constexpr const char* DEFAULT_FORMAT = "Error code %06x. Restart the game please.";
    // The message after a trouble that passes, in place of the format: what
    // helps for its cause.
    static constexpr const char* PASSING_FORMAT =
        "Error code %06x. The system could not spare this just now: close some other programs, then start the "
        "game again.";
    static constexpr const char* NO_SPACE_FORMAT =
        "Error code %06x. The disk is full: make space on it, then start the game again.";
    // Longest format and link kept, in bytes.
    static constexpr size_t MAX_FORMAT = 511;
    static constexpr size_t MAX_LINK = 255;

    // Copies at most MAX_FORMAT bytes of the format and MAX_LINK of the
    // link; null leaves the text empty.
    cProtection(const char* _format, const char* _link);

    // Overrides the format and the link from the constants that exist.
    void loadConstants();
    // Appends the crash message for the trace's cause to the trace and
    // reports it under the caption "Error". A trace without a reason of its
    // own gets one in words first.
    void showError();
    // Opens the support link when it is an http(s) link.
    void openLink();

    // The crash message: the format with a random error code.
    Engine::String composeMessage() const;
    // The crash message for this trace: after a trouble that passes (see
    // fatalCause) the words for its cause, else the format's message.
    Engine::String composeMessage(const Engine::String& _trace) const;

    const Engine::String& getFormat() const { return m_format; }
    const Engine::String& getLink() const { return m_link; }

private:
    Engine::String m_format;
    Engine::String m_link;
};

// What a fatal error's reason (the trace's first line) says of its cause:
// a full disk or quota, another trouble that passes (a thread, process or
// pipe the system would not make, no memory, too many open files, an I/O
// error...), or a fault.
enum class eFatalCause { Fault, Passing, NoSpace };
eFatalCause fatalCause(const Engine::String& _trace);

// The format with its first integer conversion (%d, %i, %u, %o, %x or %X,
// with flags, width, precision and length) replaced by the code. Everything
// else, other conversions and "%%" included, is copied as it is: the format
// comes from data and is never handed to printf.
Engine::String formatErrorCode(const Engine::String& _format, Engine::UInt _code);

// A random error code, 0..16777214, from the process's generator reseeded
// with the time in seconds.
Engine::UInt makeErrorCode();
