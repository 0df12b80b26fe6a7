// The add-ons' start-up registration: the exchange formats by name, each making its exporter (and
// importer where the format reads back), registered once however often the call runs.
#include "grid/addons/gridexchangevz.h"
#include "grid/addons/registeraddonsvz.h"
#include "grid/core/gridenvvz.h"

#include <gtest/gtest.h>

namespace {

TEST(RegisterAddOns, ExchangeFormatsAreKnownByNameOnce) {
    RegisterGridExchangeFormatsVz();
    const std::size_t n = GridExchangeFormatsVz().size();
    RegisterGridExchangeFormatsVz();
    EXPECT_EQ(GridExchangeFormatsVz().size(), n);
    struct Case {
        const char* Name;
        bool Reads;
    };
    for (const Case& c : {Case{"Text", true}, Case{"Unicode text", true}, Case{"CSV", false}, Case{"RTF", false},
                          Case{"VCLDBIF", true}, Case{"XML Spreadsheet", false}}) {
        SCOPED_TRACE(c.Name);
        const TGridExchangeFormatVz* f = FindGridExchangeFormatVz(QString::fromLatin1(c.Name));
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->NewExport());
        EXPECT_EQ(bool(f->NewImport), c.Reads);
        if (c.Reads) {
            EXPECT_TRUE(f->NewImport());
        }
    }
}

TEST(RegisterAddOns, TheRegistryIsPutBackWithTheGridEnvironment) {
    RegisterGridExchangeFormatsVz();
    const TGridEnvironmentVz::TSavedVz saved = GridEnvironmentVz().Save();
    RegisterGridExchangeFormatVz({u"Planted"_S, [] { return TOwned<TDBGridVzExport>(); }, nullptr});
    ASSERT_NE(FindGridExchangeFormatVz(u"Planted"_S), nullptr);
    GridEnvironmentVz().Restore(saved);
    EXPECT_EQ(FindGridExchangeFormatVz(u"Planted"_S), nullptr);
    EXPECT_NE(FindGridExchangeFormatVz(u"Text"_S), nullptr);  // registered before the state was saved
}

}  // namespace
