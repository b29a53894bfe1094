#pragma once
// Two keyed stores of text values, addressed by section and key:
//
//   cConstants  the game's read-only tuning values ("sys/constants.xml")
//   cSettings   the user's settings ("sys/settings.xml"), changed by setters
//               and written back when the engine ends (or by save())
//
// Both files are XML: under the root, one element per section whose
// attributes are the key="value" pairs. Lookups are exact and case-sensitive.
//
// A getter returns whether the key exists, also when its text does not
// convert (the target then keeps its value). A miss leaves the target alone
// and records the key with an empty value, so that the next settings file
// lists it.
#include <map>

#include "system/Math.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

// The store both classes share: section -> key -> value text, ordered by
// UTF-16 code units.
class cKeyStore {
public:
    using KEYS = std::map<WString, WString>;
    using SECTIONS = std::map<WString, KEYS>;

    // Adds the sections and keys of the document (a later key wins).
    void load(const String& _filename);
    // The same for the settings file, which is taken only as the game
    // writes it (system/UserFiles.h): root main with the graphics section,
    // the volumes Sound/Music and Sound/Sound whole numbers from 0 to 100
    // (or empty: a key asked for and never set is written so). A copy of the
    // per-user folder that is anything else counts as damaged (see cXML).
    // The window's own keys are the renderer's to judge. True when the
    // copy of the per-user folder was read as it stands.
    Bool loadSettings(const String& _filename);
    // The value text of an existing key, or null after recording the miss.
    const WString* find(const WString& _section, const WString& _name);
    void set(const WString& _section, const WString& _name, const WString& _value);
    // The settings file's text: declaration, <main>, one element per section
    // with its keys as attributes, </main>; one line, values escaped where
    // they need it.
    WString toText() const;
    // The same text of the keys that hold a value: what the player's choices
    // come to, without the keys only asked for (find records those empty).
    WString valuesText() const;

    const SECTIONS& getSections() const { return m_sections; }

private:
    SECTIONS m_sections;
};

// The getters: Int also stands for Long, UInt for ULong (same widths here).
class iConstants : public cSingleton<iConstants> {
public:
    virtual Bool getPropertyT(const WString& _section, const WString& _name, DXColor& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, WString& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, String& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, Vector3& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, Float& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, UInt& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, Int& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, Bool& _res) = 0;
};

class iSettings : public cSingleton<iSettings> {
public:
    virtual Bool getPropertyT(const WString& _section, const WString& _name, DXColor& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, WString& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, String& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, Vector3& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, Float& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, UInt& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, Int& _res) = 0;
    virtual Bool getPropertyT(const WString& _section, const WString& _name, Bool& _res) = 0;

    virtual void setPropertyT(const WString& _section, const WString& _name, const DXColor& _val) = 0;
    virtual void setPropertyT(const WString& _section, const WString& _name, const WString& _val) = 0;
    virtual void setPropertyT(const WString& _section, const WString& _name, const String& _val) = 0;
    virtual void setPropertyT(const WString& _section, const WString& _name, const Vector3& _val) = 0;
    virtual void setPropertyT(const WString& _section, const WString& _name, const Float& _val) = 0;
    virtual void setPropertyT(const WString& _section, const WString& _name, const UInt& _val) = 0;
    virtual void setPropertyT(const WString& _section, const WString& _name, const Int& _val) = 0;
    virtual void setPropertyT(const WString& _section, const WString& _name, const Bool& _val) = 0;

    // Literal texts go to the text setters, never to the Bool one.
    void setPropertyT(const WString& _section, const WString& _name, const char* _val) {
        setPropertyT(_section, _name, String(_val));
    }
    void setPropertyT(const WString& _section, const WString& _name, const char16_t* _val) {
        setPropertyT(_section, _name, WString(_val));
    }

    // Writes the settings file now. The shutdown path calls it before the
    // engine ends, so that a failure is reported; the destructor then saves
    // again only when something changed since.
    virtual void save() = 0;
    // True when what memory holds differs from what the settings file
    // holds: changed since it was read or written, or read from anywhere
    // but the file itself. A failed save of anything else loses nothing.
    virtual Bool isUnsaved() const { return true; }
};

class cConstants : public iConstants {
public:
    explicit cConstants(const String& _filename);

    Bool getPropertyT(const WString& _section, const WString& _name, DXColor& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, WString& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, String& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, Vector3& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, Float& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, UInt& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, Int& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, Bool& _res) override;

    void load(const String& _filename);

private:
    cKeyStore m_store;
    String m_fileName;
};

class cSettings : public iSettings {
public:
    explicit cSettings(const String& _filename);
    // Saves, unless save() already wrote the same text; a failure is logged
    // to "error" and dropped.
    ~cSettings() override;

    Bool getPropertyT(const WString& _section, const WString& _name, DXColor& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, WString& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, String& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, Vector3& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, Float& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, UInt& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, Int& _res) override;
    Bool getPropertyT(const WString& _section, const WString& _name, Bool& _res) override;

    void setPropertyT(const WString& _section, const WString& _name, const DXColor& _val) override;
    void setPropertyT(const WString& _section, const WString& _name, const WString& _val) override;
    void setPropertyT(const WString& _section, const WString& _name, const String& _val) override;
    void setPropertyT(const WString& _section, const WString& _name, const Vector3& _val) override;
    void setPropertyT(const WString& _section, const WString& _name, const Float& _val) override;
    void setPropertyT(const WString& _section, const WString& _name, const UInt& _val) override;
    void setPropertyT(const WString& _section, const WString& _name, const Int& _val) override;
    void setPropertyT(const WString& _section, const WString& _name, const Bool& _val) override;
    using iSettings::setPropertyT;

    void load(const String& _filename);
    void save() override;
    Bool isUnsaved() const override;

private:
    cKeyStore m_store;
    String m_fileName;
    WString m_savedText;  // what the last save wrote
    // What the file itself holds as far as this store knows: the store's
    // text after a read of the file as it stands, or after a save; empty
    // when unknown.
    WString m_diskText;
    // The keys the file did not hold, each with the built-in value its
    // first reader fell back on (in the form a setter writes it): what the
    // next start reads again, so writing that same value changes nothing.
    cKeyStore::SECTIONS m_readDefaults;
};

// Text forms shared with the profile store: a Float in the default stream
// format (six significant digits), a colour as "0x" and its packed ARGB value
// in lower-case hexadecimal.
WString floatToText(Double _value);
WString colorToText(const DXColor& _value);

}  // namespace Engine
