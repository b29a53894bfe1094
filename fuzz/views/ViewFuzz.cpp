// Feeds arbitrary documents to the views the game builds from its definition
// files, with the demo data's other documents beside the one fed: the award
// manager, its gallery, pop-up and tips ("Awards/"), and the tutorial with
// its tip views ("Tutorial/"). One target per folder (the QV_FUZZ_VIEWS_<KIND>
// define). Each input is tried in every document of its folder in turn, the
// others being the demo data's. The views run on the test stand-ins: textures
// of a fixed size, no device, a timer stepped by hand. A view may refuse a
// document with its text; one it accepts must run its frames and go away
// cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Ui/Scavenger.h"
#include "graphics/Font.h"
#include "support/GraphicsFiles.h"
#include "Ui/View.h"
#include "support/UiSupport.h"
#include "support/WidgetFixtures.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/String.h"

#if defined(QV_FUZZ_VIEWS_AWARDS)
#include "Common/AwardStore.h"
#include "progression/Award.h"
#include "progression/AwardButton.h"
#include "progression/AwardManager.h"
#include "progression/AwardPanel.h"
#include "progression/Awards.h"
#elif defined(QV_FUZZ_VIEWS_TUTORIAL)
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Ui/Picture.h"
#else
#error "Which views does this target build?"
#endif

using namespace Engine;

namespace {

void ignoreLine(const String&) {}

// The documents of the folder, the test font under the demo data's font
// names, and no sounds (a sound a view names is left out, as on a machine
// without audio).
class Resources : public qvtest::XmlResources {
public:
    Resources() {
        qvtest::installTestFont(*this);
        const qvtest::FntGlyph glyph{0.0f, 1.0f, 0.1f, 0.8f, 0.1f};
        const std::string bytes = qvtest::fntFile({{' ', '~', 0}}, std::vector<qvtest::FntGlyph>(95, glyph));
        for (const char* name : {"Fonts/regular.fnt", "Fonts/title.fnt"})
            add(name, new cFont(name, bytes.data(), static_cast<ULong>(bytes.size())));
    }
    iResourcePtr getSound(const String&) override { return nullptr; }
};

#if defined(QV_FUZZ_VIEWS_AWARDS)
const char* const kDocuments[] = {"Awards/Awards.xml", "Awards/AwardTip.xml", "Awards/AwardPanel.xml"};
#else
const char* const kDocuments[] = {cTutorial::TEXTS_FILE,       cTutorial::BLOCKING_LAYOUT,     cTutorial::SIMPLE_LAYOUT,
                                  cFlyingTip::LAYOUT,          cTutorial::WATERING_LAYOUT,     cTutorial::FISH_FEEDING_LAYOUT};
#endif
constexpr std::size_t kDocumentCount = std::size(kDocuments);

std::string g_demo[kDocumentCount];

std::string readAll(const std::filesystem::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    if (!in) std::abort();
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <class Body>
void guarded(Body _body) {
    try {
        _body();
    } catch (const String&) {
        // A document the view refuses.
    }
    clearErrorTrace();
}

// One frame: every processed view steps, then discarded views go.
void frame(qvtest::ManualTimer& _timer) {
    _timer.update();
    UI::runProcessPass();
    cScavenger::freeAll();
}

#if defined(QV_FUZZ_VIEWS_AWARDS)
Bool presentNow() { return true; }

// The manager with two awards to present: the pop-up flies in, its panel is
// confirmed, the award lands in the gallery; then the gallery alone, its
// buttons hovered.
void run(qvtest::ManualTimer& _timer) {
    guarded([&] {
        cAwardManager manager(nullptr);
        for (Int a = 0; a < cAwardManager::AWARDS_COUNT; ++a) {
            Float progress = 0, goal = 0;
            (void)manager.checkAwardRule(static_cast<cAwardManager::eAwardType>(a), progress, goal);
            (void)cAwardManager::isProgressAward(static_cast<cAwardManager::eAwardType>(a));
        }
        (void)manager.getSalutePoint();
        Float delay = 0;
        manager.addSaluteDelay(delay);
        setAwardCounter(static_cast<cAwardManager::eAwardType>(0), 1);
        setAwardCounter(static_cast<cAwardManager::eAwardType>(4), 1);
        for (int i = 0; i < 60; ++i) {
            frame(_timer);
            if (cAwards* gallery = cAwards::getInstance()) {
                gallery->setTransparency(1);
                while (gallery->getFadeState() != 0) gallery->changeTransparency();
            }
            cAward* award = manager.getCurrentAward();
            if (!award || award->getMode() != cAward::MODE_PANEL) continue;
            for (cView* view : UI::getProcessViews())
                if (auto* panel = dynamic_cast<cAwardPanel*>(view)) {
                    cAwardPanel::onOkButton(&panel->getOkButton());
                    break;
                }
        }
        delete cAwards::getInstance();
        manager.activateViews();
    });
    delete cAwards::getInstance();
    cScavenger::freeAll();
    clearErrorTrace();
    guarded([&] {
        cAwards gallery(nullptr);
        for (Int a = 0; a < cAwardManager::AWARDS_COUNT; ++a) {
            cAwardButton* button = gallery.getButton(a);
            if (!button) continue;
            button->hovered();
            frame(_timer);
            button->unhovered();
        }
        frame(_timer);
    });
    cScavenger::freeAll();
}
#else
// Every kind of tip for a field view: shown, run until its auto-hide, hidden
// by a fade and at once, and the tutorial cleared under one.
void run(qvtest::ManualTimer& _timer) {
    cPicture field(nullptr);
    field.setPosition(Vector2(300, 300));
    field.show();
    field.enable();
    guarded([&] {
        cTutorial tutorial(nullptr);
        for (Int t = 0; t < TIP_COUNT; ++t) (void)tutorial.getText(static_cast<eTip>(t));
        const Vector2 at(300, 300);
        const eTipType kinds[] = {TIP_BLOCKING, TIP_SIMPLE, TIP_FLYING, TIP_WATERING, TIP_FISH_FEEDING};
        Int tip = 0;
        for (const eTipType kind : kinds) {
            for (const bool force : {false, true}) {
                const eTip id = static_cast<eTip>(tip++ % TIP_COUNT);
                guarded([&] {
                    if (!tutorial.tryShowTip(id, &field, &at, kind)) return;
                    for (int i = 0; i < 5; ++i) frame(_timer);
                    tutorial.hideTip(id, force);
                    for (int i = 0; i < 10; ++i) frame(_timer);
                });
                tutorial.clear();
                frame(_timer);
            }
        }
        guarded([&] {
            if (tutorial.tryShowTip(Tip_Dog, &field, &at, TIP_FLYING))
                for (int i = 0; i < 40; ++i) frame(_timer);
        });
        tutorial.clear();
    });
    cScavenger::freeAll();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setErrorLogHook(&ignoreLine);
    for (std::size_t i = 0; i < kDocumentCount; ++i)
        g_demo[i] = readAll(std::filesystem::path(QV_DEMO_DATA) / kDocuments[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::size_t fed = 0; fed < kDocumentCount; ++fed) {
        cProfile::clearProps();
        Resources resources;
        qvtest::ManualTimer timer(0.1f);
#if defined(QV_FUZZ_VIEWS_AWARDS)
        cAwardManager::addReadyCheck(&presentNow);
        awardsResetPending = false;
#endif
        bool parsed = true;
        for (std::size_t i = 0; i < kDocumentCount; ++i) {
            try {
                resources.addXML(kDocuments[i], i == fed ? input : std::string_view(g_demo[i]));
            } catch (const String&) {
                parsed = false;  // not a document at all: the syntax targets cover that
            }
        }
        clearErrorTrace();
        if (parsed) run(timer);
#if defined(QV_FUZZ_VIEWS_AWARDS)
        cAwardManager::removeReadyCheck(&presentNow);
        awardsResetPending = false;
#endif
        cScavenger::freeAll();
        cProfile::clearProps();
        clearErrorTrace();
    }
    return 0;
}
