// LIKE matching of filter texts: wildcards, the escape and case.
#include "platform/db/dbfilter.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchLikeTest, WildcardsEscapesAndCase) {
    const struct {
        const char16_t* Text;
        const char16_t* Pattern;
        bool CaseInsensitive, StarAnyRun, Matches;
    } cases[] = {
        {u"axb", u"a%", false, false, true},
        {u"axb", u"a_b", false, false, true},
        {u"ab", u"a_b", false, false, false},
        {u"axbyc", u"a%c", false, false, true},
        {u"axbycd", u"a%c", false, false, false},
        // A wildcard stays one where the text holds the same character at its place.
        {u"a%b", u"a%", false, false, true},
        {u"a%b", u"%b", false, false, true},
        {u"a_b", u"a_", false, false, false},
        {u"a_b", u"a__", false, false, true},
        {u"a*b", u"a*", false, true, true},
        {u"a*b", u"a*", false, false, false},
        {u"%", u"%", false, false, true},
        {u"", u"%", false, false, true},
        // Escaped, it stands for itself.
        {u"a%b", u"a\\%b", false, false, true},
        {u"axb", u"a\\%b", false, false, false},
        {u"a_b", u"a\\_b", false, false, true},
        {u"axb", u"a\\_b", false, false, false},
        {u"ВАЛ 40", u"вал%", true, false, true},
        {u"ВАЛ 40", u"вал%", false, false, false},
    };
    for (const auto& c : cases) {
        const String text = String::fromUtf16(c.Text), pattern = String::fromUtf16(c.Pattern);
        SCOPED_TRACE(text.toStdString() + " LIKE " + pattern.toStdString());
        EXPECT_EQ(MatchLike(text, pattern, c.CaseInsensitive, c.StarAnyRun), c.Matches);
    }
}

}  // namespace
