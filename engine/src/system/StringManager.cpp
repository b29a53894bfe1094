/*
 * Looks up the translation of a displayed text in a table loaded once at construction, and can
 * gather the texts that have none. While dumping is on, a miss in getString enters both the table
 * and the collected set. saveDump turns that set into XML through dumpText and writes it as bytes;
 * the destructor does so again only if something is still unsaved.
 */
#include "system/StringManager.h"

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Serialize.h"
#include "system/Settings.h"
#include "system/XML.h"

namespace Engine {

namespace {

const char* const kStringsFile = "sys/strings.xml";
const char* const kDumpFile = "strdubp.xml";

}  // namespace

cStringManager::cStringManager() {
    QV_TRY
        if (iConstants* constants = iConstants::getInstance()) constants->getPropertyT(u"game", u"DumpStrings", m_dump);
        cFileManager* files = cFileManager::getInstance();
        if (!files || !files->isExist(kStringsFile)) return;

        const cResourceRef<iXML> doc(cResourceManager::getInstance()->getXML(kStringsFile));
        for (UInt i = 0; i < doc->getCount(); ++i) {
            iXML* entry = nullptr;
            if (!doc->get(i, entry, nullptr) || !entry) continue;
            WString text, translation;
            entry->getNode("text", text);
            entry->getNode("translation", translation);
            m_table[text] = translation;  // a later entry wins
        }
    QV_CATCH("cStringManager::cStringManager()")
}

cStringManager::~cStringManager() {
    try {
        // The collected set only ever grows, so a size that differs from the saved count means new
        // texts.
        if (m_dump && (!m_saved || m_collected.size() != m_savedCount)) saveDump();
    } catch (...) {
        logErrorOf([] { return errorTrace() + "\ncStringManager::~cStringManager()"; });
        clearErrorTrace();
    }
}

const WString& cStringManager::getString(const WString& _string) const {
    // An empty text returns the caller's own string, so the reference lives only as long as that
    // argument.
    QV_TRY
        if (_string.empty()) return _string;
        const auto found = m_table.find(_string);
        if (found != m_table.end()) return found->second;

        // One result per thread for texts that miss the table.
        thread_local WString missed;
        missed = _string;
        if (m_dump) {
            missed = u"!!!!!!!" + _string;
            // Stored flagged, so the next lookup of this text is a hit and returns a reference
            // into the table.
            m_table[_string] = missed;
            m_collected.insert(_string);
        }
        return missed;
    QV_CATCH("const WString& cStringManager::getString(const WString& _string) const")
}

WString cStringManager::dumpText() const {
    WString text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Strings>";
    for (const WString& entry : m_collected) {
        // Escaped, so that a text holding "<" or "&" still reads back.
        const WString escaped = escapeXml(entry);
        text += u"<s>\n<text>";
        text += escaped;
        text += u"</text>\n<translation>";
        text += escaped;
        text += u"</translation>\n</s>";
    }
    text += u"</Strings>";
    return text;
}

void cStringManager::saveDump() {
    QV_TRY
        if (!m_dump) return;
        const WString text = dumpText();
        String bytes;
        bytes.reserve(text.size() * 2);
        for (char16_t unit : text) {
            // Low byte first whatever the machine's byte order: "A" (0x0041) becomes 41 00.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        cFileManager::getInstance()->writeFile(kDumpFile, bytes.data(), static_cast<ULong>(bytes.size()));
        // Reached only when the write did not throw; otherwise the destructor tries again.
        m_saved = true;
        m_savedCount = m_collected.size();
    QV_CATCH("cStringManager::~cStringManager()")
}

}  // namespace Engine
