#pragma once
// The world of the text-control tests: a data folder with a small bitmap
// font written by the test, a resource cache that hands out that font and its
// image, the game constants the text line reads, the string table, a timer
// and an input manager on fake devices.
//
// The font's image is 100 x 50 pixels in a 128 x 64 texture. Every glyph is
// 10 pixels wide and 20 high with a pen advance of 10, except "A" (advance
// 12), "_" (advance 8) and "." (advance 1). Each glyph's left edge is its
// index / 100, so a sprite's texture rectangle tells which glyph it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Letter.h"
#include "Ui/Scavenger.h"
#include "Ui/Text.h"
#include "graphics/Font.h"
#include "input/Input.h"
#include "platform/input/FakeInput.h"
#include "support/TestFiles.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/Settings.h"
#include "system/StringManager.h"

namespace qvtest {

// Constants from a map; only the Bool keys of section "game" are used here.
class FakeConstants : public Engine::iConstants {
public:
    std::map<Engine::WString, Engine::Bool> flags;

    template <class T>
    Engine::Bool miss(T&) {
        return false;
    }
    Engine::Bool getPropertyT(const Engine::WString&, const Engine::WString&, Engine::DXColor& r) override {
        return miss(r);
    }
    Engine::Bool getPropertyT(const Engine::WString&, const Engine::WString&, Engine::WString& r) override {
        return miss(r);
    }
    Engine::Bool getPropertyT(const Engine::WString&, const Engine::WString&, Engine::String& r) override {
        return miss(r);
    }
    Engine::Bool getPropertyT(const Engine::WString&, const Engine::WString&, Engine::Vector3& r) override {
        return miss(r);
    }
    Engine::Bool getPropertyT(const Engine::WString&, const Engine::WString&, Engine::Float& r) override {
        return miss(r);
    }
    Engine::Bool getPropertyT(const Engine::WString&, const Engine::WString&, Engine::UInt& r) override {
        return miss(r);
    }
    Engine::Bool getPropertyT(const Engine::WString&, const Engine::WString&, Engine::Int& r) override {
        return miss(r);
    }
    Engine::Bool getPropertyT(const Engine::WString& section, const Engine::WString& name, Engine::Bool& r) override {
        if (section != u"game") return false;
        auto it = flags.find(name);
        if (it == flags.end()) return false;
        r = it->second;
        return true;
    }
};

// The glyph's left edge as the test font stores it.
inline float glyphLeft(int index) { return static_cast<float>(index) / 100.0f; }

class TextFixture : public ::testing::Test {
public:
    static constexpr const char* kFont = "fonts/test.fnt";
    static constexpr const char* kImage = "fonts/test.png";

    // Character ranges of the test font, in glyph order.
    static const std::vector<std::pair<char16_t, char16_t>>& ranges() {
        static const std::vector<std::pair<char16_t, char16_t>> r = {
            {u'!', u'!'}, {u',', u'.'}, {u'0', u'9'}, {u'A', u'Z'}, {u'_', u'_'}, {u'a', u'z'}, {0x5D0, 0x5D1}};
        return r;
    }
    // The glyph index of a character of the font.
    static int indexOf(char16_t c) {
        int index = 0;
        for (const auto& [first, last] : ranges()) {
            if (c >= first && c <= last) return index + (c - first);
            index += last - first + 1;
        }
        return -1;
    }

    static std::string fontBytes() {
        std::string out;
        auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
        auto f32 = [&](float v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        u32(0x666F6E74);
        u32(static_cast<std::uint32_t>(ranges().size()));
        int index = 0;
        std::vector<char16_t> chars;
        for (const auto& [first, last] : ranges()) {
            u16(first);
            u16(last);
            u16(static_cast<std::uint16_t>(index));
            for (char16_t c = first; c <= last; ++c) chars.push_back(c);
            index += last - first + 1;
        }
        u32(static_cast<std::uint32_t>(chars.size()));
        for (size_t i = 0; i < chars.size(); ++i) {
            const float advance = chars[i] == u'A' ? 0.12f : chars[i] == u'_' ? 0.08f : chars[i] == u'.' ? 0.01f : 0.1f;
            f32(glyphLeft(static_cast<int>(i)));  // left
            f32(0.8f);                            // top, from the image's bottom
            f32(glyphLeft(static_cast<int>(i)) + 0.1f);
            f32(0.4f);  // bottom
            f32(advance);
        }
        return out;
    }

    void SetUp() override {
        files = std::make_unique<TestFiles>(
            std::initializer_list<std::pair<const std::string, std::string>>{{kFont, fontBytes()}});
        resources.defineTexture(kImage, 128, 64, 100, 50);
        resources.add(kFont, new Engine::cFont(kFont));
        auto fake = std::make_unique<platform::cFakeInputSystem>();
        platform::setInputSystem(std::move(fake));
        input = std::make_unique<Engine::cInput>(context);
        input->acquireDevices();
    }

    void TearDown() override {
        roots.clear();
        Engine::cScavenger::freeAll();
        EXPECT_TRUE(Engine::UI::getShownControls().empty());
        input.reset();
        platform::setInputSystem(nullptr);
        if (strings) strings->setDumpStrings(false);
        strings.reset();
        Engine::clearErrorTrace();
    }

    // The string table (empty), collecting untranslated texts when asked.
    Engine::cStringManager& stringTable(bool dump) {
        constants.flags[u"DumpStrings"] = dump;
        strings = std::make_unique<Engine::cStringManager>();
        return *strings;
    }

    template <class T>
    T* make(Engine::cView* parent = nullptr) {
        T* view = new T(parent);
        if (!parent) roots.emplace_back(view);
        return view;
    }

    template <class T>
    T* load(const std::string& xml, Engine::cView* parent = nullptr) {
        T* view = make<T>(parent);
        auto doc = parseXML(xml);
        view->loadXML(doc.get());
        return view;
    }

    // The usual attributes of a text with the test font.
    static std::string fontAttributes() { return std::string("Font='") + kFont + "' Texture='" + kImage + "'"; }

    // The centres of a sprite list, left to right as stored.
    static std::vector<float> centresX(const Engine::cControl::SPRITES& sprites) {
        std::vector<float> out;
        for (const auto& s : sprites) out.push_back((s.m_topLeft.x + s.m_topRight.x) / 2);
        return out;
    }

    // The characters a sprite list shows, read back from the glyph edges.
    static std::u16string shownText(const Engine::cControl::SPRITES& sprites) {
        std::u16string out;
        for (const auto& s : sprites) {
            const int index = static_cast<int>(std::lround(s.m_left * 100.0f));
            int base = 0;
            for (const auto& [first, last] : ranges()) {
                if (index < base + (last - first + 1)) {
                    out.push_back(static_cast<char16_t>(first + (index - base)));
                    break;
                }
                base += last - first + 1;
            }
        }
        return out;
    }

    // One frame of the per-frame pass.
    static void frame() { Engine::UI::runProcessPass(); }

    FakeConstants constants;
    std::unique_ptr<TestFiles> files;
    FakeResources resources;
    ManualTimer timer{0.25f};
    Engine::sContext context;
    std::unique_ptr<Engine::cInput> input;
    std::unique_ptr<Engine::cStringManager> strings;
    std::vector<std::unique_ptr<Engine::cView>> roots;
};

}  // namespace qvtest
