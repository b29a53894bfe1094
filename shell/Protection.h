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
    // Longest format and link kept, in bytes.
    static constexpr size_t MAX_FORMAT = 511;
    static constexpr size_t MAX_LINK = 255;

    // Copies at most MAX_FORMAT bytes of the format and MAX_LINK of the
    // link; null leaves the text empty.
    cProtection(const char* _format, const char* _link);

    // Overrides the format and the link from the constants that exist.
    void loadConstants();
    // Appends the crash message to the trace and reports it under the
    // caption "Error".
    void showError();
    // Opens the support link when it is an http(s) link.
    void openLink();

    // The crash message: the format with a random error code.
    Engine::String composeMessage() const;

    const Engine::String& getFormat() const { return m_format; }
    const Engine::String& getLink() const { return m_link; }

private:
    Engine::String m_format;
    Engine::String m_link;
};

// The format with its first integer conversion (%d, %i, %u, %o, %x or %X,
// with flags, width, precision and length) replaced by the code. Everything
// else, other conversions and "%%" included, is copied as it is: the format
// comes from data and is never handed to printf.
Engine::String formatErrorCode(const Engine::String& _format, Engine::UInt _code);

// A random error code, 0..16777214, from the process's generator reseeded
// with the time in seconds.
Engine::UInt makeErrorCode();
