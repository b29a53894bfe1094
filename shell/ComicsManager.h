#pragma once
// cComicsManager: reads every comic of "Comics/Comics.xml" and plays one at a
// time. A comic is a video played in segments ("frames") grouped into pages,
// captions shown at moments of a frame, and a piece of music. When a page has
// played its frames, the continue button pulses; continue (the button or
// Escape) turns to the next page, and after the last page it ends the comic
// and calls the end callback once. Continue while a page still plays skips
// to the next page's start.
//
// The file counts its indexes from 1; they are kept from 0. Indexes and the
// required children are checked when the file is read: a broken file throws
// a text naming the problem.
//
//   <Comics Speed AlphaTime ...cBack...>
//     <ContinueButton ...button...><Text ...label.../><ScaleEffect max_scale min_scale period/></ContinueButton>
//     <Text ...multi-line text.../>
//     <FrameList><F From To><Texts><T Index/>...</Texts></F>...</FrameList>
//     <PageList><P><Frames><F Index/>...</Frames></P>...</PageList>
//     <TextList><T Time ShowTime><Text>caption</Text></T>...</TextList>
//     <ComicsList><C showAfter Audio><Video .../><Pages><P Index/>...</Pages></C>...</ComicsList>
//   </Comics>
//
// Main thread only.
#include <vector>

#include "Ui/Back.h"
#include "Ui/TextButton.h"
#include "shell/ScaleEffect.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {
class cChannel;
class cMultilineText;
class cVideoControl;
class iXML;
}  // namespace Engine

// The continue button: a pulsing menu button with its label.
typedef cScaleEffect<Engine::cTextAnimButton> cContinueButton;

class cComicsManager : public Engine::cBack, public Engine::cSingleton<cComicsManager> {
public:
    typedef void (*END_CALLBACK)();

    struct sFrame {
        Engine::Float From = 0;
        Engine::Float To = 0;
        std::vector<Engine::Int> Texts;  // positions in the caption list
    };
    typedef std::vector<Engine::Int> PAGE;  // positions in the frame list
    struct sComics {
        std::vector<Engine::Int> Pages;  // positions in the page list
        Engine::cVideoControl* Video = nullptr;
        Engine::String Audio;
        Engine::Int showAfter = 0;
    };
    struct sText {
        Engine::Float Time = 0;
        Engine::Float ShowTime = 0;
        Engine::WString Text;
    };

    // The document the manager reads.
    static constexpr const char* FILE_NAME = "Comics/Comics.xml";

    // Builds the continue button and the caption view, reads the file and
    // binds Escape to continue. Throws for a second manager and for a broken
    // file.
    explicit cComicsManager(Engine::cView* _parent);
    // Stops the comic's music, lets Escape go and hands the document back.
    ~cComicsManager() override;

    void loadXML(Engine::iXML* _xml) override;
    // Counts the shown caption's time down.
    void process() override;

    // Shows the manager and plays the comic from its first page, with its
    // music; the ambient music stops. Throws for an index outside the list.
    void startComics(Engine::Int _comics, END_CALLBACK _onEnd);

    // The continue button's click callback; Escape released calls it too.
    static void onContinue(Engine::cView* _view);
    // The frame-event callback of the videos: data -1 for the frame's end,
    // else the position of a caption in the frame's list.
    static void onFrameEvent(Engine::cVideoControl* _video, void* _data);

    // The steps behind the callbacks.
    void continueComics();
    void frameEvent(Engine::Int _value);
    void showPage(Engine::Int _page);
    void showFrame(Engine::Int _frame);

    const std::vector<sFrame>& getFrames() const { return m_frames; }
    const std::vector<PAGE>& getPages() const { return m_pages; }
    const std::vector<sComics>& getComics() const { return m_comics; }
    const std::vector<sText>& getTexts() const { return m_texts; }
    Engine::Int getCurrentComics() const { return m_currentComics; }
    Engine::Int getCurrentPage() const { return m_currentPage; }
    Engine::Int getPendingPage() const { return m_pendingPage; }
    Engine::Int getCurrentFrame() const { return m_currentFrame; }
    Engine::Int getCurrentText() const { return m_currentText; }
    Engine::Float getTextTimeLeft() const { return m_textTimeLeft; }
    Engine::Float getAlphaTime() const { return m_alphaTime; }
    Engine::Float getSpeed() const { return m_speed; }
    cContinueButton* getContinueButton() const { return m_continue; }
    Engine::cMultilineText* getTextView() const { return m_textView; }
    Engine::cChannel* getMusicChannel() const { return m_musicChannel; }
    Engine::iResourcePtr getMusic() const { return m_music.get(); }

private:
    // Escape released, with the manager as the view.
    static void onEscape(void* _view);
    // The video frame of a moment of the comic's video, limited to its last
    // frame.
    Engine::UInt videoFrame(Engine::cVideoControl* _video, Engine::Float _time) const;
    // The end of a comic: hide, call back, let Escape go, stop the music.
    void endComics();
    void stopMusic();
    void bindEscape(Engine::Bool _bind);
    void hideText();

    Engine::cResourceRef<Engine::iResource> m_music;
    gsl::owner<Engine::cChannel*> m_musicChannel = nullptr;
    cContinueButton* m_continue = nullptr;
    Engine::cResourceRef<Engine::iXML> m_xml;
    std::vector<sFrame> m_frames;
    std::vector<PAGE> m_pages;
    std::vector<sComics> m_comics;
    std::vector<sText> m_texts;
    Engine::Int m_currentComics = -1;
    Engine::Int m_currentPage = -1;
    Engine::Int m_pendingPage = -1;
    Engine::Int m_currentFrame = -1;
    Engine::Int m_currentText = -1;
    Engine::cMultilineText* m_textView = nullptr;
    END_CALLBACK m_onEnd = nullptr;
    Engine::Float m_alphaTime = 0.3f;
    Engine::Float m_speed = 0;
    Engine::Float m_textTimeLeft = 0;
    Engine::Bool m_escapeBound = false;
};
