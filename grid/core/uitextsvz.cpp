#include "grid/core/uitextsvz.h"

#include "grid/core/gridenvvz.h"

namespace {
// The texts built into this program.
const char16_t* const BuiltInTexts[TViZevLanguageConsts::TextCount] = {
#define VZ_TEXT(Name, Text) Text,
#include "grid/core/uitextsvz.inc"
#undef VZ_TEXT
};

using TTextsVz = std::array<String, TViZevLanguageConsts::TextCount>;

// The process's texts, a part of the grid environment: the component keeps its identity, its texts
// are put back (the built-in ones when it was made since).
class TTextsPartVz : public TGridEnvironmentPartVz {
public:
    TTextsPartVz() {
        TLanguageResourceManagerVz* manager = GetLanguageResourceManagerVz();  // an earlier part: outlives the texts
        Texts = New<TViZevLanguageConsts>(nullptr);
        manager->AddLocalizableObject(Texts, Texts->ClassName(), QStringLiteral("ViZevLangConsts"), QStringLiteral("ENU"));
    }
    ~TTextsPartVz() override {
        GetLanguageResourceManagerVz()->DeleteLocalizableObject(Texts);
        Texts->Free();
    }
    std::any Save() const override {
        TTextsVz texts;
        for (int i = 0; i < TViZevLanguageConsts::TextCount; ++i)
            texts[std::size_t(i)] = Texts->Text(TViZevLanguageConsts::TTextIndex(i));
        return texts;
    }
    void Restore(const std::any& Saved) override {
        for (int i = 0; i < TViZevLanguageConsts::TextCount; ++i)
            Texts->SetText(TViZevLanguageConsts::TTextIndex(i),
                           Saved.has_value() ? std::any_cast<const TTextsVz&>(Saved)[std::size_t(i)]
                                             : QString::fromUtf16(BuiltInTexts[i]));
    }
    TViZevLanguageConsts* Texts = nullptr;  // owned
};
}  // namespace

TViZevLanguageConsts::TViZevLanguageConsts(TComponent* AOwner) : TComponent(AOwner) {
    for (int i = 0; i < TextCount; ++i) FTexts[static_cast<std::size_t>(i)] = QString::fromUtf16(BuiltInTexts[i]);
}

void TViZevLanguageConsts::Published(TPublished<TViZevLanguageConsts>& P) {
#define VZ_TEXT(Name, Text) P.String(#Name, &TViZevLanguageConsts::Name, &TViZevLanguageConsts::Set##Name);
#include "grid/core/uitextsvz.inc"
#undef VZ_TEXT
}

TViZevLanguageConsts* GetViZevLanguageConsts() { return GridEnvironmentVz().Part<TTextsPartVz>().Texts; }

// Out of line: each class's vtable and typeinfo have their home in this library.
TViZevLanguageConsts::~TViZevLanguageConsts() = default;
