#pragma once
// Socket addresses: the abstract record handed to the socket calls, and the
// IPv4 address with its port. Only the name and service look-ups reach the
// network; the transport never calls them.
#include "platform/sockets/Sockets.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class iNetAddr {
public:
    virtual ~iNetAddr() = default;
    // Sets the length back to the full record before a call that fills it.
    virtual void resetLength() = 0;

    void* getRecord() { return m_record; }
    const void* getRecord() const { return m_record; }
    Int getLength() const { return m_length; }
    Int& length() { return m_length; }

protected:
    iNetAddr() = default;
    iNetAddr(const iNetAddr&) = default;
    iNetAddr& operator=(const iNetAddr&) = default;

    void* m_record = nullptr;
    Int m_length = 0;
};

// The text of the exception the two text constructors throw.
inline constexpr const char* kDefaultAddressError = "0 == EDefaultAddress for cNetAddrIn";

class cNetAddrIn : public iNetAddr {
public:
    // 255.255.255.255, port 0.
    cNetAddrIn();
    // Address and port in host byte order.
    cNetAddrIn(ULong address, UInt16 port);
    // A dotted address; std::invalid_argument when it is not one.
    cNetAddrIn(const String& dotted, UInt16 port);
    // "dotted:port"; std::invalid_argument when it does not parse.
    explicit cNetAddrIn(const String& text);
    cNetAddrIn(const cNetAddrIn& other);
    cNetAddrIn& operator=(const cNetAddrIn& other);
    ~cNetAddrIn() override = default;

    void resetLength() override;

    // Host byte order in and out; the setters return the stored
    // network-order value.
    UInt16 getPort() const;
    UInt16 setPort(UInt16 port);
    ULong getAddress() const;
    ULong setAddress(ULong address);

    Bool setService(const String& service, const String& protocol);
    Bool setService(const String& service);
    Bool setHost(const String& dotted);
    Bool setHost(const String& dotted, UInt16 port);
    Bool setHost(const String& dotted, const String& service);
    Bool setHostName(const String& name);
    Bool setHostName(const String& name, UInt16 port);
    Bool setHostName(const String& name, const String& service);
    Bool setHostNameAndService(const String& text);
    Bool setHostAndPort(const String& text);

    String toString() const;

    const platform::sSockAddrIn& record() const { return m_in; }

private:
    Bool setServiceImpl(const String& service, const char* protocol);

    platform::sSockAddrIn m_in;
};

// Digits and dots only, and an address the platform accepts other than
// 255.255.255.255.
Bool isDottedAddress(const String& text);
// "dotted:port" with a decimal port of at most 65535.
Bool isDottedAddressWithPort(const String& text);
// Every byte at most 127 (an empty text is ASCII).
Bool isAscii(const String& text);

}  // namespace Engine
