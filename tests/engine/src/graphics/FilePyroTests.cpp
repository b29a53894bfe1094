/*
 * Drives cFilePyro, which passes reads, writes and seeks with signed counts on to the file it was
 * given by pointer. A MemoryFile behind it lets the tests look at the bytes and the position
 * afterwards. The tests cover a null file, ordinary use, counts below one and a read that throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "graphics/FilePyro.h"
#include "support/MemoryFile.h"

using namespace Engine;

namespace {

class FailingFile : public qvtest::MemoryFile {
public:
    // Throws a plain string literal, while the test catches a String. The adapter has to convert
    // the error and add its own signature as a second line.
    ULong read(void*, const ULong) override { throw "read failed"; }
};

}  // namespace

TEST(FilePyro, WithoutAFileEveryOperationAnswersZero) {
    cFilePyro adapter(nullptr);
    char buffer[4] = {};
    EXPECT_EQ(adapter.Read(buffer, 4), 0);
    EXPECT_EQ(adapter.Write(buffer, 4), 0);
    EXPECT_EQ(adapter.Seek(2, 0), 0);
    EXPECT_EQ(adapter.Reserved(), 0);
}

TEST(FilePyro, ReadsSeeksAndWritesThroughTheFile) {
    qvtest::MemoryFile file("abcdef");
    cFilePyro adapter(&file);
    char buffer[8] = {};
    EXPECT_EQ(adapter.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // Past the end: what is still there.
    EXPECT_EQ(adapter.Read(buffer, 8), 2);
    EXPECT_EQ(adapter.Read(buffer, 8), 0);

    struct Case {
        Long offset, origin, position;
    };
    // Origins 0, 1 and 2 count from the start, the current position and the end. The order
    // matters: the second seek adds 2 to the 1 left by the first, and the third goes back one from
    // the end at 6. A target before the start answers -1.
    for (const Case& c : {Case{1, 0, 1}, Case{2, 1, 3}, Case{-1, 2, 5}, Case{-10, 0, -1}}) {
        EXPECT_EQ(adapter.Seek(c.offset, c.origin), c.position) << c.offset << "/" << c.origin;
    }
    adapter.Seek(0, 0);
    EXPECT_EQ(adapter.Write("XY", 2), 2);
    EXPECT_EQ(file.bytes, "XYcdef");
}

TEST(FilePyro, CountsBelowOneReadAndWriteNothing) {
    qvtest::MemoryFile file("abcdef");
    cFilePyro adapter(&file);
    char buffer[4] = {};
    // The last value is the lowest 32-bit number. Taken as unsigned, a negative count would become
    // a huge length, so it must be stopped before it reaches the file.
    for (Long n : {0, -1, -2147483647 - 1}) {
        EXPECT_EQ(adapter.Read(buffer, n), 0) << n;
        EXPECT_EQ(adapter.Write(buffer, n), 0) << n;
    }
    EXPECT_EQ(file.pos, 0u);
    EXPECT_EQ(file.bytes, "abcdef");
}

TEST(FilePyro, ReadFailureCarriesTheTrace) {
    FailingFile file;
    cFilePyro adapter(&file);
    char buffer[4];
    try {
        adapter.Read(buffer, 4);
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e, "read failed\nEngine::Long cFilePyro::Read( void *pDest, Long nBytes )");
    }
}
