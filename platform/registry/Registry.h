#pragma once
// A small key/value store in place of the per-user system settings the
// engine consults (today only the mouse-button swap). Keys are paths such as
// "Control Panel\Mouse"; keys and value names compare without regard to ASCII
// letter case. The store starts empty, so nothing is swapped unless a test or
// start-up sets a value. Thread-safe.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class iRegistry {
public:
    virtual ~iRegistry() = default;
    // Whether the key exists (it exists once any value was set under it).
    virtual bool hasKey(std::string_view key) const = 0;
    // The text value, or nothing when the key or the value is missing.
    virtual std::optional<std::string> value(std::string_view key, std::string_view name) const = 0;
};

class cMemoryRegistry : public iRegistry {
public:
    bool hasKey(std::string_view key) const override;
    std::optional<std::string> value(std::string_view key, std::string_view name) const override;

    void setValue(std::string_view key, std::string_view name, std::string_view value);
    void removeValue(std::string_view key, std::string_view name);
    // Makes an empty key (one that exists without values).
    void createKey(std::string_view key);
    void clear();

private:
    struct sNoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using tValues = std::map<std::string, std::string, sNoCase>;
    mutable std::mutex m_mutex;
    std::map<std::string, tValues, sNoCase> m_keys;
};

// The current store (an empty cMemoryRegistry unless replaced). Replace it at
// start-up or between tests only.
iRegistry& registry();
// Installs a store; null restores an empty one.
void setRegistry(std::unique_ptr<iRegistry> store);

enum class eRegistryResult { Ok, NotFound, MoreData };

// Copies a text value with its terminating zero into `buffer` the way a
// byte-sized query does: `size` gives the buffer's size and comes back as the
// bytes the value needs (written only when they fit; MoreData otherwise).
eRegistryResult queryValue(const iRegistry& store, std::string_view key, std::string_view name, void* buffer,
                           std::uint32_t& size);

inline constexpr std::string_view kMouseSettingsKey = "Control Panel\\Mouse";
inline constexpr std::string_view kSwapMouseButtonsValue = "SwapMouseButtons";

// The buttons are swapped when the value fits a 2-byte buffer exactly (one
// character and its terminator) and that character is not '0'; "1" switches
// the swap on, "0", a missing value and any longer value leave it off.
bool mouseButtonsSwapped(const iRegistry& store);

}  // namespace platform
