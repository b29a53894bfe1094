// Feeds arbitrary documents to the readers that interpret what the game
// builds from its definition files, with the demo data around them: the level
// catalogue with the shop's prices (both game modes), the product table of
// "Game.xml" for every world and mode, the best-times store, and the
// constants with the crash reporter's texts. One target per file (the
// QV_FUZZ_DEFINITIONS_<KIND> define); the input replaces that file, the
// others are the demo data's. Readers may refuse a document with a text;
// whatever they accept must answer their queries and, for the stores, save.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Common/GameMode.h"
#include "fuzz/FuzzFolder.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "platform/paths/Paths.h"
#include "shell/Protection.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"

using namespace Engine;

namespace {

cFileManager* g_files = nullptr;
cResourceManager* g_resources = nullptr;
std::filesystem::path g_root;

// The demo data files the readers take beside the input.
const char* const kDemoFiles[] = {"Levels.xml", "LevelsStory.xml", "Shop/Shop.xml", "Game.xml", "sys/constants.xml"};


std::string readAll(const std::filesystem::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    if (!in) std::abort();
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes a data file (or a file of the common folder) and drops its cached
// document.
void put(const String& _path, const void* _data, std::size_t _size, bool _common = false) {
    g_resources->releaseResource(_path);
    if (_common) {
        g_files->writeFile(_path, _data, ULong(_size));
        return;
    }
    std::ofstream(g_root / "Data" / static_cast<const std::string&>(_path), std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(_data), static_cast<std::streamsize>(_size));
}

[[maybe_unused]] void restore(const char* _path) {
    const std::string bytes = readAll(std::filesystem::path(QV_DEMO_DATA) / _path);
    put(_path, bytes.data(), bytes.size());
}

template <class Body>
void guarded(Body _body) {
    try {
        _body();
    } catch (const String&) {
        // A document the reader refuses.
    }
    clearErrorTrace();
}

// The best-times file and every copy of it (last good, set aside): nothing
// stays for the next input.
[[maybe_unused]] void forgetBestTimes() {
    FILE_LIST left;
    g_files->getFilesNames("", left);
    for (const String& name : left)
        if (name.rfind(cBestTimes::FILE_NAME, 0) == 0) (void)g_files->deleteFile(name);
}

// The catalogue of the current mode and everything asked of it.
[[maybe_unused]] void readCatalogue(cLevels& _levels) {
    guarded([&] {
        _levels.loadXML();
        for (UInt i = 0; i < _levels.records.size(); ++i) {
            _levels.currentLevel = i;
            (void)_levels.getCurrentLevel();
            (void)_levels.getCurrentWorld();
            (void)_levels.getPrizeConfig(i);
            guarded([&] { (void)_levels.getArcFrom(i); });
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = qvfuzz::installInScratchFolder("definitions");
    std::filesystem::create_directories(g_root / "Data/Shop");
    for (const char* file : kDemoFiles)
        std::filesystem::copy_file(std::filesystem::path(QV_DEMO_DATA) / file, g_root / "Data" / file);
    static sContext context;
    context.m_dataFolder = "Data";
    g_files = new cFileManager(context, String(g_root.string() + "/").widen(), "pack", nullptr);
    g_resources = new cResourceManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18)) return 0;

#if defined(QV_FUZZ_DEFINITIONS_CATALOGUE)
    // The input is the catalogue of both modes.
    put("Levels.xml", data, size);
    put("LevelsStory.xml", data, size);
    {
        cLevels levels;
        for (const bool story : {false, true}) {
            isStoryMode = story;
            readCatalogue(levels);
        }
        isStoryMode = false;
        // The best times' defaults come from the catalogues too.
        guarded([&] {
            cBestTimes times;
            (void)times.getResult(0);
            times.setResult(1, cBestTimes::sResult(u"Ann", 61));
            times.save();
        });
    }
    forgetBestTimes();
    restore("Levels.xml");
    restore("LevelsStory.xml");
#elif defined(QV_FUZZ_DEFINITIONS_SHOP)
    // The input is the shop whose prices make the levels' prizes.
    put("Shop/Shop.xml", data, size);
    {
        cLevels levels;
        for (const bool story : {false, true}) {
            isStoryMode = story;
            readCatalogue(levels);
        }
        isStoryMode = false;
    }
    restore("Shop/Shop.xml");
#elif defined(QV_FUZZ_DEFINITIONS_GAME)
    // The input is "Game.xml": the product table of every world and mode.
    put("Game.xml", data, size);
    {
        cLevels levels;
        readCatalogue(levels);
        for (const bool story : {false, true}) {
            isStoryMode = story;
            for (UInt i = 0; i < levels.records.size(); ++i) {
                levels.currentLevel = i;
                guarded([] { cProduct::loadProductsInfo(); });
            }
        }
        isStoryMode = false;
    }
    restore("Game.xml");
#elif defined(QV_FUZZ_DEFINITIONS_BESTTIMES)
    // The input is the best-times file of the common folder (a damaged one is
    // set aside and the catalogues' defaults taken).
    put(cBestTimes::FILE_NAME, data, size, true);
    guarded([&] {
        cBestTimes times;
        for (const bool story : {false, true}) {
            isStoryMode = story;
            for (UInt i = 0; i < 4; ++i) (void)times.getResult(i).getTimeText();
            times.setResult(2, cBestTimes::sResult(u"Bob", 75));
        }
        isStoryMode = false;
        (void)times.fileText();
        times.save();
    });
    forgetBestTimes();
#elif defined(QV_FUZZ_DEFINITIONS_CONSTANTS)
    // The input is the constants file: every kind of value, and the crash
    // reporter's message and link taken from it.
    put("sys/constants.xml", data, size);
    guarded([&] {
        cConstants constants("sys/constants.xml");
        WString text;
        String narrow;
        Float number = 0;
        UInt count = 0;
        Int signedCount = 0;
        Bool flag = false;
        DXColor colour{};
        Vector3 vector;
        constants.getPropertyT(u"game", u"window_title", text);
        constants.getPropertyT(u"game", u"profiles", narrow);
        constants.getPropertyT(u"game", u"Logo", flag);
        constants.getPropertyT(u"graphics", u"width", count);
        constants.getPropertyT(u"graphics", u"x", signedCount);
        constants.getPropertyT(u"graphics", u"gamma", number);
        constants.getPropertyT(u"graphics", u"colour", colour);
        constants.getPropertyT(u"graphics", u"position", vector);
        cProtection protection(cProtection::DEFAULT_FORMAT, nullptr);
        protection.loadConstants();
        (void)protection.composeMessage();
    });
    restore("sys/constants.xml");
#else
#error "Which definition file does this target read?"
#endif
    clearErrorTrace();
    return 0;
}
