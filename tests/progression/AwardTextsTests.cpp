// The demo's awards as a player reads them: the congratulation of a new award
// names it as the gallery does (its description, translated as shown).
#include <gtest/gtest.h>

#include <string>

#include "support/BuiltData.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/StringManager.h"
#include "system/XML.h"

using namespace Engine;

// Mounts the built data, opens Awards/Awards.xml and walks Award1 to Award22, looking up each
// DescText in the string manager and searching for the result in the same award's Congratulation.
TEST(AwardTexts, EachCongratulationNamesTheAwardAsTheGalleryDoes) {
    qvtest::BuiltData data;
    ASSERT_TRUE(data.mount()) << "QV_DATA_DIR names the built data folder";
    {
        // This block ends before unmount, so the string manager and the document reference are
        // destroyed while the data is still mounted.
        const cStringManager strings;
        const cResourceRef<iXML> doc(data.resources().getXML(String("Awards/Awards.xml")));
        ASSERT_NE(doc.get(), nullptr);
        iXML* awards = nullptr;
        ASSERT_TRUE(doc->get(String("Awards"), awards) && awards);
        for (int n = 1; n <= 22; ++n) {
            SCOPED_TRACE("Award" + std::to_string(n));
            iXML* award = nullptr;
            ASSERT_TRUE(awards->get(String("Award" + std::to_string(n)), award) && award);
            WString congratulation, description;
            award->getNode(String("Congratulation"), congratulation);
            award->getNode(String("DescText"), description);
            const std::string name = WString(strings.getString(description)).narrow();
            // An empty name would shrink the search below to ": !", which says nothing about the
            // award.
            ASSERT_FALSE(name.empty());
            EXPECT_NE(congratulation.narrow().find(": " + name + "!"), std::string::npos)
                << "\"" << congratulation.narrow() << "\" does not name \"" << name << "\"";
        }
    }
    data.unmount();
}
