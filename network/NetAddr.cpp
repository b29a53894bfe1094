/*
 * Keeps an IPv4 address and its port in network byte order inside a socket record and converts at
 * the edges: the numeric getters and setters swap bytes, while parsed and looked-up values are
 * stored as they come. The text setters split at the first colon and pass each part to the
 * single-field setters. The base class carries a bare pointer to the record, so construction and
 * copying must aim it at the object's own. The two-part setters write one field after the other,
 * so a failure can leave one of them changed.
 */
#include "network/NetAddr.h"

#include <cstdlib>
#include <stdexcept>

namespace Engine {

namespace {

constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

// The swap is its own inverse, so getters and setters share it. Port 80 is 0x0050 and is stored as
// 0x5000.
std::uint16_t toNet16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
std::uint32_t toNet32(std::uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

bool onlyOf(const String& text, const char* allowed) { return text.find_first_not_of(allowed) == String::npos; }

}  // namespace

cNetAddrIn::cNetAddrIn() {
    m_record = &m_in;
    m_length = sizeof m_in;
    m_in.address = kAddressNone;
}

cNetAddrIn::cNetAddrIn(ULong address, UInt16 port) : cNetAddrIn() {
    setAddress(address);
    setPort(port);
}

cNetAddrIn::cNetAddrIn(const String& dotted, UInt16 port) : cNetAddrIn() {
    if (!isDottedAddress(dotted)) throw std::invalid_argument(kDefaultAddressError);
    m_in.address = platform::inetAddr(dotted.c_str());
    setPort(port);
}

cNetAddrIn::cNetAddrIn(const String& text) : cNetAddrIn() {
    if (!setHostAndPort(text)) throw std::invalid_argument(kDefaultAddressError);
}

// The copied base still points at the other object's record; without the new pointer, socket calls
// would use that one.
cNetAddrIn::cNetAddrIn(const cNetAddrIn& other) : iNetAddr(other), m_in(other.m_in) { m_record = &m_in; }

cNetAddrIn& cNetAddrIn::operator=(const cNetAddrIn& other) {
    m_in = other.m_in;
    m_length = other.m_length;
    m_record = &m_in;
    return *this;
}

void cNetAddrIn::resetLength() { m_length = sizeof m_in; }

UInt16 cNetAddrIn::getPort() const { return toNet16(m_in.port); }

UInt16 cNetAddrIn::setPort(UInt16 port) {
    m_in.port = toNet16(port);
    return m_in.port;
}

ULong cNetAddrIn::getAddress() const { return toNet32(m_in.address); }

ULong cNetAddrIn::setAddress(ULong address) {
    m_in.address = toNet32(address);
    return m_in.address;
}

// Text that is wholly a decimal number from 0 to 65535 is the port itself; "80x" and "70000" go to
// the service look-up instead.
Bool cNetAddrIn::setServiceImpl(const String& service, const char* protocol) {
    const char* begin = service.c_str();
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin + service.size() && value >= 0 && value <= 65535) {
        m_in.port = toNet16(static_cast<std::uint16_t>(value));
        return true;
    }
    std::uint16_t port = 0;
    if (!platform::sockets().servicePort(service, protocol, port)) return false;
    // Stored without a swap: the look-up has to deliver network order.
    m_in.port = port;
    return true;
}

Bool cNetAddrIn::setService(const String& service, const String& protocol) {
    return setServiceImpl(service, protocol.c_str());
}

Bool cNetAddrIn::setService(const String& service) {
    // An empty text would pass the numeric test as port 0.
    if (service.empty()) return false;
    return setServiceImpl(service, nullptr);
}

Bool cNetAddrIn::setHost(const String& dotted) {
    // An empty text resets the address and counts as success, while a malformed one leaves the old
    // address.
    if (dotted.empty()) {
        m_in.address = kAddressNone;
        return true;
    }
    if (!isDottedAddress(dotted)) return false;
    m_in.address = platform::inetAddr(dotted.c_str());
    return m_in.address != kAddressNone;
}

Bool cNetAddrIn::setHost(const String& dotted, UInt16 port) {
    setPort(port);
    return setHost(dotted);
}

Bool cNetAddrIn::setHost(const String& dotted, const String& service) {
    // The service goes first: if it is refused, neither field has changed.
    if (!setService(service)) return false;
    return setHost(dotted);
}

Bool cNetAddrIn::setHostName(const String& name) {
    if (!isAscii(name)) return false;
    std::uint32_t address = 0;
    if (!platform::sockets().hostAddress(name, address)) return false;
    m_in.address = address;
    return true;
}

Bool cNetAddrIn::setHostName(const String& name, UInt16 port) {
    setPort(port);
    return setHostName(name);
}

Bool cNetAddrIn::setHostName(const String& name, const String& service) {
    if (!setHostName(name)) return false;
    return setService(service);
}

Bool cNetAddrIn::setHostNameAndService(const String& text) {
    const auto colon = text.find(':');
    if (colon == String::npos || colon + 1 == text.size()) return false;
    // A bad service ends the call before the host look-up is tried.
    if (!setService(text.substr(colon + 1))) return false;
    return setHostName(text.substr(0, colon));
}

Bool cNetAddrIn::setHostAndPort(const String& text) {
    if (!isDottedAddressWithPort(text)) return false;
    const auto colon = text.find(':');
    if (!setHost(text.substr(0, colon))) return false;
    return setService(text.substr(colon + 1));
}

String cNetAddrIn::toString() const { return platform::inetNtoa(m_in.address); }

Bool isDottedAddress(const String& text) {
    if (text.empty() || !onlyOf(text, "0123456789.")) return false;
    return platform::inetAddr(text.c_str()) != kAddressNone;
}

Bool isDottedAddressWithPort(const String& text) {
    if (text.empty() || !onlyOf(text, "0123456789.:")) return false;
    const auto colon = text.find(':');
    if (colon == String::npos || colon + 1 == text.size()) return false;
    const String rest = text.substr(colon + 1);
    char* end = nullptr;
    const unsigned long port = std::strtoul(rest.c_str(), &end, 10);
    if (end != rest.c_str() + rest.size() || port > 65535) return false;
    return platform::inetAddr(text.substr(0, colon).c_str()) != kAddressNone;
}

Bool isAscii(const String& text) {
    // Where char is signed, bytes above 127 are negative and would pass the comparison without the
    // cast.
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 127) return false;
    return true;
}

}  // namespace Engine
