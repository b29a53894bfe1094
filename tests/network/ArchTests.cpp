// The binary archives: the wire form of every value type in both directions,
// reads that come short, seeks, and frames cut from a loopback stream fed in
// every split.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "Loopback.h"
#include "network/Arch.h"

using namespace Engine;
using qvtest::bytes;
using qvtest::hex;

namespace {

// The buffer is larger than what was written (1024 bytes from the start), so getSize() and not the
// buffer's own size decides where the text ends.
std::string written(cMemOutArch& ar) {
    return std::string(reinterpret_cast<const char*>(ar.getBuffer().data()), ar.getSize());
}

// The whole string is the frame's body, with no length word in front, so the first read starts at
// the string's first byte.
cMemInArch inputOf(const std::string& data) {
    cMemInArch ar;
    ar.setFrame(data.data(), static_cast<UInt>(data.size()));
    return ar;
}

// One wire form and the two closures that check it. Both use the same `<<`, because the archive
// behind the iArch reference decides whether the operator stores or loads.
struct sWireCase {
    const char* name;
    std::string wire;
    // Writes the case's value into an output archive.
    std::function<void(iArch&)> write;
    // Reads a value back and tells whether it is the case's value.
    std::function<bool(iArch&)> readBack;
};

// Builds the case for a type that is moved as its plain bytes. Each closure keeps its own copy of
// the value. That copy is const inside the lambda, so a local `v` is what the operator gets.
template <typename T>
sWireCase scalarCase(const char* name, T value, std::string wire) {
    return {name, std::move(wire),
            [value](iArch& ar) {
                T v = value;
                ar << v;
            },
            [value](iArch& ar) {
                T v{};
                ar << v;
                // Bit for bit: the value must come back byte for byte.
                return std::memcmp(&v, &value, sizeof v) == 0;  // NOLINT(bugprone-suspicious-memory-comparison)
            }};
}

// The table of expected bytes. Numbers go lowest byte first, so 0x1234 is 34 12. Strings carry a
// four-byte count and then their characters with no terminator. A new value type needs a case here
// to be checked in both directions.
std::vector<sWireCase> wireCases() {
    std::vector<sWireCase> cases;
    cases.push_back(scalarCase<unsigned char>("unsigned char", 0xAB, bytes({0xAB})));
    cases.push_back(scalarCase<char>("char", 'z', "z"));
    cases.push_back(scalarCase<unsigned short>("unsigned short", 0x1234, bytes({0x34, 0x12})));
    cases.push_back(scalarCase<short>("short", -2, bytes({0xFE, 0xFF})));
    cases.push_back(scalarCase<UInt>("uint32", 0x01020304u, bytes({4, 3, 2, 1})));
    cases.push_back(scalarCase<Int>("Int 1", 1, bytes({1, 0, 0, 0})));
    cases.push_back(scalarCase<Int>("Int -1", -1, bytes({0xFF, 0xFF, 0xFF, 0xFF})));
    // 1.0f has the bits 0x3F800000, which gives 00 00 80 3F with the lowest byte first.
    cases.push_back(scalarCase<float>("float", 1.0f, bytes({0x00, 0x00, 0x80, 0x3F})));
    cases.push_back(scalarCase<double>("double", -2.0, bytes({0, 0, 0, 0, 0, 0, 0, 0xC0})));
    cases.push_back(scalarCase<std::uint64_t>("uint64", 0x0102030405060708ull, bytes({8, 7, 6, 5, 4, 3, 2, 1})));
    cases.push_back(scalarCase<std::int64_t>("int64", -2, bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
    cases.push_back({"String", bytes({3, 0, 0, 0, 'a', 'b', 'c'}),
                     [](iArch& ar) {
                         String s = "abc";
                         ar << s;
                     },
                     [](iArch& ar) {
                         // The old text is longer than the new one, so a read that only overwrote
                         // the front would leave "abcious" and fail the comparison.
                         String s = "previous";
                         ar << s;
                         return s == "abc";
                     }});
    cases.push_back({"empty String", bytes({0, 0, 0, 0}),
                     [](iArch& ar) {
                         String s;
                         ar << s;
                     },
                     [](iArch& ar) {
                         // It starts non-empty, so a count of zero has to clear the string rather
                         // than leave it alone.
                         String s = "x";
                         ar << s;
                         return s.empty();
                     }});
    // The count is in 16-bit units, not bytes: 2 stands before four bytes of text.
    cases.push_back({"WString", bytes({2, 0, 0, 0, 'a', 0, 'b', 0}),
                     [](iArch& ar) {
                         WString s = u"ab";
                         ar << s;
                     },
                     [](iArch& ar) {
                         WString s;
                         ar << s;
                         return s == u"ab";
                     }});
    // Two floats, x and then y, with no count: 1.0f is 0x3F800000 and 2.0f is 0x40000000.
    cases.push_back({"Vector2", bytes({0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}),
                     [](iArch& ar) {
                         Vector2 v(1.0f, 2.0f);
                         ar << v;
                     },
                     [](iArch& ar) {
                         Vector2 v(0.0f, 0.0f);
                         ar << v;
                         return v.x == 1.0f && v.y == 2.0f;
                     }});
    return cases;
}

}  // namespace

// Each case is checked against fixed bytes. The reader gets those bytes and not the writer's
// output, so the same mistake made in both directions cannot cancel itself out.
TEST(Arch, EveryValueTypeHasItsWireFormInBothDirections) {
    for (const sWireCase& c : wireCases()) {
        SCOPED_TRACE(c.name);
        cMemOutArch out;
        c.write(out);
        EXPECT_EQ(hex(written(out)), hex(c.wire));
        EXPECT_EQ(out.getPos(), c.wire.size());

        cMemInArch in = inputOf(c.wire);
        EXPECT_TRUE(c.readBack(in));
        // The read must use up exactly the bytes of the case. Reaching the end this way is not a
        // failure; only asking for more than is left is.
        EXPECT_TRUE(in.atEnd());
        EXPECT_FALSE(in.failed());
    }
}

// A C string goes out without count or terminator, so a reader could not tell where it ends. Input
// therefore refuses it: the archive is marked failed, and neither the target nor the position
// moves.
TEST(Arch, CStringsAreWrittenBareAndRefusedOnInput) {
    cMemOutArch out;
    char mutableText[] = "hi";
    out << "abc" << mutableText << u"AB";
    // Nothing separates the three texts: 61 62 63, then 68 69, then the wide text at two bytes a
    // letter, 41 00 42 00.
    EXPECT_EQ(hex(written(out)), hex(std::string("abchi") + bytes({'A', 0, 'B', 0})));

    cMemInArch in = inputOf("abc");
    char target[] = "xyz";
    in << target;
    EXPECT_STREQ(target, "xyz");
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.getPos(), 0u);
    // Four bytes are just what u"xy" would need, so the refusal comes from the type and not from a
    // lack of data.
    cMemInArch wide = inputOf("abcd");
    wide << u"xy";
    EXPECT_TRUE(wide.failed());
    EXPECT_EQ(wide.getPos(), 0u);
}

// A value that needs more bytes than are left takes those there are and marks the archive failed.
// The caller's variable is then a mix of old and new, so failed() must be looked at before the
// value is used.
TEST(Arch, AShortReadKeepsTheHighBytesAndFails) {
    cMemInArch in = inputOf(bytes({0x11, 0x22}));
    Int value = static_cast<Int>(0xAABBCCDDu);
    in << value;
    // The two bytes that came, 11 and 22, fill the low half as 0x2211. The high half keeps the
    // 0xAABB it had before.
    EXPECT_EQ(static_cast<UInt>(value), 0xAABB2211u);
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(in.failed());
    // State 2 goes with the failed read here; a frame received in full shows state 1 in the tests
    // further down.
    EXPECT_EQ(in.getState(), 2);

    // An exhausted archive leaves a string as it was.
    String s = "keep";
    in << s;
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(in.failed());
}

// Counts from the wire that do not fit what is left fail before anything is
// allocated (a huge count would otherwise ask for gigabytes).
TEST(Arch, StringCountsMustFitTheBytesLeft) {
    // `wide` chooses the string type that reads the bytes, since the count means bytes for String
    // and 16-bit units for WString.
    struct sCase {
        const char* name;
        std::string wire;
        bool wide;
    };
    // The wide counts try the doubling to bytes. 0x80000000 units doubled is 0 in 32 bits, and
    // 0x3FFFFFFF units doubled is 0x7FFFFFFE, still a positive Int. In the last case 2 units need
    // four bytes and three are left.
    const sCase cases[] = {
        {"negative", bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}), false},
        {"huge", bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}), false},
        {"one too many", bytes({3, 0, 0, 0, 'a', 'b'}), false},
        {"wide negative", bytes({0x00, 0x00, 0x00, 0x80}), true},
        {"wide huge", bytes({0xFF, 0xFF, 0xFF, 0x3F, 'a', 0}), true},
        {"wide odd bytes", bytes({2, 0, 0, 0, 'a', 0, 'b'}), true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        cMemInArch in = inputOf(c.wire);
        if (c.wide) {
            WString s = u"old";
            in << s;
            EXPECT_EQ(s, u"old");
        } else {
            String s = "old";
            in << s;
            EXPECT_EQ(s, "old");
        }
        EXPECT_TRUE(in.failed());
        // The count itself has been taken and stays taken; none of the characters behind it are.
        EXPECT_EQ(in.getPos(), 4u);
    }
}

TEST(Arch, WritingNothingChangesNothing) {
    cMemOutArch out;
    // A copy of the whole buffer, so the comparison at the end covers its contents and not just
    // its length.
    const auto before = out.getBuffer();
    out.transfer(nullptr, 0);
    out << "";
    EXPECT_EQ(out.getSize(), 0u);
    EXPECT_EQ(out.getPos(), 0u);
    EXPECT_EQ(out.getBuffer(), before);
}

// Buffer length, size and position are three separate things. Seeking moves the position and may
// lengthen the buffer, but only a write raises the size, to the end of that write.
TEST(Arch, OutputGrowsWithSlackAndSeekKeepsTheSize) {
    cMemOutArch out;
    EXPECT_EQ(out.getBuffer().size(), 1024u);
    out.seek(5000);
    // The seek target plus 256 bytes of slack: 5000 + 256 = 5256.
    EXPECT_EQ(out.getBuffer().size(), 5256u);
    EXPECT_EQ(out.getSize(), 0u);
    EXPECT_EQ(out.getPos(), 5000u);
    Int value = 7;
    out << value;
    // The size is where the write ended, 5000 + 4, so the 5000 skipped bytes count as part of the
    // output.
    EXPECT_EQ(out.getSize(), 5004u);
    EXPECT_EQ(out.getBuffer().size(), 5256u);
    // Writing past the buffer grows it to the end of the write plus slack.
    out.seek(5255);
    out << value;
    EXPECT_EQ(out.getBuffer().size(), 5259u + 256u);
    EXPECT_EQ(out.getSize(), 5259u);

    // A reset also gives up the growth: the buffer is back at its first length, not just marked
    // empty.
    out.reset();
    EXPECT_EQ(out.getBuffer().size(), 1024u);
    EXPECT_EQ(out.getSize(), 0u);
    EXPECT_EQ(out.getPos(), 0u);
}

// An input seek stops at the last byte, not behind it, so in a non-empty frame a seek alone does
// not reach the end: with 10 bytes, 10 and 4000 both give 9. An empty frame stays at 0, where a
// plain size - 1 would wrap around.
TEST(Arch, InputSeeks) {
    struct sCase {
        UInt size;
        UInt to;
        UInt expected;
    };
    const sCase cases[] = {{10, 3, 3}, {10, 9, 9}, {10, 10, 9}, {10, 4000, 9}, {0, 0, 0}, {0, 5, 0}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, seek " << c.to);
        cMemInArch in = inputOf(std::string(c.size, 'x'));
        in.seek(c.to);
        EXPECT_EQ(in.getPos(), c.expected);
    }
}

TEST(Arch, AtEndAndDataBounds) {
    // Adds nothing to iArch, so it shows the base behaviour that a derived archive starts from: no
    // direction, no position, and a `<<` that leaves the value alone.
    struct cBare : iArch {};
    cBare bare;
    EXPECT_FALSE(bare.atEnd());
    EXPECT_EQ(bare.getPos(), iArch::NO_POSITION);
    EXPECT_FALSE(bare.isReading());
    EXPECT_FALSE(bare.isWriting());
    Int value = 5;
    bare << value;  // moves nothing
    EXPECT_EQ(value, 5);

    cMemOutArch out;
    EXPECT_TRUE(out.atEnd());
    EXPECT_TRUE(out.isWriting());

    cMemInArch in = inputOf("abc");
    EXPECT_TRUE(in.isReading());
    EXPECT_FALSE(in.atEnd());
    ASSERT_NE(in.getData(2), nullptr);
    EXPECT_EQ(*in.getData(2), 'c');
    // The index equal to the size is already outside. The largest UInt is tried as well, because a
    // check that adds to the index would wrap to a small number and let it through.
    EXPECT_EQ(in.getData(3), nullptr);
    EXPECT_EQ(in.getData(std::numeric_limits<UInt>::max()), nullptr);
}

// A copied output archive carries the bytes written so far and the same socket handle. A copied
// request also keeps its two context numbers.
TEST(Arch, CopiesTakeTheBufferAndTheSocket) {
    cMemOutArch out;
    Int value = 3;
    out << value;
    cSocket socket;
    out.setSocket(&socket);
    cMemOutArch copy = out;
    EXPECT_EQ(written(copy), written(out));
    EXPECT_EQ(copy.getSocket().getHandle(), out.getSocket().getHandle());
    cSockOutArch request(7, 8, nullptr);
    cSockOutArch requestCopy = request;
    EXPECT_EQ(requestCopy.m_context1, 7u);
    EXPECT_EQ(requestCopy.m_context2, 8u);
}

// ---- frames from a stream --------------------------------------------------

namespace {

// Feeds the stream to the archive in pieces of the given sizes and collects
// the frames it delivers (the archive is emptied after each, as its user
// does).
std::vector<std::string> framesOf(const std::string& stream, const std::vector<std::size_t>& pieces, bool closeAtEnd) {
    qvtest::SocketPair pair;
    cMemInArch in;
    in.setSocket(&pair.client);
    std::vector<std::string> frames;
    // Reads until the socket has been quiet for 5000 microseconds. The count of 200 rounds bounds
    // the loop, so a receive() that makes no progress ends in a failed expectation and not in a
    // hang.
    auto pump = [&](bool afterClose) {
        // Every byte sent is taken before the next piece goes out; after the
        // close, the first frame delivered is the last.
        for (int i = 0; i < 200; ++i) {
            if (!in.isReadable()) {
                if (!pair.client.isReadable(5000, 0)) break;
                continue;
            }
            // Only 1 means that a frame is complete. With other results the part already taken
            // stays in the archive and the next round goes on from there.
            if (in.receive() != 1) continue;
            std::string body;
            for (UInt k = 0; k < in.getSize(); ++k) body += static_cast<char>(*in.getData(k));
            frames.push_back(body);
            in.reset();
            // A closed stream stays readable, so without this break the loop could go on
            // collecting empty frames.
            if (afterClose) break;
        }
    };
    std::size_t at = 0;
    for (std::size_t n : pieces) {
        const std::string piece = stream.substr(at, n);
        at += n;
        EXPECT_EQ(pair.server.send(piece.data(), static_cast<Int>(piece.size()), 0), static_cast<Int>(piece.size()));
        pump(false);
    }
    if (closeAtEnd) {
        pair.server.close();
        pump(true);
    }
    return frames;
}

}  // namespace

TEST(ArchFrames, FramesInEverySplit) {
    // A frame "abc", a zero-length frame (skipped), a frame of one byte.
    const std::string stream = bytes({3, 0, 'a', 'b', 'c', 0, 0, 1, 0, 'z'});
    // Each split adds up to the ten bytes of the stream. In {6, 2, 2} the second piece holds the
    // end of the zero length word and the first half of the next one, so both words arrive in two
    // parts.
    const std::vector<std::vector<std::size_t>> splits = {
        {stream.size()}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 4, 2, 3},                // the first length word split over two reads
        {2, 1, 3, 1, 3}, {6, 2, 2},  // the zero length word split
    };
    for (const auto& split : splits) {
        SCOPED_TRACE(testing::PrintToString(split));
        const auto frames = framesOf(stream, split, false);
        // Two frames and not three: a zero length on the wire is passed over and not delivered as
        // an empty frame.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0], "abc");
        EXPECT_EQ(frames[1], "z");
    }
}

// A close always ends in a delivered frame here, if need be an empty one. As zero lengths on the
// wire are skipped, an empty frame tells the archive's user that the peer has gone.
TEST(ArchFrames, APeerClosingEndsTheFrame) {
    // Mid-body: a shorter frame with what came.
    auto frames = framesOf(bytes({5, 0, 'a', 'b'}), {4}, true);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "ab");
    // With no frame under way: an empty frame.
    frames = framesOf(bytes({1, 0, 'q'}), {3}, true);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "q");
    EXPECT_EQ(frames[1], "");
    // Half a length word, then the close: an empty frame.
    frames = framesOf(bytes({7}), {1}, true);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "");
}

// The body is 1 + 4 + 3 + 60000 = 60008 bytes, or 0xEA68, sent as 68 EA. That is above 32767, so a
// length word read as a signed 16-bit number would come out negative.
TEST(ArchFrames, ALongFrameAndItsValues) {
    qvtest::SocketPair pair;
    std::string body(1, '\0');
    body += bytes({3, 0, 0, 0}) + "xyz";
    body += std::string(60000, 'p');
    std::string frame;
    frame += static_cast<char>(body.size() & 0xFF);
    frame += static_cast<char>(body.size() >> 8);
    frame += body;
    ASSERT_TRUE(pair.server.sendAll(frame.data(), static_cast<Int>(frame.size()), 0, 2000));
    cMemInArch in;
    in.setSocket(&pair.client);
    Int result = 0;
    // A frame this long may need many receive() calls, so the loop goes on until one returns 1,
    // with an upper bound on the rounds.
    for (int i = 0; i < 1000 && result != 1; ++i) {
        if (!pair.client.isReadable(10000, 0)) continue;
        result = in.receive();
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(in.getSize(), body.size());
    EXPECT_EQ(in.getState(), 1);
    // Starts at 9 because the byte on the wire is 0; a read that did nothing would show.
    unsigned char kind = 9;
    String text;
    in << kind << text;
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(text, "xyz");
    EXPECT_FALSE(in.failed());
}

// For replies that are not framed. "HT" read as a length is 0x5448, or 21576, far more than what
// follows, so the frame cannot fill up by itself. finishReceive() closes it at the 13 bytes that
// came and puts the position at their start.
TEST(ArchFrames, FinishReceiveTakesWhatCame) {
    qvtest::SocketPair pair;
    // No length word: the first two bytes are taken as one, the rest is body.
    const std::string reply = "HTTP/1.0 200 OK";
    ASSERT_EQ(pair.server.send(reply.data(), static_cast<Int>(reply.size()), 0), static_cast<Int>(reply.size()));
    cMemInArch in;
    in.setSocket(&pair.client);
    for (int i = 0; i < 50; ++i) {
        if (!pair.client.isReadable(10000, 0)) break;
        in.receive();
    }
    EXPECT_GT(in.getReceived(), 0u);
    in.finishReceive();
    EXPECT_EQ(in.getSize(), reply.size() - 2);
    EXPECT_EQ(in.getPos(), 0u);
    EXPECT_EQ(in.getState(), 1);
}

// send() gives 1 when nothing is left to send, -1 when the connection is lost and 0 when the call
// may be repeated.
TEST(ArchSend, SendsEverythingAndThenReportsDone) {
    qvtest::SocketPair pair;
    cMemOutArch out;
    // Nothing to send: done at once, without a socket.
    EXPECT_EQ(out.send(), 1);
    String text = "hello";
    out << text;
    out.setSocket(&pair.client);
    EXPECT_TRUE(out.isWritable());
    EXPECT_EQ(out.send(), 1);
    EXPECT_EQ(out.getSent(), out.getSize());
    EXPECT_EQ(out.send(), 1);
    char buffer[64] = {};
    ASSERT_TRUE(pair.server.isReadable(0, 2));
    // Four bytes of count and five of text. No frame length is put in front, and the second send()
    // above did not send the text again.
    EXPECT_EQ(pair.server.recv(buffer, sizeof buffer, 0), 9);
    EXPECT_EQ(std::string(buffer + 4, 5), "hello");

    // A connection that is gone: -1.
    cMemOutArch lost;
    lost << text;
    lost.setSocket(&pair.client);
    // Makes the close below a reset. After an orderly close the client's first send could still
    // succeed.
    qvtest::setLingerZero(pair.server);
    pair.server.close();
    // The reset has to reach the client before it sends, or send() might not see it yet.
    ASSERT_TRUE(pair.client.isReadable(0, 2));
    EXPECT_EQ(lost.send(), -1);
    EXPECT_EQ(lost.getSocket().getLastError(), platform::sockerr::ConnectionReset);
    // Any other failure is not final: 0.
    cSocket none;
    cMemOutArch blocked;
    blocked << text;
    blocked.setSocket(&none);
    EXPECT_EQ(blocked.send(), 0);
    EXPECT_EQ(blocked.getSocket().getLastError(), platform::sockerr::NotSocket);
}
