/*
 * Plays a comic: one video, cut into pages of frames, each frame a stretch of the video with
 * captions at set times. loadXML turns the file's lists into vectors linked by position.
 * startComics opens the first page, showPage its first frame, and showFrame plays the video with
 * events for the captions and the end. These return through onFrameEvent to frameEvent, which
 * shows a caption, starts the next frame or waits. The continue button and Escape both lead to
 * continueComics, which moves on or ends the comic. In the page, frame, pending-page and caption
 * positions, -1 means none.
 */
#include "shell/ComicsManager.h"

#include <algorithm>
#include <cstdint>

#include "Common/Audio.h"
#include "Sound/Channel.h"
#include "Sound/SoundManager.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Video.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The user value of a frame's end among the frame events.
constexpr Int FRAME_END = -1;

// Caption 2 travels as the pointer value 2 and the frame end as -1. The pointer is never followed,
// and the way through intptr_t keeps the sign.
void* eventData(Int _value) {
    // The value rides in the callback's user data; onFrameEvent takes it out.
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(_value));  // NOLINT(performance-no-int-to-ptr)
}

// The children of an optional list element, by position.
UInt childCount(iXML* _list) { return _list ? _list->getNodeCount() : 0; }

// Needs a list that exists. Callers loop below childCount, which is 0 for a missing list, so null
// does not get this far.
iXML* childAt(iXML* _list, UInt _index) {
    iXML* child = nullptr;
    _list->get(_index, child);
    return child;
}

// A 1-based Index attribute as a position in a list of `_count` entries;
// throws a text naming the entry and the list when it is outside.
Int listPosition(iXML* _entry, UInt _count, const String& _what, const char* _list) {
    const WString& text = (*_entry)[u"Index"];
    UInt index = 0;
    fromString(index, text);
    if (text.empty()) throw String(String(cComicsManager::FILE_NAME) + ": " + _what + " has no Index.");
    // The file counts from 1 and the vectors from 0: in a list of 5, Index 3 becomes position 2,
    // while 0 and 6 throw. Later code relies on this check when it follows the stored positions.
    if (index < 1 || index > _count)
        throw String(String(cComicsManager::FILE_NAME) + ": " + _what + " has Index " + text.narrow() + ", not 1 to " +
                     intToString(static_cast<Int>(_count)) + " of the " + _list + ".");
    return static_cast<Int>(index - 1);
}

// Counts from 1 like the file's Index values, so position 0 of the frames reads "frame 1" in an
// error text.
String ordinal(const char* _what, UInt _position) {
    return String(_what) + " " + intToString(static_cast<Int>(_position + 1));
}

}  // namespace

cComicsManager::cComicsManager(cView* _parent) try : cBack(_parent) {
    // The inner try is needed because members and bases are already destroyed when the outer
    // handler runs; Escape can only be unbound while the object still exists.
    try {
        m_continue = treeOwned(new cContinueButton(this));
        m_textView = treeOwned(new cMultilineText(this));
        iResourceManager* resources = iResourceManager::getInstance();
        if (!resources) throw "Resource manager not created.";
        m_xml.reset(resources->getXML(FILE_NAME));
        if (!m_xml) throw String(String("File \"") + FILE_NAME + "\" not found.");
        loadXML(m_xml.get());
        m_continue->setOnClick(&cComicsManager::onContinue);
        bindEscape(true);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        bindEscape(false);
        throw;
    }
} catch (...) {
    rethrowWithTrace("cComicsManager::cComicsManager( cView* _parent )");
}

cComicsManager::~cComicsManager() {
    try {
        // The input manager holds a pointer to this object, so the binding must not outlive it.
        bindEscape(false);
        stopMusic();
        m_xml.reset();
    } catch (...) {
        logErrorOf([] { return "cComicsManager::~cComicsManager()\n" + errorTrace(); });
        clearErrorTrace();
    }
}

void cComicsManager::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        loadChildXML(m_continue, _xml, WString(u"ContinueButton"));
        loadChildXML(m_textView, _xml, WString(u"Text"));
        fromString(m_speed, (*_xml)[u"Speed"]);
        fromString(m_alphaTime, (*_xml)[u"AlphaTime"]);

        // Every index is checked against its list before anything is kept.
        iXML* frameList = getChildXML(_xml, u"FrameList");
        iXML* pageList = getChildXML(_xml, u"PageList");
        iXML* textList = getChildXML(_xml, u"TextList");
        iXML* comicsList = getChildXML(_xml, u"ComicsList");
        // The counts are taken before any list is read because frames name captions, and captions
        // are loaded only after the frames and pages.
        const UInt frameCount = childCount(frameList);
        const UInt pageCount = childCount(pageList);
        const UInt textCount = childCount(textList);

        for (UInt i = 0; i < frameCount; ++i) {
            iXML* entry = childAt(frameList, i);
            sFrame frame;
            fromString(frame.From, (*entry)[u"From"]);
            fromString(frame.To, (*entry)[u"To"]);
            iXML* texts = getChildXML(entry, u"Texts");
            for (UInt j = 0; j < childCount(texts); ++j)
                frame.Texts.push_back(listPosition(childAt(texts, j), textCount,
                                                   ordinal("caption", j) + " of " + ordinal("frame", i), "TextList"));
            m_frames.push_back(frame);
        }

        for (UInt i = 0; i < pageCount; ++i) {
            iXML* frames = getChildXML(childAt(pageList, i), u"Frames");
            // Playing a page starts at its frame 0, and skipping to a page reads that frame's
            // From, so an empty page is refused here.
            if (childCount(frames) == 0)
                throw String(String(FILE_NAME) + ": " + ordinal("page", i) + " has no frames.");
            PAGE page;
            for (UInt j = 0; j < childCount(frames); ++j)
                page.push_back(listPosition(childAt(frames, j), frameCount,
                                            ordinal("frame", j) + " of " + ordinal("page", i), "FrameList"));
            m_pages.push_back(page);
        }

        for (UInt i = 0; i < textCount; ++i) {
            iXML* entry = childAt(textList, i);
            sText text;
            // Time counts from the start of the frame that shows the caption, not from the start
            // of the video, so one text can serve several frames.
            fromString(text.Time, (*entry)[u"Time"]);
            fromString(text.ShowTime, (*entry)[u"ShowTime"]);
            entry->getNode(String("Text"), text.Text);
            m_texts.push_back(text);
        }

        for (UInt i = 0; i < childCount(comicsList); ++i) {
            iXML* entry = childAt(comicsList, i);
            sComics comics;
            // Each comic gets its own video control; all its pages and frames play on that one.
            comics.Video = treeOwned(new cVideoControl(this));
            loadChildXML(comics.Video, entry, WString(u"Video"));
            fromString(comics.showAfter, (*entry)[u"showAfter"]);
            comics.Audio = (*entry)[u"Audio"].narrow();
            iXML* pages = getChildXML(entry, u"Pages");
            // startComics opens page 0 without looking, so every comic must have at least one
            // page.
            if (childCount(pages) == 0) throw String(String(FILE_NAME) + ": " + ordinal("comic", i) + " has no pages.");
            for (UInt j = 0; j < childCount(pages); ++j)
                comics.Pages.push_back(listPosition(childAt(pages, j), pageCount,
                                                    ordinal("page", j) + " of " + ordinal("comic", i), "PageList"));
            m_comics.push_back(comics);
        }
    QV_CATCH("void cComicsManager::loadXML( iXML* _xml )")
}

void cComicsManager::process() {
    QV_TRY
        cBack::process();
        if (m_currentText < 0) return;
        m_textTimeLeft -= UI::getDt();
        // The caption goes only below zero: with ShowTime 2 and steps of 0.5 the fourth step
        // reaches 0 and the fifth hides it. The countdown also runs on while a finished page waits
        // for continue.
        if (m_textTimeLeft < 0) hideText();
    QV_CATCH("void cComicsManager::process()")
}

// Checks the index before changing anything, so a bad one leaves the current state alone. _onEnd
// is kept until endComics calls it.
void cComicsManager::startComics(Int _comics, END_CALLBACK _onEnd) {
    QV_TRY
        if (_comics < 0 || static_cast<size_t>(_comics) >= m_comics.size())
            throw String("Comics " + intToString(_comics) + " is not in " + FILE_NAME + ".");
        m_currentComics = _comics;
        m_onEnd = _onEnd;
        enable();
        show();
        bindEscape(true);
        // An empty Audio means a comic without music.
        stopMusic();
        const String& audio = m_comics[static_cast<size_t>(_comics)].Audio;
        if (!audio.empty()) {
            if (iResourceManager* resources = iResourceManager::getInstance())
                m_music.reset(resources->getSound(audio));
            iSoundManager* sound = iSoundManager::getInstance();
            if (m_music && sound) m_musicChannel = sound->playMusic(m_music.get(), false, true);
        }
        if (cAudio* ambient = cAudio::getInstance()) ambient->stopAmbientMusic();
        // A page left waiting by an earlier comic would otherwise be opened by the first continue.
        m_pendingPage = -1;
        showPage(0);
        m_continue->setActive(false);
    QV_CATCH("void cComicsManager::startComics( Int _comics, END_CALLBACK _onEnd )")
}

void cComicsManager::showPage(Int _page) {
    QV_TRY
        m_currentPage = _page;
        m_continue->setActive(false);
        showFrame(0);
    QV_CATCH("void cComicsManager::showPage( Int _page )")
}

// Turns a time into the video picture on which its event is set. It is held to the last picture
// first, then moved past the current one: with the video at picture 40, a time that falls on 38 or
// 40 gives 41.
UInt cComicsManager::videoFrame(cVideoControl* _video, Float _time) const {
    UInt frame = _video->timeToFrame(_time);
    if (_video->getFramesCount() > 0) frame = std::min(frame, _video->getFramesCount() - 1);
    // A moment the video has passed already (a caption at the very start
    // of a frame that begins where the last one ended) comes with the
    // frame's first picture.
    const LongLong next = static_cast<LongLong>(_video->getCurrentFrame()) + 1;
    if (static_cast<LongLong>(frame) < next) frame = static_cast<UInt>(next);
    return frame;
}

// Needs m_currentComics and m_currentPage set. Positions are followed in three steps: the comic's
// page list gives the page, the page gives the frame, and the frame gives its captions. The at()
// calls throw on a position outside its list.
void cComicsManager::showFrame(Int _frame) {
    QV_TRY
        m_currentFrame = _frame;
        const sComics& comics = m_comics.at(static_cast<size_t>(m_currentComics));
        const PAGE& page = m_pages.at(static_cast<size_t>(comics.Pages.at(static_cast<size_t>(m_currentPage))));
        const sFrame& frame = m_frames.at(static_cast<size_t>(page.at(static_cast<size_t>(_frame))));
        cVideoControl* video = comics.Video;
        video->show();
        video->enable();
        video->play();
        // Captions first: one due on the frame's last picture shows before
        // the frame ends, never on the next frame.
        for (size_t j = 0; j < frame.Texts.size(); ++j) {
            const sText& text = m_texts.at(static_cast<size_t>(frame.Texts[j]));
            // With From 12 and Time 1.5 the caption is due at video time 13.5. The event carries
            // j, the place in this frame's own caption list, not the position in m_texts.
            video->addFrameEvent(videoFrame(video, frame.From + text.Time), &cComicsManager::onFrameEvent,
                                 eventData(static_cast<Int>(j)));
        }
        video->addFrameEvent(videoFrame(video, frame.To), &cComicsManager::onFrameEvent, eventData(FRAME_END));
    QV_CATCH("void cComicsManager::showFrame( Int _frame )")
}

// Handles one event of the playing frame: FRAME_END closes the frame, and any other value picks a
// caption from it.
void cComicsManager::frameEvent(Int _value) {
    QV_TRY
        // Only the frame that plays now has events.
        if (m_currentComics < 0 || m_currentPage < 0 || m_currentFrame < 0) return;
        const sComics& comics = m_comics.at(static_cast<size_t>(m_currentComics));
        const PAGE& page = m_pages.at(static_cast<size_t>(comics.Pages.at(static_cast<size_t>(m_currentPage))));
        const sFrame& frame = m_frames.at(static_cast<size_t>(page.at(static_cast<size_t>(m_currentFrame))));
        cVideoControl* video = comics.Video;
        if (_value == FRAME_END) {
            video->pause();
            // Captions not yet shown belong to the finished frame; left in place, their numbers
            // would be looked up in the next frame's list.
            video->clearFrameEvents();
            const Int next = m_currentFrame + 1;
            // Set before anything else starts, so that a late event stops at the check above.
            // After the page's last frame it stays -1 while the comic waits.
            m_currentFrame = -1;
            if (static_cast<size_t>(next) < page.size()) {
                video->hide();
                video->disable();
                showFrame(next);
                return;
            }
            // The page has played: the button pulses until continue.
            m_continue->setActive(true);
            const Int played = m_currentPage;
            m_currentPage = -1;
            // With 3 pages, after page 0 page 1 is pending. After page 2 nothing is, and with
            // m_currentPage at -1 too, the next continue ends the comic.
            if (static_cast<size_t>(played) + 1 < comics.Pages.size()) m_pendingPage = played + 1;
            return;
        }
        // A caption of another frame's list is not ours to show.
        if (_value < 0 || static_cast<size_t>(_value) >= frame.Texts.size()) return;
        const sText& text = m_texts.at(static_cast<size_t>(frame.Texts[static_cast<size_t>(_value)]));
        m_currentText = _value;
        m_textView->setText(text.Text, true);
        m_textView->show();
        // A new caption replaces the one on screen and starts its own countdown, so at most one
        // shows at a time.
        m_textTimeLeft = text.ShowTime;
    QV_CATCH("void cComicsManager::frameEvent( Int _value )")
}

// Three cases, in this order: a page is waiting, so open it; no page is playing, so the comic is
// over; a page is still playing, so skip the rest of it. The waiting page must be checked first,
// because m_currentPage is -1 in that case as well.
void cComicsManager::continueComics() {
    QV_TRY
        if (m_pendingPage >= 0) {
            const Int page = m_pendingPage;
            showPage(page);
            m_pendingPage = -1;
            return;
        }
        if (m_currentPage < 0) {
            endComics();
            return;
        }
        // Skipping the rest of the page.
        const sComics& comics = m_comics.at(static_cast<size_t>(m_currentComics));
        const Int next = m_currentPage + 1;
        if (static_cast<size_t>(next) >= comics.Pages.size()) {
            endComics();
            return;
        }
        // The caption belongs to the skipped page and would otherwise stay over the next one until
        // its time ran out.
        if (m_currentText >= 0) hideText();
        m_currentFrame = -1;
        // The old frame's events go, and the next page starts at its own
        // beginning.
        cVideoControl* video = comics.Video;
        video->pause();
        video->clearFrameEvents();
        const PAGE& page = m_pages.at(static_cast<size_t>(comics.Pages.at(static_cast<size_t>(next))));
        UInt start = video->timeToFrame(m_frames.at(static_cast<size_t>(page.at(0))).From);
        if (video->getFramesCount() > 0) start = std::min(start, video->getFramesCount() - 1);
        // The jump comes before showPage because showFrame places its events after the video's
        // current picture.
        video->seek(start);
        showPage(next);
    QV_CATCH("void cComicsManager::continueComics()")
}

void cComicsManager::endComics() {
    QV_TRY
        hide();
        if (m_currentComics >= 0 && static_cast<size_t>(m_currentComics) < m_comics.size())
            m_comics[static_cast<size_t>(m_currentComics)].Video->pause();
        bindEscape(false);
        stopMusic();
        // Last: the callback may finish the screen that owns the manager.
        const END_CALLBACK onEnd = m_onEnd;
        // Cleared before the call, so the callback runs once even if endComics is reached again.
        m_onEnd = nullptr;
        if (onEnd) onEnd();
    QV_CATCH("void cComicsManager::endComics()")
}

// The channel goes before the sound it plays. With nothing playing this does nothing, so
// startComics, endComics and the destructor can all call it.
void cComicsManager::stopMusic() {
    delete m_musicChannel;
    m_musicChannel = nullptr;
    m_music.reset();
}

void cComicsManager::hideText() {
    m_currentText = -1;
    m_textView->hide();
}

void cComicsManager::bindEscape(Bool _bind) {
    cInput* input = cInput::getInstance();
    // m_escapeBound makes repeated calls harmless: the constructor and startComics both bind,
    // endComics and the destructor both unbind. Without an input manager the flag stays as it was.
    if (!input || _bind == m_escapeBound) return;
    if (_bind) {
        input->bind(CONTROL_ESCAPE, &cComicsManager::onEscape, this);
    } else {
        ControlHandler handler;
        // The handler has to name the same function and instance that were given to bind.
        handler.m_handler = &cComicsManager::onEscape;
        handler.m_instance = this;
        input->unbind(CONTROL_ESCAPE, handler);
    }
    m_escapeBound = _bind;
}

void cComicsManager::onContinue(cView*) {
    QV_TRY
        if (cComicsManager* manager = getInstance()) manager->continueComics();
    QV_CATCH("void cComicsManager::onContinue( cView* _view )")
}

// onContinue ignores its argument and looks the manager up itself, so Escape does exactly what the
// button does.
void cComicsManager::onEscape(void* _view) { onContinue(static_cast<cView*>(_view)); }

void cComicsManager::onFrameEvent(cVideoControl*, void* _data) {
    QV_TRY
        if (cComicsManager* manager = getInstance())
            manager->frameEvent(static_cast<Int>(reinterpret_cast<std::intptr_t>(_data)));
    QV_CATCH("void cComicsManager::onFrameEvent( cVideoControl* _video, void* _data )")
}
