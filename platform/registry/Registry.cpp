/*
 * Keeps text settings in nested maps, key to value name to text, with one mutex around each access
 * by the store's methods. The free functions sit on top: registry() hands out the installed store,
 * queryValue() turns a stored text into a size-checked byte copy, and mouseButtonsSwapped() reads
 * one setting through that copy. Nothing is loaded or saved, so the contents last only as long as
 * the store object.
 */
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::unique_ptr<iRegistry>& current() {
    static std::unique_ptr<iRegistry> instance = std::make_unique<cMemoryRegistry>();
    return instance;
}

}  // namespace

// Orders by lowered letters, so "Mouse" and "MOUSE" land on the same map entry.
bool cMemoryRegistry::sNoCase::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

bool cMemoryRegistry::hasKey(std::string_view key) const {
    std::lock_guard lock(m_mutex);
    return m_keys.count(std::string(key)) != 0;
}

std::optional<std::string> cMemoryRegistry::value(std::string_view key, std::string_view name) const {
    std::lock_guard lock(m_mutex);
    const auto k = m_keys.find(std::string(key));
    if (k == m_keys.end()) return std::nullopt;
    const auto v = k->second.find(std::string(name));
    if (v == k->second.end()) return std::nullopt;
    // Handed out as a copy, so it stays valid after the lock is released.
    return v->second;
}

void cMemoryRegistry::setValue(std::string_view key, std::string_view name, std::string_view value) {
    std::lock_guard lock(m_mutex);
    m_keys[std::string(key)][std::string(name)] = std::string(value);
}

void cMemoryRegistry::removeValue(std::string_view key, std::string_view name) {
    std::lock_guard lock(m_mutex);
    const auto k = m_keys.find(std::string(key));
    // The key itself stays even when its last value goes, so hasKey() still finds it.
    if (k != m_keys.end()) k->second.erase(std::string(name));
}

void cMemoryRegistry::createKey(std::string_view key) {
    std::lock_guard lock(m_mutex);
    m_keys[std::string(key)];
}

void cMemoryRegistry::clear() {
    std::lock_guard lock(m_mutex);
    m_keys.clear();
}

iRegistry& registry() { return *current(); }

void setRegistry(std::unique_ptr<iRegistry> store) {
    current() = store ? std::move(store) : std::make_unique<cMemoryRegistry>();
}

eRegistryResult queryValue(const iRegistry& store, std::string_view key, std::string_view name, void* buffer,
                           std::uint32_t& size) {
    const auto text = store.value(key, name);
    if (!text) return eRegistryResult::NotFound;
    const std::size_t needed = text->size() + 1;
    const std::uint32_t room = size;
    // Set before the fit test, so a caller may pass a null buffer, read the size and call again:
    // the text "1" reports 2.
    size = static_cast<std::uint32_t>(std::min<std::size_t>(needed, UINT32_MAX));
    if (!buffer || needed > room) return eRegistryResult::MoreData;
    std::memcpy(buffer, text->c_str(), needed);
    return eRegistryResult::Ok;
}

bool mouseButtonsSwapped(const iRegistry& store) {
    char buffer[2] = {};
    std::uint32_t size = sizeof buffer;
    // An empty value also copies with Ok but needs 1 byte, so the size test is what keeps it from
    // counting as a swap.
    return queryValue(store, kMouseSettingsKey, kSwapMouseButtonsValue, buffer, size) == eRegistryResult::Ok &&
           size == 2 && buffer[0] != '0';
}

}  // namespace platform
