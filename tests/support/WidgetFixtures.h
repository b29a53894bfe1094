#pragma once
// Fixtures for the widget tests: a bitmap font whose glyphs the tests can
// measure, and a resource cache that also hands out XML documents.
#include <map>
#include <memory>
#include <string>

#include "support/UiSupport.h"

namespace qvtest {

// The demo font of the widget tests: every glyph of 'A'-'Z', 'a'-'z' and
// '0'-'9' is 10 units wide, 20 high and advances 10 units, drawn from a 100 x
// 100 image. Text elements name it with kFontAttributes.
inline constexpr const char* kFontPath = "test/font.fnt";
inline constexpr const char* kFontImage = "test/font.png";
inline constexpr const char* kFontAttributes = "Font='test/font.fnt' Texture='test/font.png' Localized='0'";
inline constexpr float kGlyphWidth = 10;
inline constexpr float kGlyphHeight = 20;

// Registers the font and its image with the cache.
void installTestFont(FakeResources& resources);

// Also answers getXML with the documents the test registered (null for
// any other path) and counts how often each was asked for.
class XmlResources : public FakeResources {
public:
    void addXML(const Engine::String& path, std::string_view text);
    Engine::iXML* getXML(const Engine::String& path) override;
    int requests(const Engine::String& path) const;

private:
    std::map<Engine::String, std::unique_ptr<Engine::cXML>> m_documents;
    std::map<Engine::String, int> m_requests;
};

}  // namespace qvtest
