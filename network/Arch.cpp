/*
 * Moves values and strings as raw little-endian bytes through an archive whose direction flag
 * decides whether a call writes or reads. The output archive gathers bytes in a growing buffer and
 * sends them from a cursor that survives partial sends. The input archive collects a length word
 * and a body over repeated receive calls, then exposes the body for reading. After a frame is
 * complete its size stays set, so reset() must come before the next receive() for that call to
 * look for a length word.
 */
#include "network/Arch.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "system/ErrorTrace.h"

static_assert(std::endian::native == std::endian::little, "the archive moves values as little-endian bytes");

namespace Engine {

// ---- iArch ---------------------------------------------------------------

void iArch::transfer(void*, UInt) {}
void iArch::transferReserved(void*, UInt) {}
UInt iArch::getPos() { return NO_POSITION; }
UInt iArch::getSize() { return NO_POSITION; }

Bool iArch::atEnd() {
    QV_TRY
        const UInt pos = getPos();
        // Without this test the base archive would report its end, since its position and size are
        // both NO_POSITION and so compare equal.
        if (pos == NO_POSITION) return false;
        return pos >= getSize();
    QV_CATCH("iArch::atEnd")
}

void iArch::seek(UInt) {}
void iArch::reserved(UInt) {}
void iArch::reserved() {}
Bool iArch::isFlag4() const { return hasFlag4(); }

// ---- cMemOutArch ---------------------------------------------------------

cMemOutArch::cMemOutArch() : iArch(FLAG_WRITE) {
    // The buffer's length is only room to write in; m_size counts the content and stays 0 until
    // the first transfer.
    m_buffer.reserve(INITIAL_SIZE);
    m_buffer.resize(INITIAL_SIZE);
}

// Writes at the position, overwriting or extending. With m_pos 1020 and size 8, end is 1028, so a
// 1024-byte buffer grows to 1284 and m_size becomes 1028. Writing over earlier bytes leaves m_size
// alone, because it only moves up.
void cMemOutArch::transfer(void* data, UInt size) {
    if (size == 0) return;
    const std::size_t end = std::size_t(m_pos) + size;
    if (end > 0xFFFFFFFFu) throw String("The archive is full.");
    if (end > m_buffer.size()) m_buffer.resize(end + SLACK);
    if (end > m_size) m_size = static_cast<UInt>(end);
    std::memcpy(m_buffer.data() + m_pos, data, size);
    m_pos = static_cast<UInt>(end);
}

void cMemOutArch::seek(UInt pos) {
    // Seeking past the buffer makes room but does not change m_size; a later transfer there raises
    // it, and the skipped bytes count as content.
    if (pos >= m_buffer.size()) m_buffer.resize(std::size_t(pos) + SLACK);
    m_pos = pos;
}

void cMemOutArch::reset() {
    m_buffer.assign(INITIAL_SIZE, 0);
    m_size = 0;
    m_sent = 0;
    m_pos = 0;
}

void cMemOutArch::rewind() {
    m_pos = 0;
    m_sent = 0;
}

void cMemOutArch::setSocket(const cSocket* socket) {
    if (socket)
        m_socket = *socket;
    else
        m_socket = cSocket();
}

Bool cMemOutArch::isWritable() { return m_socket.isWritable(0, 0); }

// Each call resumes at m_sent, so a caller that gets 0 calls again and no byte is repeated. An
// archive with nothing left to send returns 1 without touching the socket.
Int cMemOutArch::send() {
    Int last = 1;
    while (m_sent != m_size) {
        const UInt rest = m_size - m_sent;
        const Int chunk = static_cast<Int>(std::min<UInt>(rest, 0x7FFFFFFFu));
        last = m_socket.send(m_buffer.data() + m_sent, chunk, 0);
        if (last <= 0) break;
        m_sent += static_cast<UInt>(last);
    }
    if (m_sent == m_size) return 1;
    if (last == 0) return 0;
    const Int error = m_socket.getLastError();
    return error == platform::sockerr::NotConnected || error == platform::sockerr::ConnectionReset ? -1 : 0;
}

// ---- cMemInArch ----------------------------------------------------------

cMemInArch::cMemInArch() : iArch(FLAG_READ) {
    m_buffer.reserve(INITIAL_SIZE);
    m_buffer.resize(INITIAL_SIZE);
}

void cMemInArch::transfer(void* data, UInt size) {
    const UInt left = m_size > m_readPos ? m_size - m_readPos : 0;
    const UInt n = std::min(size, left);
    // A short read still copies what is there. With 3 bytes left and 4 asked, 3 are copied and the
    // failed flag is set.
    if (n < size) m_failed = true;
    if (n > 0) {
        std::memcpy(data, m_buffer.data() + m_readPos, n);
        m_readPos += n;
    }
    // State 1 marks a completed frame and 2 one read to its end.
    if (m_readPos == m_size) m_state = 2;
}

// Clamps to the last byte instead of the end: in a 10-byte frame seek(10) lands on 9, so atEnd()
// stays false.
void cMemInArch::seek(UInt pos) {
    if (pos < m_size)
        m_readPos = pos;
    else
        m_readPos = m_size == 0 ? 0 : m_size - 1;
}

void cMemInArch::reset() {
    m_buffer.assign(INITIAL_SIZE, 0);
    m_size = 0;
    m_received = 0;
    m_readPos = 0;
    m_lengthHave = 0;
}

void cMemInArch::completeFrame() {
    // The received count becomes the frame size, so it must be taken before it is cleared.
    m_size = m_received;
    m_readPos = 0;
    m_received = 0;
    m_state = 1;
    m_lengthHave = 0;
}

void cMemInArch::finishReceive() { completeFrame(); }

// The bound is the buffer's length, not the frame's, so an index beyond m_size can still give a
// pointer.
Byte* cMemInArch::getData(UInt index) { return index < m_buffer.size() ? m_buffer.data() + index : nullptr; }

void cMemInArch::setSocket(const cSocket* socket) {
    if (socket)
        m_socket = *socket;
    else
        m_socket = cSocket();
}

Bool cMemInArch::usesSocket(const cSocket& socket) const { return m_socket.getHandle() == socket.getHandle(); }

Bool cMemInArch::isReadable() { return m_socket.isReadable(0, 0); }

Int cMemInArch::receive() {
    const Bool readingLength = m_size == 0;
    Int n;
    if (readingLength) {
        // Both bytes of the length word are gathered before it counts.
        n = m_socket.recv(m_lengthBytes + m_lengthHave, static_cast<Int>(2 - m_lengthHave), 0);
    } else {
        if (m_buffer.size() < m_size) m_buffer.resize(m_size);
        const UInt room = static_cast<UInt>(m_buffer.size()) - m_received;
        n = m_socket.recv(m_buffer.data() + m_received, static_cast<Int>(std::min<UInt>(room, 0x7FFFFFFFu)), 0);
    }
    // Errors other than a reset connection give 0, and the progress so far is kept for the next
    // call.
    if (n < 0) return m_socket.getLastError() == platform::sockerr::ConnectionReset ? -1 : 0;
    if (n == 0) {
        // The peer closed: what came of the body is the frame.
        completeFrame();
        // A close before any body byte also returns 1, with a frame of size 0.
        return 1;
    }
    if (readingLength) {
        m_lengthHave += static_cast<UInt>(n);
        if (m_lengthHave < 2) return 0;
        m_lengthHave = 0;
        // Low byte first: bytes 44 and 1 give 44 + 256 = 300.
        const UInt length = UInt(m_lengthBytes[0]) | (UInt(m_lengthBytes[1]) << 8);
        // Sizing the buffer to exactly the body limits the room for later receives, so they cannot
        // take bytes of the following frame. A zero length leaves m_size at 0, and the next call
        // reads a new length word.
        m_buffer.resize(length);
        m_size = length;
        m_received = 0;
        return 0;
    }
    m_received += static_cast<UInt>(n);
    if (m_received >= m_size) {
        completeFrame();
        return 1;
    }
    return 0;
}

void cMemInArch::setFrame(const void* data, UInt size) {
    m_buffer.assign(static_cast<const Byte*>(data), static_cast<const Byte*>(data) + size);
    m_received = size;
    completeFrame();
}

// ---- operator<< ----------------------------------------------------------

namespace {

// Copies the object's own bytes, so the width on the wire is sizeof the type and both sides must
// use the same one.
template <typename T>
iArch& move(iArch& ar, T& value, const char* name) {
    QV_TRY
        ar.transfer(&value, sizeof value);
        return ar;
    QV_CATCH(name)
}

}  // namespace

iArch& operator<<(iArch& ar, unsigned char& value) { return move(ar, value, "iArch::<<unsigned char"); }
iArch& operator<<(iArch& ar, char& value) { return move(ar, value, "iArch::<<char"); }
iArch& operator<<(iArch& ar, unsigned short& value) { return move(ar, value, "iArch::<<unsigned short"); }
iArch& operator<<(iArch& ar, short& value) { return move(ar, value, "iArch::<<short"); }
iArch& operator<<(iArch& ar, UInt& value) { return move(ar, value, "iArch::<<uint32"); }
iArch& operator<<(iArch& ar, Int& value) { return move(ar, value, "iArch::<<Int"); }
iArch& operator<<(iArch& ar, float& value) { return move(ar, value, "iArch::<<float"); }
iArch& operator<<(iArch& ar, double& value) { return move(ar, value, "iArch::<<double"); }
iArch& operator<<(iArch& ar, std::uint64_t& value) { return move(ar, value, "iArch::<<uint64"); }
iArch& operator<<(iArch& ar, std::int64_t& value) { return move(ar, value, "iArch::<<int64"); }

iArch& operator<<(iArch& ar, const char* text) {
    QV_TRY
        if (ar.isReading()) {
            ar.setFailed();
            return ar;
        }
        // The cast is needed because transfer() serves both directions; reading was refused above,
        // so the text is only a source.
        if (text) ar.transfer(const_cast<char*>(text), static_cast<UInt>(std::strlen(text)));
        return ar;
    QV_CATCH("iArch::<<char*")
}

iArch& operator<<(iArch& ar, char* text) {
    // The cast selects the const overload; without it this operator would call itself.
    QV_TRY
        return ar << static_cast<const char*>(text);
    QV_CATCH("iArch::<<char*")
}

iArch& operator<<(iArch& ar, const char16_t* text) {
    QV_TRY
        if (ar.isReading()) {
            ar.setFailed();
            return ar;
        }
        if (text) {
            std::size_t n = 0;
            while (text[n]) ++n;
            // Two bytes a unit, so three units send 6 bytes, with no terminator.
            ar.transfer(const_cast<char16_t*>(text), static_cast<UInt>(n * 2));
        }
        return ar;
    QV_CATCH("iArch::<<wchar_t*")
}

namespace {

// The count of a string, then its units; a count read from the wire must be
// at least 0 and fit what is left, or the string stays as it was.
template <typename S>
void moveString(iArch& ar, S& value) {
    using Unit = typename S::value_type;
    Int count = static_cast<Int>(value.size());
    ar << count;
    if (ar.isReading()) {
        const UInt pos = ar.getPos();
        const UInt size = ar.getSize();
        // An archive without a position counts as having nothing left, so only an empty string can
        // be read from it.
        const std::uint64_t left = pos != iArch::NO_POSITION && size > pos ? size - pos : 0;
        // Compared in 64 bits so the product cannot wrap. With two-byte units, a count of 6 needs
        // 12 bytes and is refused when 10 are left; the count itself has already been consumed.
        if (count < 0 || std::uint64_t(count) * sizeof(Unit) > left) {
            ar.setFailed();
            return;
        }
        value.resize(static_cast<std::size_t>(count));
    }
    if (count > 0) ar.transfer(value.data(), static_cast<UInt>(std::size_t(count) * sizeof(Unit)));
}

}  // namespace

iArch& operator<<(iArch& ar, String& value) {
    QV_TRY
        moveString(ar, value);
        return ar;
    QV_CATCH("iArch::<<string")
}

iArch& operator<<(iArch& ar, WString& value) {
    QV_TRY
        moveString(ar, value);
        return ar;
    QV_CATCH("iArch::<<WString")
}

iArch& operator<<(iArch& ar, Vector2& value) {
    QV_TRY
        ar << value.x;
        ar << value.y;
        return ar;
    QV_CATCH("iArch::<<Vector2")
}

}  // namespace Engine
