/*
 * Checks that a shader resource keeps the bytes of its file and makes a device shader from them,
 * which a device reset deletes and remakes. A null device records each call and holds the tokens
 * given to it, so the tests compare tokens and count deletions instead of drawing. The bytes come
 * from assembling a small vs.1.1 program in memory and are served through a fake file set. The
 * second test covers a missing file and bytes the device refuses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/GraphicsResources.h"
#include "graphics/Shader.h"
#include "platform/graphics/vs11/Vs11.h"
#include "support/ResourceDevice.h"
#include "support/TestFiles.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"

using namespace Engine;
namespace gfx = platform::gfx;

namespace {

std::string passthroughBytes() {
    std::vector<std::uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(
        platform::assembleVs11("vs.1.1\n"
                               "dp4 oPos.x, v0, c0\n"
                               "dp4 oPos.y, v0, c1\n"
                               "dp4 oPos.z, v0, c2\n"
                               "dp4 oPos.w, v0, c3\n"
                               "mov oD0, v5\n"
                               "mov oT0, v7\n",
                               tokens, error))
        << error;
    // Each token is 4 bytes, and the explicit length keeps zero bytes inside the program from
    // ending the string early.
    return std::string(reinterpret_cast<const char*>(tokens.data()), tokens.size() * 4);
}

size_t count(gfx::cNullDevice& device, gfx::eCall call) { return device.callsOf(call).size(); }

}  // namespace

TEST(Shader, KeepsItsBytesAndFollowsTheDevice) {
    qvtest::ResourceDevice device;
    const std::string bytes = passthroughBytes();
    qvtest::TestFiles files({{"shaders/pass.vsh", bytes}});
    cResourceManager manager;
    registerGraphicsResources();

    // The name differs from the file's in case only, so this also requires a lookup that ignores
    // case.
    iResourcePtr res = manager.getShader("Shaders/Pass.VSH");
    auto* shader = dynamic_cast<cShader*>(res);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->getType(), RESOURCE_SHADER);
    ASSERT_NE(shader->getHandle(), 0u);
    EXPECT_EQ(std::string(shader->getBytes().begin(), shader->getBytes().end()), bytes);
    // The device got the file's tokens with the fixed declaration.
    const std::vector<gfx::UInt> tokens = device.device().shaderTokens(shader->getHandle());
    // Equal sizes come first, since memcmp reads bytes.size() bytes from both buffers.
    ASSERT_EQ(tokens.size() * 4, bytes.size());
    EXPECT_EQ(std::memcmp(tokens.data(), bytes.data(), bytes.size()), 0);

    // A device reset through the manager: deleted, then made again from the
    // same bytes.
    const UInt first = shader->getHandle();
    manager.preResetGraphics();
    EXPECT_EQ(shader->getHandle(), 0u);
    EXPECT_EQ(count(device.device(), gfx::eCall::DeleteVertexShader), 1u);
    EXPECT_TRUE(device.device().shaderTokens(first).empty());
    // The bytes must outlive the device shader, because restoreGraphics makes the new one from
    // them.
    EXPECT_EQ(shader->getBytes().size(), bytes.size());
    manager.restoreGraphics();
    ASSERT_NE(shader->getHandle(), 0u);
    EXPECT_EQ(device.device().shaderTokens(shader->getHandle()), tokens);

    // Deleting the resource deletes the device shader.
    const UInt second = shader->getHandle();
    shader->release();
    manager.clearUseless();
    // One deletion came from the reset, the second from destroying the resource.
    EXPECT_EQ(count(device.device(), gfx::eCall::DeleteVertexShader), 2u);
    EXPECT_TRUE(device.device().shaderTokens(second).empty());
}

TEST(Shader, FailuresOfFileAndDevice) {
    qvtest::ResourceDevice device;
    qvtest::TestFiles files;
    try {
        cShader shader("shaders/missing.vsh");
        FAIL() << "a missing file loaded";
    } catch (const String& trace) {
        // Only the text after the last newline is compared, the innermost entry of the trace.
        EXPECT_EQ(trace.substr(trace.rfind('\n') + 1), "cShader::cShader(const String& _name )");
    }
    clearErrorTrace();

    // Bytes the device refuses leave no shader and report nothing.
    cShader junk("junk.vsh", "\x01\x02\x03", 3);
    EXPECT_EQ(junk.getHandle(), 0u);
    // With a handle of 0, preUpdate must not reach the device's delete call.
    junk.preUpdate();
    EXPECT_EQ(count(device.device(), gfx::eCall::DeleteVertexShader), 0u) << "nothing to delete";
}
