// The add-ons' start-up registration: the exchange formats by name, each making its exporter (and
// importer where the format reads back), registered once however often the call runs. What the
// add-ons keep for the process (the registries, the zip provider, the shared filter forms, find and
// simple filter dialogs and the search panels' menu) is put back with the grid environment.
#include "grid/addons/filterdropdownvz.h"
#include "grid/addons/finddialogvz.h"
#include "grid/addons/gridexchangevz.h"
#include "grid/addons/registeraddonsvz.h"
#include "grid/addons/searchpanelvz.h"
#include "grid/addons/simplefiltervz.h"
#include "grid/addons/zipprovidervz.h"
#include "grid/base/dragwinvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/gui/forms.h"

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

TEST(RegisterAddOns, TheZipProviderAndTheSharedWindowsArePutBackWithTheGridEnvironment) {
    RegisterZipFileProviderVz();
    const TFileZipingProviderClassVz provider = ZipFileProviderClass();
    ASSERT_NE(provider, nullptr);
    const TGridEnvironmentVz::TSavedVz saved = GridEnvironmentVz().Save();
    SetZipFileProviderClass(nullptr);
    const std::vector<TComponent*> shared{GetFilterDropDownForm(), GetDBGridFilterDropDownForm(),
                                          TDBGridVzFindDlg::Shared(), TDBGridVzSimpleFilterDialog::Shared(),
                                          TSearchPanelControlVz::SearchPanelOptionsPopupMenu()};
    // one of each, the same on every call
    EXPECT_EQ(GetFilterDropDownForm(), shared[0]);
    EXPECT_EQ(TSearchPanelControlVz::SearchPanelOptionsPopupMenu(), shared[4]);
    std::vector<int> freed(shared.size(), 0);
    for (size_t i = 0; i < shared.size(); ++i)
        ForgetWhenFreedVz(shared[i], [&freed, i] { ++freed[i]; });
    GridEnvironmentVz().Restore(saved);
    EXPECT_EQ(ZipFileProviderClass(), provider);
    EXPECT_EQ(freed, std::vector<int>(shared.size(), 1)) << "each made since the state was saved is freed once";
    EXPECT_NE(TDBGridVzFindDlg::Shared(), nullptr) << "the next use makes a fresh one";
}

}  // namespace
