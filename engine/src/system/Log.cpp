#include "system/Log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/filesystem/FileSystem.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/String.h"
#include "system/TextConvert.h"

namespace Engine {

namespace {

// One line number for the whole process, whatever log the line goes to.
std::atomic<Int> g_lineCounter{0};

std::atomic<WString (*)()> g_fallbackProvider{nullptr};

// Set once the static manager has been destroyed at process exit.
std::atomic<bool> g_managerGone{false};

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

// Line feeds are stored as CR LF.
void appendLines(String& out, const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\n') out += '\r';
        out += text[i];
    }
}

// The text as one line of a log: "[hh:mm:ss - 00000]<TAB>text<CR LF>", with
// the next number of the process's counter.
String prefixedLine(const String& text) {
    const std::tm now = localNow();
    const Int number = g_lineCounter.fetch_add(1);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d - %05d]\t", now.tm_hour, now.tm_min, now.tm_sec, number);
    String line(prefix);
    appendLines(line, text.data(), text.size());
    line += "\r\n";
    return line;
}

// Opened like every file of the game (platform/filesystem): a link planted
// at the log's name is not followed, a pipe or a device there is not waited
// on, and a file with another name too (a hard link to another of the
// user's files) is not written through; the next folder is tried. A new log
// is the user's alone (0600).
gsl::owner<std::FILE*> openLogFile(const String& path, Bool truncate, int& refusal) {
    const unsigned flags = platform::kOpenWrite | platform::kOpenCreate | platform::kOpenOneName |
                           (truncate ? platform::kOpenTruncate : platform::kOpenAppend);
    const int fd = platform::openOrdinaryFile(path, flags);
    if (fd < 0) {
        refusal = errno;
        return nullptr;
    }
    // The stream owns the descriptor from here; the caller owns the stream.
    const auto file = static_cast<gsl::owner<std::FILE*>>(::fdopen(fd, truncate ? "w" : "a"));
    if (!file) ::close(fd);
    return file;
}

// Says once per path, on standard error (the error log may be the one
// refused), why a log was not written where it stands.
void tellRefusedLog(const String& path, int refusal) {
    if (refusal != ELOOP && refusal != EISDIR && refusal != ENXIO && refusal != EMLINK) return;
    static std::mutex lock;
    static std::set<String> told;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!told.insert(path).second) return;
    }
    const String line = "The log \"" + path + "\" is not written: " + platform::openFailureWords(refusal) +
                        "; it is left as it is.\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Lines that code recovering from an error hands to the error-log hook.
void writeErrorLog(const String& text) {
    if (iLogManager* manager = iLogManager::getInstance()) manager->getLog(WString(u"error"))->write(text);
}

cLogManager& managerObject() {
    static cLogManager manager;
    return manager;
}

// Builds the manager before main, so that logs can be written at any time.
const bool g_managerBuilt = (managerObject(), true);

}  // namespace

void iLog::printf(const char* str, ...) {
    QV_TRY
        if (!str) return;
        va_list args;
        va_start(args, str);
        va_list again;
        va_copy(again, args);
        const int size = std::vsnprintf(nullptr, 0, str, args);
        va_end(args);
        String text;
        if (size > 0) {
            text.resize(static_cast<size_t>(size));
            std::vsnprintf(text.data(), text.size() + 1, str, again);
        }
        va_end(again);
        write(text);
    QV_CATCH("void cLog::printf (const char *str, ...)")
}

void iLog::write(const WString& text) {
    QV_TRY
        write(text.narrow());
    QV_CATCH("void cLog::printf (const wchar_t *str, ...)")
}

cLog::cLog(const WString& name, Bool truncate, const std::vector<WString>& folders) {
    QV_TRY
        const std::tm now = localNow();
        String firstPath;
        for (const WString& folder : folders) {
            const String path = toDiskPath(folder + u"/" + name + u".log");
            if (firstPath.empty()) firstPath = path;
            int refusal = 0;
            m_file = openLogFile(path, truncate, refusal);
            if (!m_file) tellRefusedLog(path, refusal);
            if (m_file) {
                m_path = path;
                break;
            }
        }
        if (!m_file) throw String(errorTrace() + "Unable to open [" + firstPath + "] log file.\n");

        char header[128];
        std::snprintf(header, sizeof header,
                      "%02d/%02d/%04d - %02d:%02d:%02d "
                      "--------------------------------------------------------\r\n",
                      now.tm_mday, now.tm_mon + 1, now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
        std::fputs(header, m_file);
        std::fflush(m_file);
    QV_CATCH("cLog::cLog")
}

cLog::~cLog() {
    if (m_file) std::fclose(m_file);
}

void cLog::write(const String& text) {
    QV_TRY
        writeLines({prefixedLine(text)});
    QV_CATCH("void cLog::printf (const wchar_t *str, ...)")
}

void cLog::writeLines(const std::vector<String>& lines) {
    std::lock_guard<std::mutex> hold(m_lock);
    // A full disk is not checked: logging must never stop the caller.
    for (const String& line : lines) std::fwrite(line.data(), 1, line.size(), m_file);
    std::fflush(m_file);
}

// A log whose file could not be opened yet: its lines wait in memory, in
// their order, for the first call that opens the file. Past a bound (a log
// that never opens in a long run) the later lines are counted, not kept.
class cLogManager::cHeldLog : public iLog {
public:
    void write(const String& text) override {
        try {
            String line = prefixedLine(text);
            const std::lock_guard<std::mutex> hold(m_lock);
            if (m_bytes + line.size() > kMaxHeldBytes) {
                ++m_dropped;
                return;
            }
            m_bytes += line.size();
            m_lines.push_back(std::move(line));
        } catch (...) {
            // No memory for it either: the line is lost, the caller goes on.
        }
    }
    // The kept lines, with a line saying how many more were left out.
    std::vector<String> take() {
        const std::lock_guard<std::mutex> hold(m_lock);
        std::vector<String> lines = std::move(m_lines);
        if (m_dropped != 0)
            lines.push_back(
                prefixedLine(std::to_string(m_dropped) + " more lines were lost while the log could not be opened."));
        m_lines.clear();
        m_bytes = 0;
        m_dropped = 0;
        return lines;
    }

private:
    static constexpr size_t kMaxHeldBytes = 256 * 1024;
    std::vector<String> m_lines;
    size_t m_bytes = 0;
    unsigned long m_dropped = 0;
    std::mutex m_lock;
};

iLogManager* iLogManager::getInstance() {
    (void)g_managerBuilt;
    if (g_managerGone.load()) return nullptr;
    return &managerObject();
}

cLogManager::cLogManager() { setErrorLogHook(writeErrorLog); }

cLogManager::~cLogManager() {
    setErrorLogHook(nullptr);
    g_managerGone.store(true);
    std::lock_guard<std::mutex> hold(m_lock);
    m_logs.clear();
}

iLog* cLogManager::getLog(const WString& log_name, Bool truncate) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_logs.find(log_name);
    if (found != m_logs.end()) return found->second.get();

    std::vector<WString> folders{getLogDirectory()};
    WString common;
    if (auto provider = g_fallbackProvider.load())
        common = provider();
    else if (iFileManager* files = iFileManager::getInstance())
        common = files->getCommonDir();
    while (!common.empty() && common.back() == u'/') common.pop_back();
    if (!common.empty()) folders.push_back(common);
    // The caller may be reporting the error trace itself: keep it intact.
    const String trace = errorTrace();
    const auto held = m_held.find(log_name);
    try {
        auto log = std::make_unique<cLog>(log_name, truncate, folders);
        cLog* result = log.get();
        m_logs.emplace(log_name, std::move(log));
        if (held != m_held.end()) {
            // What was said while the file could not be opened comes first.
            result->writeLines(held->second->take());
            // Pointers to the held log handed out before stay valid: it
            // stays, empty, and is used again if the file is closed and
            // cannot be opened.
        }
        errorTrace() = trace;
        return result;
    } catch (const String& error) {
        // Said on standard error once: the lines wait for the file.
        if (held == m_held.end()) std::fprintf(stderr, "%s\n", error.c_str());
    } catch (...) {
    }
    errorTrace() = trace;
    if (held != m_held.end()) return held->second.get();
    try {
        return m_held.emplace(log_name, std::make_unique<cHeldLog>()).first->second.get();
    } catch (...) {
        static cHeldLog lastResort;
        return &lastResort;
    }
}

void cLogManager::closeAll() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_logs.clear();
}

void setLogFallbackFolderProvider(WString (*provider)()) { g_fallbackProvider.store(provider); }

}  // namespace Engine
