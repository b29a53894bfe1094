#include "system/UserFiles.h"

#include <array>

#include "system/Profile.h"
#include "system/TextConvert.h"

namespace Engine {

namespace {

// An attribute the element has, also when its value is empty.
bool hasAttribute(const cXML& _element, const char16_t* _name) {
    return _element.getAttributes().find(WString(_name)) != _element.getAttributes().end();
}

String shortText(const WString& _text) { return _text.narrow().substr(0, 40); }

String longestNameText() { return std::to_string(cProfile::LONGEST_NAME); }

// ------------------------------------------------------- the list of players

String listContent(const cXML& _doc, const WString&) {
    if (_doc[WString(u"CurrentUser")].size() > cProfile::LONGEST_NAME)
        return "the current player's name is longer than " + longestNameText() + " characters";
    bool anyPlayer = false;
    for (UInt i = 0; i < _doc.getNodeCount(); ++i) {
        iXML* profile = nullptr;
        if (!_doc.get(i, profile, nullptr) || !profile) continue;
        const WString& name = (*profile)[WString(u"Name")];
        if (name.size() > cProfile::LONGEST_NAME)
            return "the name of player " + std::to_string(i + 1) + " is longer than " + longestNameText() +
                   " characters";
        anyPlayer = anyPlayer || !name.empty();
    }
    // The last player deleted deletes the list.
    if (!anyPlayer) return "it names no player";
    return String();
}

// ------------------------------------------------------- a player's progress

String progressContent(const cXML& _doc, const WString& _player) {
    // The form before the name was written (and the one the game's format
    // has always had) names no one: it is the player the list names for
    // its ID.
    if (hasAttribute(_doc, u"Name")) {
        const WString& name = _doc[WString(u"Name")];
        if (name.empty()) return "it names no player";
        if (name != _player)
            return "it is the file of \"" + shortText(name) + "\", not of \"" + _player.narrow() + "\"";
    }
    // Every writer lays down the new-player defaults at least.
    if (_doc.getNodeCount() == 0) return "it holds no progress";
    for (auto child = _doc.getFirst(); child != _doc.getEnd(); ++child) {
        const cXML* prop = dynamic_cast<const cXML*>(child->second);
        if (!prop) continue;
        if (child->first != "prop") return "it holds a <" + child->first.substr(0, 40) + "> where a property should be";
        for (const char16_t* part : {u"Name", u"Val", u"Type"})
            if (!hasAttribute(*prop, part))
                return "a property has no " + WString(part).narrow() + " (" + shortText((*prop)[WString(u"Name")]) +
                       ")";
        const WString& key = (*prop)[WString(u"Name")];
        if (key.empty()) return "a property has an empty name";
        const WString& type = (*prop)[WString(u"Type")];
        const WString& val = (*prop)[WString(u"Val")];
        String why = cProfile::checkValueText(type, val);
        if (why.empty() && cProfile::checkPropertyCallback) why = cProfile::checkPropertyCallback(type, key, val);
        if (!why.empty()) return "the property " + shortText(key) + ": " + why;
    }
    // The keys of the oldest form (the first medal, the gold) are in every
    // player file any build wrote: only keys added since then (the tips, the
    // awards) may be missing, and keep their defaults.
    for (const sRequiredProperty& required : cProfile::requiredProperties) {
        const WString type = cProfile::typeName(required.type);
        bool found = false;
        for (auto child = _doc.getFirst(); child != _doc.getEnd() && !found; ++child) {
            const cXML* prop = dynamic_cast<const cXML*>(child->second);
            found = prop && (*prop)[WString(u"Name")] == required.name && (*prop)[WString(u"Type")] == type;
        }
        if (!found)
            return "it lacks " + WString(required.name).narrow() + " (" + type.narrow() +
                   "), which every player file holds";
    }
    return String();
}

// ------------------------------------------------------------- the settings

// A volume as the sound manager writes it: a whole number from 0 to 100
// (or empty: a key asked for and never set is written so).
bool isVolumeText(const WString& _text) { return _text.empty() || isWrittenInteger(_text, 0, 100); }

String settingsContent(const cXML& _doc, const WString&) {
    iXML* graphics = nullptr;
    if (!_doc.get("graphics", graphics) || !graphics) return "it holds no graphics section";
    iXML* sound = nullptr;
    if (_doc.get("Sound", sound) && sound) {
        for (const char16_t* name : {u"Music", u"Sound"}) {
            const WString& value = (*sound)[WString(name)];
            if (!isVolumeText(value))
                return "the volume Sound/" + WString(name).narrow() + " = \"" + shortText(value) +
                       "\" is none the game writes";
        }
    }
    return String();
}

// ---------------------------------------------------------- the best times

// A time as the game writes it: whole seconds in decimal digits, no sign,
// no longer than the longest time the panels show.
bool isTimeText(const WString& _text) {
    if (_text.empty() || _text.size() > 10) return false;
    unsigned long long value = 0;
    for (const char16_t c : _text) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + unsigned(c - u'0');
    }
    return value <= LONGEST_BEST_TIME;
}

String bestTimesContent(const cXML& _doc, const WString&) {
    for (const char* listName : {"Story", "Normal"}) {
        iXML* listElement = nullptr;
        if (!_doc.get(listName, listElement) || !listElement) return String("it holds no ") + listName + " list";
        const cXML* list = dynamic_cast<const cXML*>(listElement);
        if (!list) continue;
        UInt i = 0;
        for (auto child = list->getFirst(); child != list->getEnd(); ++child, ++i) {
            const cXML* item = dynamic_cast<const cXML*>(child->second);
            if (!item) continue;
            const String where = String(listName) + " level " + std::to_string(i + 1);
            if (child->first != "level") return "the " + where + " is a <" + child->first.substr(0, 40) + ">";
            if (!hasAttribute(*item, u"time") || !hasAttribute(*item, u"name"))
                return "the " + where + " has no time or no name";
            const WString& time = (*item)[WString(u"time")];
            if (!isTimeText(time))
                return "the time \"" + shortText(time) + "\" of " + where +
                       " is no number of seconds the game can write";
            if ((*item)[WString(u"name")].size() > cProfile::LONGEST_NAME)
                return "the name of " + where + " is longer than " + longestNameText() + " characters";
        }
    }
    return String();
}

const std::array<sUserFileRule, static_cast<size_t>(eUserFile::Count)> kRules = {{
    {eUserFile::PlayerList, "profiles/profiles.xml", "Profiles", &listContent},
    {eUserFile::Progress, "profiles/<ID>.xml", "Props", &progressContent},
    {eUserFile::Settings, "sys/settings.xml", "main", &settingsContent},
    {eUserFile::BestTimes, "BestTimes.xml", "BestTimes", &bestTimesContent},
}};

// The words a refusal gives for each kind's root.
const char* kindWords(eUserFile _kind) {
    switch (_kind) {
        case eUserFile::PlayerList: return "player list";
        case eUserFile::Progress: return "player file";
        case eUserFile::Settings: return "settings file";
        case eUserFile::BestTimes: return "best-time file";
        case eUserFile::Count: break;
    }
    return "file of the game";
}

}  // namespace

std::span<const sUserFileRule> userFileRules() { return kRules; }

const sUserFileRule& userFileRule(eUserFile _kind) { return kRules.at(static_cast<size_t>(_kind)); }

String checkUserFile(eUserFile _kind, const cXML& _doc, const String& _rootTag, const WString& _player) {
    const sUserFileRule& rule = userFileRule(_kind);
    if (_rootTag != rule.root)
        return String("it is no ") + kindWords(_kind) + " (its root element is <" + _rootTag.substr(0, 40) + ">)";
    return rule.content(_doc, _player);
}

cXML::CONTENT_CHECK userFileCheck(eUserFile _kind, const WString& _player) {
    return [_kind, _player](const cXML& _doc, const String& _rootTag) {
        return checkUserFile(_kind, _doc, _rootTag, _player);
    };
}

}  // namespace Engine
