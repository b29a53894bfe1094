#include <gtest/gtest.h>

#include <string>

#include "Ui/Layout.h"
#include "system/XML.h"

using namespace Engine;

// A required child is given back; a missing one, or no element at all,
// throws the caller's text as the engine's error type.
TEST(Layout, ARequiredChildIsThereOrItsErrorIsThrown) {
    const std::string text = "<Panel><Style Visible='1'/></Panel>";
    cXML doc(text.data(), static_cast<Int>(text.size()));
    iXML* panel = &doc;
    EXPECT_EQ(requireChild(panel, u"Style", "Style"), getChildXML(panel, u"Style"));
    for (iXML* element : {panel, static_cast<iXML*>(nullptr)}) {
        try {
            requireChild(element, u"IconProto", "Can't load icon proto");
            ADD_FAILURE() << "no error";
        } catch (const String& error) {
            EXPECT_EQ(error, "Can't load icon proto");
        }
    }
}
