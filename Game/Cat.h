#pragma once
// cCat: the cat that collects goods for the depot. This is the part the level
// needs for now: the list type in which it gathers the goods of one place.
#include <list>

class cProduct;

class cCat {
public:
    typedef std::list<cProduct*> PRODUCTION;
};
