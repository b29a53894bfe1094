#include "system/Settings.h"

#include <cstdio>
#include <optional>

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Serialize.h"
#include "system/TextConvert.h"
#include "system/UserFiles.h"
#include "system/XML.h"
#include "system/keeper/UserFileKeeper.h"

namespace Engine {

namespace {

WString asciiText(const char* text) { return String(text).widen(); }

// The getters' readers: numbers as a text stream extracts them.
void readValue(const WString& text, DXColor& res) { fromString(res, text); }
void readValue(const WString& text, WString& res) { res = text; }
void readValue(const WString& text, String& res) { res = text.narrow(); }
void readValue(const WString& text, Vector3& res) { fromString(res, text); }
void readValue(const WString& text, Float& res) { fromString(res, text); }
void readValue(const WString& text, Int& res) { fromString(res, text); }
void readValue(const WString& text, Bool& res) { fromString(res, text); }
void readValue(const WString& text, UInt& res) {
    // Decimal only: "0x10" reads its leading 0 and stops at the "x".
    if (text.size() >= 2 && text[0] == u'0' && text[1] == u'x') {
        res = 0;
        return;
    }
    fromString(res, text);
}

// The setters' text forms.
WString writeValue(const DXColor& val) { return colorToText(val); }
WString writeValue(const WString& val) { return val; }
WString writeValue(const String& val) { return val.widen(); }
WString writeValue(const Vector3& val) {
    return floatToText(val.x) + u" " + floatToText(val.y) + u" " + floatToText(val.z);
}
WString writeValue(const Float& val) { return floatToText(val); }
WString writeValue(const UInt& val) { return asciiText(std::to_string(val).c_str()); }
WString writeValue(const Int& val) { return asciiText(std::to_string(val).c_str()); }
WString writeValue(const Bool& val) { return val ? u"1" : u"0"; }

// Adds the sections and keys of a document to the store's.
void addSections(cKeyStore::SECTIONS& _sections, const iXML& _doc) {
    for (UInt i = 0; i < _doc.getNodeCount(); ++i) {
        iXML* child = nullptr;
        String tag;
        if (!_doc.get(i, child, &tag) || !child) continue;
        cXML* element = dynamic_cast<cXML*>(child);
        if (!element) continue;
        const auto& attributes = element->getAttributes();
        if (attributes.empty()) continue;  // adds no section
        cKeyStore::KEYS& keys = _sections[tag.widen()];
        for (const auto& [name, value] : attributes) keys[name] = value;
    }
}

template <typename T>
Bool getFrom(cKeyStore& store, const WString& _section, const WString& _name, T& _res) {
    const WString* value = store.find(_section, _name);
    if (!value) return false;
    readValue(*value, _res);
    return true;
}

}  // namespace

WString floatToText(Double _value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", _value);
    return asciiText(text);
}

WString colorToText(const DXColor& _value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(_value.toARGB()));
    return asciiText(text);
}

// ------------------------------------------------------------------ store

void cKeyStore::load(const String& _filename) {
    const cResourceRef<iXML> doc(cResourceManager::getInstance()->getXML(_filename));
    addSections(m_sections, *doc);
}

Bool cKeyStore::loadSettings(const String& _filename) {
    // Read past the resource cache: the check belongs to this reader.
    if (cResourceManager* resources = cResourceManager::getInstance()) {
        String key = _filename;
        lowerAscii(key);
        resources->releaseResource(key);
    }
    const sKeptRead kept = cUserFileKeeper::read(eUserFile::Settings, _filename);
    if (!kept.read()) {
        errorTrace() = kept.words;
        throw String(kept.words);
    }
    addSections(m_sections, *kept.doc);
    return kept.doc->isCommonCopyAsItStands();
}

const WString* cKeyStore::find(const WString& _section, const WString& _name) {
    const auto section = m_sections.find(_section);
    if (section != m_sections.end()) {
        const auto key = section->second.find(_name);
        if (key != section->second.end()) return &key->second;
    }
    m_sections[_section][_name];  // recorded, so the next file lists it
    return nullptr;
}

void cKeyStore::set(const WString& _section, const WString& _name, const WString& _value) {
    m_sections[_section][_name] = _value;
}

WString cKeyStore::valuesText() const {
    cKeyStore values;
    for (const auto& [section, keys] : m_sections)
        for (const auto& [name, value] : keys)
            if (!value.empty()) values.m_sections[section][name] = value;
    return values.toText();
}

WString cKeyStore::toText() const {
    WString text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><main>";
    for (const auto& [section, keys] : m_sections) {
        // Names are tags and attribute names: written as read. Values may
        // hold anything and are escaped.
        text += u"<";
        text += section;
        text += u" ";
        for (const auto& [name, value] : keys) {
            text += name;
            text += u"=\"";
            text += escapeXml(value);
            text += u"\" ";
        }
        text += u"/>";
    }
    text += u"</main>";
    return text;
}

// Both stores' getters: the lookup, traced under the store's own name and
// the parameter's text.
#define QV_STORE_GETTER(Class, Type, parameter)                                                                 \
    Bool Class::getPropertyT(const WString& _section, const WString& _name, Type& _res) {                       \
        QV_TRY                                                                                                  \
            return getFrom(m_store, _section, _name, _res);                                                     \
        QV_CATCH("Bool " #Class "::getPropertyT(const WString &_section, const WString &_name, " parameter ")") \
    }

#define QV_STORE_GETTERS(Class)                      \
    QV_STORE_GETTER(Class, DXColor, "DXColor& _res") \
    QV_STORE_GETTER(Class, WString, "WString& _res") \
    QV_STORE_GETTER(Class, String, "String& _res")   \
    QV_STORE_GETTER(Class, Vector3, "Vector3& _res") \
    QV_STORE_GETTER(Class, Float, "_PropType &_res") \
    QV_STORE_GETTER(Class, UInt, "_PropType &_res")  \
    QV_STORE_GETTER(Class, Int, "_PropType &_res")   \
    QV_STORE_GETTER(Class, Bool, "_PropType &_res")

// -------------------------------------------------------------- constants

cConstants::cConstants(const String& _filename) : m_fileName(_filename) {
    QV_TRY
        load(_filename);
    QV_CATCH("cConstants::cConstants()")
}

void cConstants::load(const String& _filename) {
    QV_TRY
        m_store.load(_filename);
    QV_CATCH("void cConstants::load(const String &_filename)")
}

QV_STORE_GETTERS(cConstants)

// --------------------------------------------------------------- settings

cSettings::cSettings(const String& _filename) : m_fileName(_filename) {
    QV_TRY
        load(_filename);
    QV_CATCH("cSettings::cSettings()")
}

cSettings::~cSettings() {
    try {
        // Written once at the end, unless an explicit save already wrote
        // exactly this. When the file already holds every value, a write the
        // disk refuses loses nothing: it is only logged. (While a cCostlySave
        // lives, a failed save is told by its caller's words, and here there
        // are none to tell.)
        if (m_savedText.empty() || m_store.toText() != m_savedText) {
            std::optional<cCostlySave> nothingToLose;
            if (!isUnsaved()) nothingToLose.emplace();
            save();
        }
    } catch (...) {
        String trace = errorTrace();
        clearErrorTrace();
        logError(trace + "\ncSettings::~cSettings()");
    }
}

void cSettings::load(const String& _filename) {
    QV_TRY
        // Only the player's own copy may fail without ending the start: the
        // game's file beneath it is part of the game.
        const bool userCopy = cUserFileKeeper::isThere(_filename);
        try {
            // Without a copy of the player's, the game's own file beneath is
            // what the next start reads again: nothing of it to save.
            if (m_store.loadSettings(_filename) || !userCopy) m_diskText = m_store.valuesText();
        } catch (...) {
            if (!userCopy) throw;
            // The reader has set a damaged or unreadable copy aside and tried
            // its last good copy and the game's own file: nothing read, the
            // game starts on its built-in values rather than not at all.
            String trace = errorTrace();
            clearErrorTrace();
            logError("The settings \"" + _filename + "\" do not read; the built-in values are used.\n" + trace);
            m_store = cKeyStore();
            tellPlayerOnce(
                ePlayerNotice::Reset, _filename,
                namedUserFile(_filename) + " could not be read; the game starts with its built-in settings.");
        }
    QV_CATCH("void cSettings::load(const String &_filename)")
}

void cSettings::save() {
    QV_TRY
        WString text = m_store.toText();
        writeWStringAsXml(m_fileName, text);
        m_diskText = m_store.valuesText();
        m_savedText = std::move(text);
    QV_CATCH("void cSettings::save()")
}

Bool cSettings::isUnsaved() const {
    if (m_diskText.empty()) return true;
    // A key the file lacks, set to the built-in value it was read by, is
    // no choice of the player's: the next start reads that value again.
    cKeyStore chosen;
    for (const auto& [section, keys] : m_store.getSections()) {
        const auto defaults = m_readDefaults.find(section);
        for (const auto& [name, value] : keys) {
            if (defaults != m_readDefaults.end()) {
                const auto fallback = defaults->second.find(name);
                if (fallback != defaults->second.end() && fallback->second == value) continue;
            }
            chosen.set(section, name, value);
        }
    }
    return chosen.valuesText() != m_diskText;
}

// The settings' getters also note the built-in value a missing key is read
// by (see m_readDefaults).
#define QV_SETTINGS_GETTER(Type, parameter)                                                                    \
    Bool cSettings::getPropertyT(const WString& _section, const WString& _name, Type& _res) {                  \
        QV_TRY                                                                                                 \
            if (getFrom(m_store, _section, _name, _res)) return true;                                          \
            m_readDefaults[_section].emplace(_name, writeValue(_res));                                         \
            return false;                                                                                      \
        QV_CATCH("Bool cSettings::getPropertyT(const WString &_section, const WString &_name, " parameter ")") \
    }

QV_SETTINGS_GETTER(DXColor, "DXColor& _res")
QV_SETTINGS_GETTER(WString, "WString& _res")
QV_SETTINGS_GETTER(String, "String& _res")
QV_SETTINGS_GETTER(Vector3, "Vector3& _res")
QV_SETTINGS_GETTER(Float, "_PropType &_res")
QV_SETTINGS_GETTER(UInt, "_PropType &_res")
QV_SETTINGS_GETTER(Int, "_PropType &_res")
QV_SETTINGS_GETTER(Bool, "_PropType &_res")

#undef QV_SETTINGS_GETTER

#undef QV_STORE_GETTERS
#undef QV_STORE_GETTER

#define QV_SETTINGS_SETTER(Type, name)                                                              \
    void cSettings::setPropertyT(const WString& _section, const WString& _name, const Type& _val) { \
        QV_TRY                                                                                      \
            m_store.set(_section, _name, writeValue(_val));                                         \
        QV_CATCH(name)                                                                              \
    }

QV_SETTINGS_SETTER(DXColor,
                   "void cSettings::setPropertyT(const WString &_section, const WString &_name, DXColor& _res)")
QV_SETTINGS_SETTER(WString,
                   "void cSettings::setPropertyT(const String &_section, const String &_name, const WString& _val)")
QV_SETTINGS_SETTER(String,
                   "void cSettings::setPropertyT(const String &_section, const String &_name, const String& _val)")
QV_SETTINGS_SETTER(Vector3, "void cSettings::setPropertyT(const String &_section, const String &_name, Vector3& _res)")
QV_SETTINGS_SETTER(Float,
                   "void cSettings::setPropertyT(const WString &_section, const WString &_name, const _PropType &_val)")
QV_SETTINGS_SETTER(UInt,
                   "void cSettings::setPropertyT(const WString &_section, const WString &_name, const _PropType &_val)")
QV_SETTINGS_SETTER(Int,
                   "void cSettings::setPropertyT(const WString &_section, const WString &_name, const _PropType &_val)")
QV_SETTINGS_SETTER(Bool,
                   "void cSettings::setPropertyT(const WString &_section, const WString &_name, const _PropType &_val)")

#undef QV_SETTINGS_SETTER

}  // namespace Engine
