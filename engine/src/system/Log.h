#pragma once
// Plain-text logs, one file per log name ("<folder>/<name>.log"), opened on
// first use with a dated header and appended to line by line:
//
//   dd/mm/yyyy - hh:mm:ss --------------------------------------------------------
//   [hh:mm:ss - 00000]<TAB>message
//
// The line number is one counter for the whole process, shared by every log.
// Lines end with CR LF, the way the game's log files have always looked.
// Every line is flushed at once, so a crash right after it loses nothing.
//
// Callers never hand data to a format: use write() for a ready text, printf()
// only with a literal format (the compiler checks it).
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "system/Owner.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class iLog {
public:
    virtual ~iLog() = default;

    // Formats the message (any length) and writes it as one line.
    void printf(const char* str, ...) __attribute__((format(printf, 2, 3)));
    // Writes the text as one prefixed line. A text holding line feeds
    // continues on the following lines without a prefix.
    virtual void write(const String& text) = 0;
    // The wide text narrowed (Windows-1252 for what is not Latin-1).
    void write(const WString& text);
};

class cLog : public iLog {
public:
    // Opens "<folder>/<name>.log" in the first of the folders that can take
    // it; truncate empties the file, otherwise it is appended to. Throws
    // "Unable to open [<path>] log file." when none can.
    cLog(const WString& name, Bool truncate, const std::vector<WString>& folders);
    ~cLog() override;

    void write(const String& text) override;
    // Writes lines already prefixed (see write), as they are.
    void writeLines(const std::vector<String>& lines);
    // The path of the open file (UTF-8).
    const String& getPath() const { return m_path; }

private:
    String m_path;
    gsl::owner<std::FILE*> m_file = nullptr;
    std::mutex m_lock;
};

class iLogManager : public cSingleton<iLogManager> {
public:
    // The process's log manager. It exists from before main until the process
    // ends; null only while statics are destroyed. (Declared here so that
    // every user links the translation unit that owns the static manager.)
    static iLogManager* getInstance();

    // The log of that name, opened on first use. A log that can be opened
    // neither in the log folder nor in the common folder (no descriptor to
    // spare, a folder in its way) comes back as a log that keeps its lines
    // in memory, so error reporting never fails on it; the next call tries
    // again, and the first that opens the file writes the kept lines first,
    // in their order.
    virtual iLog* getLog(const WString& log_name, Bool truncate = false) = 0;
    iLog* getLog(const String& log_name, Bool truncate = false) { return getLog(log_name.widen(), truncate); }
    // Closes every open log; the next getLog opens it again (in the folder
    // current then). Pointers handed out before are no longer valid.
    virtual void closeAll() = 0;
};

class cLogManager : public iLogManager {
public:
    cLogManager();
    ~cLogManager() override;

    iLog* getLog(const WString& log_name, Bool truncate = false) override;
    using iLogManager::getLog;
    void closeAll() override;

    // The folder logs go to first: the process's current folder.
    static WString getLogDirectory() { return u"."; }

private:
    class cHeldLog;

    std::map<WString, std::unique_ptr<cLog>> m_logs;
    // The lines of each log that could not be opened yet.
    std::map<WString, std::unique_ptr<cHeldLog>> m_held;
    std::mutex m_lock;
};

// The folder tried when a log cannot be opened in the log folder is the
// writable common folder, once the file manager exists. A provider set here
// replaces that choice (null restores it).
void setLogFallbackFolderProvider(WString (*provider)());

}  // namespace Engine
