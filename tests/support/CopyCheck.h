#pragma once
// The copy check: every element of a data file that takes another element
// by "copy" reads as its source, texts included.
//
// A "copy" brings its source's attributes and elements but not their texts,
// so a copied section whose source holds texts (prices, positions) must write
// them out again inside the copy; one that does not reads them empty. The
// check reads the file as written ("copy" taken as an ordinary attribute) to
// find each copy and its source, then compares the two as the resource
// manager reads the file: every attribute of the source is in the copy, and
// every copied element whose source holds a text holds a text too (the
// copy's own attributes and texts override the source's).
#include <string>
#include <vector>

#include "system/String.h"

namespace qvtest {

// The elements of the file (its bytes, and its name relative to the data
// folder, through which the resource manager reads it) that do not read as
// their sources, one line each: "file: path (copy of source): what differs".
// The resource manager must be running on the data folder.
std::vector<std::string> copyFaults(const Engine::String& _file, const std::string& _bytes);

}  // namespace qvtest
