// Feeds arbitrary byte streams to the frame receiver of the input archive
// and reads every delivered frame back with the archive's value forms.
//
// Input: the first byte chooses how the stream is cut into receives (pieces
// of 1 to 8 bytes, or whatever is asked); the rest is the stream, which ends
// as a peer closing the connection. Each frame's own bytes then choose the
// values read from it, so counts and lengths come straight from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "network/Arch.h"
#include "platform/sockets/Sockets.h"

using namespace Engine;

namespace {

// A socket whose receives hand out the stream in pieces; nothing else works.
class cStreamSockets : public platform::iSockets {
public:
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::uint8_t cut = 0;

    platform::tSocketHandle open(int, int, int, int& error) override { return none(error); }
    int close(platform::tSocketHandle, int& error) override { return fail(error); }
    platform::tSocketHandle accept(platform::tSocketHandle, void*, int*, int& error) override { return none(error); }
    int bind(platform::tSocketHandle, const void*, int, int& error) override { return fail(error); }
    int connect(platform::tSocketHandle, const void*, int, int& error) override { return fail(error); }
    int listen(platform::tSocketHandle, int, int& error) override { return fail(error); }
    int peerName(platform::tSocketHandle, void*, int*, int& error) override { return fail(error); }
    int sockName(platform::tSocketHandle, void*, int*, int& error) override { return fail(error); }
    int getOption(platform::tSocketHandle, int, int, void*, int*, int& error) override { return fail(error); }
    int setOption(platform::tSocketHandle, int, int, const void*, int, int& error) override { return fail(error); }
    int ioctl(platform::tSocketHandle, std::uint32_t, std::uint32_t*, int& error) override { return fail(error); }
    int recv(platform::tSocketHandle, void* buffer, int length, int, int& error) override {
        error = 0;
        if (length <= 0 || at >= size) return 0;
        std::size_t piece = cut == 0 ? std::size_t(length) : std::size_t((at * 7 + cut) % 8 + 1);
        piece = std::min({piece, std::size_t(length), size - at});
        std::memcpy(buffer, data + at, piece);
        at += piece;
        return static_cast<int>(piece);
    }
    int recvFrom(platform::tSocketHandle, void*, int, int, void*, int*, int& error) override { return fail(error); }
    int send(platform::tSocketHandle, const void*, int, int, int& error) override { return fail(error); }
    int sendTo(platform::tSocketHandle, const void*, int, int, const void*, int, int& error) override {
        return fail(error);
    }
    int shutdown(platform::tSocketHandle, int, int& error) override { return fail(error); }
    int poll(platform::tSocketHandle, int events, int, int& error) override {
        error = 0;
        return events & platform::kPollReadable;
    }
    bool hostAddress(const std::string&, std::uint32_t&) override { return false; }
    bool servicePort(const std::string&, const char*, std::uint16_t&) override { return false; }

private:
    static platform::tSocketHandle none(int& error) {
        error = platform::sockerr::OperationNotSupported;
        return platform::kInvalidSocket;
    }
    static int fail(int& error) {
        error = platform::sockerr::OperationNotSupported;
        return -1;
    }
};

void check(bool condition) {
    if (!condition) std::abort();
}

// Reads values from a frame, choosing each kind by a byte of the frame.
void readFrame(cMemInArch& in) {
    const UInt size = in.getSize();
    unsigned char kind = 0;
    in << kind;
    for (int step = 0; step < 64 && !in.atEnd(); ++step) {
        unsigned char choice = 0;
        in << choice;
        switch (choice % 9) {
            case 0: {
                Int v = 0;
                in << v;
                break;
            }
            case 1: {
                String s = "before";
                in << s;
                check(s.size() <= size || s == "before");
                break;
            }
            case 2: {
                WString s = u"before";
                in << s;
                check(s.size() * 2 <= size || s == u"before");
                break;
            }
            case 3: {
                Vector2 v(0.0f, 0.0f);
                in << v;
                break;
            }
            case 4: {
                double d = 0;
                in << d;
                break;
            }
            case 5: {
                std::int64_t v = 0;
                in << v;
                break;
            }
            case 6: {
                unsigned short v = 0;
                in << v;
                break;
            }
            case 7: {
                char text[4] = "abc";
                in << text;  // refused on input
                check(std::strcmp(text, "abc") == 0);
                break;
            }
            default: in.seek(choice); break;
        }
        check(in.getPos() <= in.getSize());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static cStreamSockets* stream = [] {
        auto backend = std::make_unique<cStreamSockets>();
        cStreamSockets* raw = backend.get();
        platform::setSockets(std::move(backend));
        return raw;
    }();
    stream->cut = data[0];
    stream->data = data + 1;
    stream->size = size - 1;
    stream->at = 0;

    cSocket socket;
    cMemInArch in;
    in.setSocket(&socket);
    // Every receive takes at least one byte until the stream ends, so this
    // ends; the close then delivers one last (maybe empty) frame.
    for (std::size_t guard = 0; guard <= size + 2; ++guard) {
        check(in.isReadable());
        const Int result = in.receive();
        if (result != 1) continue;
        check(in.getSize() <= 65535);
        readFrame(in);
        const bool closed = stream->at >= stream->size;
        in.reset();
        if (closed) break;
    }
    return 0;
}
