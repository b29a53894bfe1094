#pragma once
// The data check: every file named by an XML file of a data folder exists.
//
// An attribute names a file when its value ends in one of the game's file
// extensions (pictures, sounds, fonts, layouts, effects, clips, meshes); a
// value may list several, separated by commas. Names are relative to the data
// folder, "\" works as "/", and case does not matter (as for the game's file
// index).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

struct sDanglingReference {
    std::string file;       // the XML file, relative to the data folder
    std::string element;    // the tag of the element
    std::string attribute;  // the attribute naming the missing file
    std::string value;      // the name as written
    int line = 0;           // in the XML file
};

// Every reference of every XML file under the folder whose file is missing.
// `exists` answers for names not found as files (e.g. entries of packs).
std::vector<sDanglingReference> findDanglingReferences(const std::filesystem::path& data,
                                                       const std::function<bool(const std::string&)>& exists = {});

// "file:line: <element attribute="value"> names a missing file".
std::string describe(const sDanglingReference& reference);

}  // namespace qvtest
