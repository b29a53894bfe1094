#pragma once
// cLoadProgress: the screen shown while the resource loader loads the next
// screen's data. A background ("Loader/Loader.xml"), a progress bar whose
// moving edge carries the bar's Lid, a picture that follows that edge and
// particle effects attached to it.
//
// The loader reports the real progress as a fraction once per frame; the bar
// does not jump there but accelerates so that it arrives in a time
// proportional to the distance the target moved: the whole bar takes the bar
// time, also when it comes in many small reports. The bar never moves
// backwards.
//
// Layout, besides what cBack reads from the root element:
//   Progress   the bar (cProgressFloat) with its Lid child: required
//   LidPic     the picture that follows the edge (optional)
//   Effects    one cPyroEffect element per child, with EffectOffset (optional)
//   PicOffset  root attribute: offset of LidPic from the edge
#include "Ui/Back.h"
#include "system/Math.h"
#include "system/Types.h"

namespace Engine {
class cPicture;
class cProgressFloat;
}  // namespace Engine

class cLoadProgress : public Engine::cBack {
public:
    typedef void (*CLOSE_CALLBACK)(cLoadProgress* _closing);

    static constexpr const char* LAYOUT_FILE = "Loader/Loader.xml";

    // Builds the screen as a root view from the layout file, shown and
    // enabled. A layout whose bar has no Lid fails with a text naming the
    // file.
    cLoadProgress(CLOSE_CALLBACK _callback, Engine::Float _barTime);
    // Hides and disables the screen, then calls the closing callback.
    ~cLoadProgress() override;

    void loadXML(Engine::iXML* _xml) override;
    // One step of the bar towards the last reported value.
    void process() override;

    // The bar's target becomes the bar maximum x fraction (0..1).
    void setProgress(Engine::Float _fraction);
    // The bar has reached its maximum.
    Engine::Bool isDone() const;

    Engine::cProgressFloat* getBar() const { return m_bar; }
    Engine::cPicture* getLidPicture() const { return m_lidPicture; }
    Engine::Float getSpeed() const { return m_speed; }
    Engine::Float getTarget() const { return m_target; }
    Engine::Float getBarTime() const { return m_barTime; }
    Engine::Float getTimeLeft() const { return m_timeLeft; }

private:
    Engine::cProgressFloat* m_bar = nullptr;
    Engine::cPicture* m_lidPicture = nullptr;
    Engine::Vector2 m_picOffset;
    CLOSE_CALLBACK m_callback = nullptr;
    Engine::Float m_speed = 0;
    Engine::Float m_barTime = 0;
    Engine::Float m_target = 0;
    // Until the planned arrival at the target.
    Engine::Float m_timeLeft = 0;
    // The timer's time at the last step, and the steps so far.
    Engine::Float m_lastTime = 0;
    Engine::UInt m_steps = 0;
};
