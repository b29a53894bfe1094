#include "Game/level/BestTimes.h"

#include <memory>

#include "Common/GameMode.h"
#include "system/ResourceManager.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/File.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/ResourceRef.h"
#include "system/Serialize.h"
#include "system/UserFiles.h"
#include "system/XML.h"
#include "system/keeper/UserFileKeeper.h"

using namespace Engine;

namespace {

// The entries of one list element of the file ("Story" or "Normal"); a
// missing list is empty.
void readList(iXML* _root, const char* _name, cBestTimes::RESULTS& _results) {
    _results.clear();
    iXML* list = nullptr;
    if (!_root->get(_name, list) || !list) return;
    _results.resize(list->getNodeCount());
    for (UInt i = 0; i < _results.size(); ++i) {
        iXML* item = nullptr;
        if (!list->get(i, item) || !item) continue;
        _results[i].name = (*item)[u"name"];
        ULong time = 0;
        fromString(time, (*item)[u"time"]);
        _results[i].time = time;
    }
}

// The designers' times of one catalogue, under the name " ".
void readDefaults(const char* _catalogue, cBestTimes::RESULTS& _results) {
    _results.clear();
    iFileManager* files = iFileManager::getInstance();
    if (!files || !files->isExist(_catalogue)) return;
    const cResourceRef<iXML> doc(cResourceManager::getInstance()->getXML(_catalogue));
    iXML* levels = nullptr;
    if (doc->get("Levels", levels) && levels) {
        _results.resize(levels->getNodeCount());
        for (UInt i = 0; i < _results.size(); ++i) {
            _results[i].name = u" ";
            iXML* item = nullptr;
            if (!levels->get(i, item) || !item) continue;
            ULong time = 0;
            fromString(time, (*item)[u"BestTime"]);
            _results[i].time = time;
        }
    }
}

void writeList(WString& _text, const char16_t* _tag, const cBestTimes::RESULTS& _results) {
    _text += u"<";
    _text += _tag;
    _text += u">";
    for (const cBestTimes::sResult& entry : _results) {
        // A time longer than the panels show is no best time (a file with one
        // would be refused on reading).
        const cBestTimes::sResult r = entry.time <= LONGEST_BEST_TIME ? entry : cBestTimes::sResult();
        _text += u"<level time=\"";
        _text += WString(std::to_string(r.time).c_str());
        _text += u"\" name=\"";
        _text += escapeXml(r.name);
        _text += u"\" />";
    }
    _text += u"</";
    _text += _tag;
    _text += u">";
}

}  // namespace

cBestTimes::cBestTimes() {
    QV_TRY
        loadXML();
    QV_CATCH("cBestTimes::cBestTimes")
}

cBestTimes::~cBestTimes() {
    try {
        QV_TRY
            if (!m_saveFailed) save();
        QV_CATCH("cBestTimes::~cBestTimes")
    } catch (const String& _trace) {
        logError(_trace);
    } catch (...) {
    }
}

void cBestTimes::loadXML() {
    QV_TRY
        if (!loadFile()) {
            loadDefaults();
            // With no file of the player's at all, the defaults are what the
            // next start makes again: nothing to save until a time is set.
            iFileManager* files = iFileManager::getInstance();
            if (files && !files->isExist(FILE_NAME) && !cUserFileKeeper::isThere(FILE_NAME)) m_diskText = fileText();
        }
        m_changed = true;
    QV_CATCH("cBestTimes::loadXML")
}

Bool cBestTimes::loadFile() {
    iFileManager* files = iFileManager::getInstance();
    if (!files || (!files->isExist(FILE_NAME) && !cUserFileKeeper::isThere(FILE_NAME))) return false;
    // An empty or damaged copy is set aside (and logged) by the keeper, and
    // its last good copy read instead when there is one.
    sKeptRead kept = cUserFileKeeper::read(eUserFile::BestTimes, FILE_NAME);
    const std::unique_ptr<cXML> doc = std::move(kept.doc);
    if (!doc) {
        // A broken copy in the common folder has been set aside by the
        // keeper; the defaults take its place.
        logError(String("Best times not read, the defaults are used: ") + kept.words);
        tellPlayerOnce(ePlayerNotice::Reset, FILE_NAME,
                       namedUserFile(FILE_NAME) + " " + fileTroubleWords(FILE_NAME) +
                           " and could not be restored; they start again. " + keptBesideWords(FILE_NAME));
        return false;
    }
    readList(doc.get(), "Story", m_storyResults);
    readList(doc.get(), "Normal", m_normalResults);
    if (doc->isCommonCopyAsItStands()) m_diskText = fileText();
    return true;
}

void cBestTimes::loadDefaults() {
    readDefaults("LevelsStory.xml", m_storyResults);
    readDefaults("Levels.xml", m_normalResults);
}

cBestTimes::RESULTS& cBestTimes::current() { return isStoryMode ? m_storyResults : m_normalResults; }

cBestTimes::sResult cBestTimes::getResult(const UInt _level_index) {
    QV_TRY
        const RESULTS& results = current();
        if (_level_index < results.size()) return results[_level_index];
        return sResult();
    QV_CATCH("cBestTimes::sResult cBestTimes::getResult(const UInt _level_index)")
}

void cBestTimes::setResult(const UInt _level_index, const sResult& _result) {
    QV_TRY
        if (_result.time > LONGEST_BEST_TIME) return;
        RESULTS& results = current();
        if (_level_index >= results.size()) results.resize(static_cast<size_t>(_level_index) + 1);
        results[_level_index] = _result;
        m_changed = true;
        m_saveFailed = false;
    QV_CATCH("cBestTimes::setResult")
}

void cBestTimes::save() {
    QV_TRY
        if (!m_changed) return;
        m_saveFailed = true;
        try {
            saveFile();
        } catch (...) {
            // A disk that takes no writes ends nothing: the player has been
            // told that the game cannot save, and the next save tries again.
            logError("Best times not saved: " + errorTrace());
            clearErrorTrace();
            return;
        }
        m_changed = false;
        m_saveFailed = false;
    QV_CATCH("void cBestTimes::save()")
}

Bool cBestTimes::isUnsaved() const { return m_diskText.empty() || fileText() != m_diskText; }

WString cBestTimes::fileText() const {
    WString text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><BestTimes>";
    writeList(text, u"Story", m_storyResults);
    writeList(text, u"Normal", m_normalResults);
    text += u"</BestTimes>";
    return text;
}

void cBestTimes::saveFile() {
    QV_TRY
        WString text = fileText();
        writeWStringAsXml(FILE_NAME, text);
        m_diskText = std::move(text);
    QV_CATCH("cBestTimes::saveFile()")
}
