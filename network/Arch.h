#pragma once
// Binary archives of the network transport. One family of operator<< moves a
// value through an archive in either direction: an output archive appends the
// value's little-endian bytes, an input archive copies them back out, so a
// message layout is written once for both sides.
//
// The memory archives hold a socket through which they move their buffer:
// the output archive sends its bytes unchanged; the input archive cuts the
// stream into frames, each a 16-bit little-endian length word and that many
// body bytes (a zero length is skipped).
//
// Reading is checked: a read that finds fewer bytes than the value needs
// keeps the value's other bytes, fills what came and sets the archive's
// sticky failed() flag; a string count that is negative or larger than the
// bytes left fails the same way without allocating. The C-string forms are
// for writing only: an input archive refuses them (failed(), nothing read).
#include <vector>

#include "network/Socket.h"
#include "system/Math.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class iArch {
public:
    enum : Int {
        FLAG_READ = 1,
        FLAG_WRITE = 2,
        FLAG_4 = 4,
    };
    static constexpr UInt NO_POSITION = 0xFFFFFFFFu;

    iArch() = default;
    virtual ~iArch() = default;

    // Output archives append size bytes from data; input archives copy up
    // to size bytes into data. The base does nothing.
    virtual void transfer(void* data, UInt size);
    // Slot kept for the archive interface's layout; does nothing.
    virtual void transferReserved(void* data, UInt size);
    virtual UInt getPos();
    virtual UInt getSize();
    // True when the position is not below the size (false with no position).
    virtual Bool atEnd();
    virtual void seek(UInt pos);
    // Slots kept for the archive interface's layout; they do nothing.
    virtual void reserved(UInt value);
    virtual void reserved();
    virtual Bool isFlag4() const;

    Bool isReading() const { return (m_flags & FLAG_READ) != 0; }
    Bool isWriting() const { return (m_flags & FLAG_WRITE) != 0; }
    Bool hasFlag4() const { return (m_flags & FLAG_4) != 0; }
    Int getFlags() const { return m_flags; }

    // A read came short, a count did not fit, or a refused form was used.
    Bool failed() const { return m_failed; }
    void setFailed() { m_failed = true; }
    void clearFailed() { m_failed = false; }

protected:
    explicit iArch(Int flags) : m_flags(flags) {}
    iArch(const iArch&) = default;
    iArch& operator=(const iArch&) = default;

    Int m_flags = 0;
    Bool m_failed = false;
};

class cMemOutArch : public iArch {
public:
    static constexpr UInt INITIAL_SIZE = 1024;
    static constexpr UInt SLACK = 256;

    cMemOutArch();
    cMemOutArch(const cMemOutArch&) = default;
    cMemOutArch& operator=(const cMemOutArch&) = default;

    void transfer(void* data, UInt size) override;
    UInt getPos() override { return m_pos; }
    UInt getSize() override { return m_size; }
    void seek(UInt pos) override;
    void reset();
    // Back to the start with nothing sent; the data stays.
    void rewind();

    void setSocket(const cSocket* socket);
    cSocket& getSocket() { return m_socket; }
    const cSocket& getSocket() const { return m_socket; }
    Bool isWritable();
    // 1 when everything is sent, 0 when more is to come (or the error is
    // not a lost connection), -1 when the connection is gone (10057, 10054).
    Int send();

    const std::vector<Byte>& getBuffer() const { return m_buffer; }
    UInt getSent() const { return m_sent; }

private:
    std::vector<Byte> m_buffer;
    UInt m_pos = 0;
    UInt m_sent = 0;
    UInt m_size = 0;
    cSocket m_socket;
};

class cMemInArch : public iArch {
public:
    static constexpr UInt INITIAL_SIZE = 1024;

    cMemInArch();
    cMemInArch(const cMemInArch&) = default;
    cMemInArch& operator=(const cMemInArch&) = default;

    void transfer(void* data, UInt size) override;
    UInt getPos() override { return m_readPos; }
    UInt getSize() override { return m_size; }
    void seek(UInt pos) override;
    void reset();
    // Whatever has arrived becomes the frame, length word or not.
    void finishReceive();
    // The buffer's byte at index; null when the index is not below the
    // buffer's length.
    Byte* getData(UInt index);

    void setSocket(const cSocket* socket);
    Bool usesSocket(const cSocket& socket) const;
    cSocket& getSocket() { return m_socket; }
    const cSocket& getSocket() const { return m_socket; }
    Bool isReadable();
    // At most one socket receive: 1 when a frame is complete (or the peer
    // closed: what came becomes the frame), -1 on a reset connection (10054),
    // 0 otherwise.
    Int receive();

    // A frame (or its length word) is on its way.
    Bool isFrameUnderWay() const { return m_size != 0 || m_lengthHave != 0; }
    UInt getReceived() const { return m_received; }
    Int getState() const { return m_state; }
    // Fills the archive with a whole frame body, as a receive would.
    void setFrame(const void* data, UInt size);

private:
    void completeFrame();

    std::vector<Byte> m_buffer;
    UInt m_received = 0;
    UInt m_size = 0;
    UInt m_readPos = 0;
    Int m_state = 2;
    cSocket m_socket;
    // The length word as it arrives, byte by byte.
    Byte m_lengthBytes[2] = {0, 0};
    UInt m_lengthHave = 0;
};

class iArch;
// The answer callback of a request: (context1, context2, reply, status).
using tAnswerCallback = void (*)(ULong context1, ULong context2, iArch* reply, Int status);

class cSockOutArch : public cMemOutArch {
public:
    cSockOutArch(ULong context1 = 0, ULong context2 = 0, tAnswerCallback callback = nullptr)
        : m_context1(context1), m_context2(context2), m_callback(callback) {}

    ULong m_context1 = 0;
    ULong m_context2 = 0;
    tAnswerCallback m_callback = nullptr;
    // The monotonic clock's millisecond stamp, set by the transport.
    LongLong m_startedAt = 0;
};

class cSockInArch : public cMemInArch {
public:
    cSockInArch() = default;

    // The monotonic clock's millisecond stamp, set by the transport.
    LongLong m_startedAt = 0;
};

iArch& operator<<(iArch& ar, unsigned char& value);
iArch& operator<<(iArch& ar, char& value);
iArch& operator<<(iArch& ar, unsigned short& value);
iArch& operator<<(iArch& ar, short& value);
iArch& operator<<(iArch& ar, UInt& value);
iArch& operator<<(iArch& ar, Int& value);
iArch& operator<<(iArch& ar, float& value);
iArch& operator<<(iArch& ar, double& value);
iArch& operator<<(iArch& ar, std::uint64_t& value);
iArch& operator<<(iArch& ar, std::int64_t& value);
// Written without length or terminator; refused by input archives.
iArch& operator<<(iArch& ar, char* text);
iArch& operator<<(iArch& ar, const char* text);
iArch& operator<<(iArch& ar, const char16_t* text);
iArch& operator<<(iArch& ar, String& value);
iArch& operator<<(iArch& ar, WString& value);
iArch& operator<<(iArch& ar, Vector2& value);

}  // namespace Engine
