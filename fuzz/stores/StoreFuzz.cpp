// Feeds arbitrary XML documents to the readers that interpret them: the
// settings store, the string table and the player store (its player list and
// the player's file both get the input). Each document is written into the
// common folder as an earlier run would have left it, so the reader also goes
// through setting a broken file aside. Readers may refuse a document with a
// text; whatever they accept must be usable and savable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/paths/Paths.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"
#include "system/StringManager.h"

using namespace Engine;

namespace {

cFileManager* g_files = nullptr;
cResourceManager* g_resources = nullptr;


void put(const String& path, const std::uint8_t* data, std::size_t size) {
    g_resources->releaseResource(path);
    g_files->writeFile(path, data, ULong(size));
}

template <class Body>
void guarded(Body body) {
    try {
        body();
    } catch (const String&) {
        // A document the reader refuses.
    }
    clearErrorTrace();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path& root = qvfuzz::installInScratchFolder("stores");
    std::ofstream(root / "Data/sys/constants.xml") << "<main><game app_directory='Fuzz' profiles='profiles'/></main>";
    static sContext context;
    context.m_dataFolder = "Data";
    g_files = new cFileManager(context, String(root.string() + "/").widen(), "pack", nullptr);
    g_resources = new cResourceManager();
    new cConstants("sys/constants.xml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18)) return 0;

    guarded([&] {
        put("settings.xml", data, size);
        cSettings settings("settings.xml");
        WString text;
        UInt number = 0;
        settings.getPropertyT(u"sound", u"volume", number);
        settings.getPropertyT(u"main", u"name", text);
        settings.setPropertyT(u"sound", u"volume", number + 1);
        settings.save();
    });

    guarded([&] {
        put("sys/strings.xml", data, size);
        cStringManager strings;
        strings.getString(u"Play");
        strings.getString(u"");
    });

    guarded([&] {
        put("profiles/profiles.xml", data, size);
        put("profiles/00000001.xml", data, size);
        const WString current = cProfile::getCurrentUser();
        cProfile store(current.empty() ? WString(u"Ann") : current);
        cProfile::NAME_LIST names;
        store.getNames(names);
        if (names.empty()) std::abort();  // the store's player is always in the list
        cProfile::setInt(u"Money", cProfile::getInt(u"Money") + 1);
        store.save();
    });
    // Nothing stays for the next input.
    cProfile::clearProps();
    FILE_LIST left;
    g_files->getFilesNames("profiles/", left);
    for (const String& name : left) {
        g_resources->releaseResource("profiles/" + name);
        (void)g_files->deleteFile("profiles/" + name);
    }
    clearErrorTrace();
    return 0;
}
