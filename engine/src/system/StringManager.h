#pragma once
// The translation table, keyed by the displayed text itself: text controls
// pass every text through getString and show what it returns. The table comes
// from "sys/strings.xml" (one entry per text, with child elements text and
// translation); without that file every text shows as given.
//
// With constants game/DumpStrings on, every untranslated text shows with the
// prefix "!!!!!!!" and is collected; the collected texts are written to
// "strdubp.xml" in the strings file's layout, each as its own translation.
#include <map>
#include <set>

#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class iStringManager : public cSingleton<iStringManager> {
public:
    // The translation; for a miss the text itself (or flagged while
    // collecting), valid only until the next miss on this thread: copy it.
    virtual const WString& getString(const WString& _string) const = 0;
    virtual Bool isDumpStrings() const = 0;
    virtual void setDumpStrings(Bool _dump) = 0;
    // Writes "strdubp.xml" now when collecting is on. The shutdown path calls
    // it first so that a failure is reported; the destructor then writes
    // again only when more texts were collected since.
    virtual void saveDump() = 0;
};

class cStringManager : public iStringManager {
public:
    cStringManager();
    // Writes the dump when collecting is on; a failure is logged to "error".
    ~cStringManager() override;

    const WString& getString(const WString& _string) const override;
    Bool isDumpStrings() const override { return m_dump; }
    void setDumpStrings(Bool _dump) override { m_dump = _dump; }
    void saveDump() override;

    // The dump's text (UTF-16 units, written little-endian without a BOM).
    WString dumpText() const;

private:
    mutable std::map<WString, WString> m_table;
    mutable std::set<WString> m_collected;
    Bool m_dump = false;
    size_t m_savedCount = 0;
    Bool m_saved = false;
};

}  // namespace Engine
