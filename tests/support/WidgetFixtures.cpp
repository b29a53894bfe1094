#include "support/WidgetFixtures.h"

#include "graphics/Font.h"
#include "support/GraphicsFiles.h"

namespace qvtest {

void installTestFont(FakeResources& resources) {
    // All glyphs alike: 0.1 of the image wide, 0.2 high, advancing 0.1.
    const FntGlyph glyph{0.0f, 1.0f, 0.1f, 0.8f, 0.1f};
    const std::vector<FntRange> ranges = {{'0', '9', 0}, {'A', 'Z', 0}, {'a', 'z', 0}};
    const std::string bytes = fntFile(ranges, std::vector<FntGlyph>(26, glyph));
    resources.add(kFontPath, new Engine::cFont(kFontPath, bytes.data(), static_cast<Engine::ULong>(bytes.size())));
    resources.defineTexture(kFontImage, 100, 100, 100, 100);
}

void XmlResources::addXML(const Engine::String& path, std::string_view text) { m_documents[path] = parseXML(text); }

Engine::iXML* XmlResources::getXML(const Engine::String& path) {
    ++m_requests[path];
    auto it = m_documents.find(path);
    return it == m_documents.end() ? nullptr : it->second.get();
}

int XmlResources::requests(const Engine::String& path) const {
    auto it = m_requests.find(path);
    return it == m_requests.end() ? 0 : it->second;
}

}  // namespace qvtest
