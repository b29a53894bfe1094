/*
 * Fills a decoration's fields from its layout node, cutting the picture, effect and render type
 * texts down to their first word before use.
 */
#include "Game/panels/DecorItem.h"

#include <cstdlib>

#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The first white-space separated word of a text, narrowed.
String firstWord(const WString& _text) {
    const String text = _text.narrow();
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == String::npos) return String();
    const size_t end = text.find_first_of(" \t\r\n", begin);
    // For " fire.png old" begin is 1 and end is 9, which gives the 8 characters "fire.png"; with
    // no space after the word the rest of the text is taken.
    return text.substr(begin, end == String::npos ? String::npos : end - begin);
}

}  // namespace

void sDecorItem::loadXML(iXML* _node) {
    QV_TRY
        if (!_node) return;
        readAttribute(_node, u"position", position);
        readAttribute(_node, u"size", size);
        readAttribute(_node, u"deep", deep);
        readAttribute(_node, u"Alpha", alpha);
        const WString& pic = (*_node)[u"Picture"];
        if (!pic.empty()) picture = firstWord(pic);
        const WString& effect = (*_node)[u"Pyro"];
        if (!effect.empty()) pyro = firstWord(effect);
        readAttribute(_node, u"Visible", visible);
        const String type = firstWord((*_node)[u"RenderType"]);
        if (!type.empty()) {
            const Bool hex = type.size() > 1 && type[0] == '0' && (type[1] == 'x' || type[1] == 'X');
            // "0x1F" skips two characters and reads base 16, giving 31. "010" gives 10, not 8,
            // because base 10 is passed outright. Text without leading digits gives 0.
            renderType = static_cast<ULong>(std::strtoul(type.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10));
        }
    QV_CATCH("void sDecorItem::loadXML(iXML*)")
}
