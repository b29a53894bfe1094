#pragma once
// Opens a web link in the user's browser. Only http and https links are
// opened, each handed to `xdg-open` as its one argument (never through a
// shell). The recording backend keeps the links for tests and opens nothing.
#include <memory>
#include <string>
#include <vector>

namespace platform {

class iLinkOpener {
public:
    virtual ~iLinkOpener() = default;
    // False when the link is refused or the opener could not be started.
    // Never throws and never waits for the browser.
    [[nodiscard]] virtual bool open(const std::string& url) noexcept = 0;
};

iLinkOpener& linkOpener();
// Installs a backend; null restores the real one.
void setLinkOpener(std::unique_ptr<iLinkOpener> backend);

// "http://" or "https://" (any letter case) and at least one more
// character, with no blanks or control characters anywhere.
bool isWebLink(const std::string& url);

class cRecordingLinkOpener : public iLinkOpener {
public:
    [[nodiscard]] bool open(const std::string& url) noexcept override;
    const std::vector<std::string>& links() const { return m_links; }

private:
    std::vector<std::string> m_links;
};

}  // namespace platform
