/*
 * Exercises a language manager against form files in a temporary folder and against resources
 * registered in memory, and checks the built-in Russian texts. The usual path through a test is to
 * fill the manager's language list, register components or consumers, set the active abbreviation,
 * and then look at the texts and the call counters. An abbreviation has to be in the list before
 * it is activated, otherwise activation raises an exception. Fixture tests work on a manager and
 * texts component of their own, while registered resources are shared by the process, so the tests
 * that add them also remove them at their end.
 */
#include "grid/core/langmanvz.h"
#include "grid/core/uitextsvz.h"

#include "platform/gui/dialogs.h"
#include "platform/rtl/filer.h"
#include "platform/testing/scriptedresponder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Returns void because ASSERT_TRUE leaves the function with a plain return; a failed open is
// recorded, but the calling test runs on. The file is closed as f goes out of scope, so the data
// is on disk before the manager looks for it. An existing file of that name is overwritten.
void WriteFile(const QString& Path, const QByteArray& Data) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

// Sets just two texts. After a read, Language is 'English' and NoDataVz is 'No data', while the
// other texts keep their Russian values, which lets a test tell a read from no read.
const QByteArray EnglishForm =
    "object ViZevLanguageConsts: TViZevLanguageConsts\n"
    "  Language = 'English'\n"
    "  NoDataVz = 'No data'\n"
    "end\n";

// A texts component that counts the language-change calls it gets.
class TCountingTextsVz : public TViZevLanguageConsts, public ILanguageResourceConsumerVz {
    SDELKA_CLASS(TCountingTextsVz, TViZevLanguageConsts)
protected:
    // With the constructor and destructor protected, the tests create the object through New<> and
    // end it with Free().
    explicit TCountingTextsVz(TComponent* AOwner) : TViZevLanguageConsts(AOwner) {}
    ~TCountingTextsVz() override = default;

public:
    void ResourceLanguageChanged() override { ++Changes; }
    // Public so that a test can set it back to 0 after registration, which may already have caused
    // a call.
    int Changes = 0;
};

// A counting consumer that runs a step of its own as it hears (takes itself or another one off).
class TSteppingTextsVz : public TCountingTextsVz {
    SDELKA_CLASS(TSteppingTextsVz, TCountingTextsVz)
protected:
    explicit TSteppingTextsVz(TComponent* AOwner) : TCountingTextsVz(AOwner) {}
    ~TSteppingTextsVz() override = default;

public:
    void ResourceLanguageChanged() override {
        // The count goes up before the step runs, so a call is counted even when the step takes
        // this very object off the manager.
        TCountingTextsVz::ResourceLanguageChanged();
        // OnHeard is empty until a test sets it, and calling an empty std::function throws.
        if (OnHeard) OnHeard();
    }
    std::function<void()> OnHeard;
};

// A private manager and texts component, so the process-wide ones are left alone.
struct LangFixture : ::testing::Test {
    // Both objects are raw pointers owned by the fixture. The destructor frees the manager first,
    // while Texts is still alive, so entries that refer to Texts do not outlive it. Dir is removed
    // after the destructor body, so the folder exists as long as the manager does.
    TLanguageResourceManagerVz* Manager = New<TLanguageResourceManagerVz>();
    TViZevLanguageConsts* Texts = New<TViZevLanguageConsts>(nullptr);
    QTemporaryDir Dir;
    ~LangFixture() override {
        Manager->Free();
        Texts->Free();
    }
    // The files must be written before the list is loaded, since the list is built from the files
    // found. Each file gets the same English form whatever its abbreviation, so activating RUS
    // from such a folder turns Language into 'English'.
    void UseFolderWith(std::initializer_list<const char*> Files) {
        for (const char* f : Files) WriteFile(QDir(Dir.path()).filePath(QString::fromLatin1(f)), EnglishForm);
        Manager->SetResourceFolderPath(Dir.path());
        Manager->LoadListOfAvailableLanguages(u"ViZevLangConsts"_S);
    }
};

}  // namespace

TEST(UiTextsVz, BuiltInTextsAreTheRussianOnes) {
    TViZevLanguageConsts* t = GetViZevLanguageConsts();
    // Two calls must give the same object, because the process shares one set of texts.
    EXPECT_EQ(t, GetViZevLanguageConsts());
    EXPECT_EQ(t->Language(), u"Russian"_S);
    EXPECT_TRUE(t->MemoEditWin_Caption().isEmpty());
    EXPECT_EQ(t->DuplicateVarNameVz(), u"Переменная с именем '%s' уже присутствует в Коллекции"_S);
    EXPECT_EQ(t->FindDialogStringNotFoundMessage(), u"Строка \"%s\" не найдена."_S);
    EXPECT_EQ(t->CancelButtonVz(), u"Отмена"_S);
    EXPECT_EQ(t->GridSelectionInfo_Evg(), u"Average"_S);
    EXPECT_EQ(t->PrintPageSetupDialog_PrNormalSize(), u"% от натуральной величины"_S);
    // "Cегодня" starts with the Latin capital C.
    ASSERT_FALSE(t->TodayVz().isEmpty());
    // The Latin and the Cyrillic capital look alike in an editor, so the first character is
    // compared by its code, apart from the rest of the word.
    EXPECT_EQ(t->TodayVz().at(0).unicode(), u'C');
    EXPECT_EQ(t->TodayVz().mid(1), u"егодня"_S);
}

TEST(UiTextsVz, EveryTextIsAPublishedStringPropertyInDeclarationOrder) {
    const TPropList& props = GetPropList(TViZevLanguageConsts::StaticClass());
    std::vector<String> own;
    // The property list also covers properties inherited from the base classes; the filter on
    // DeclaringClass keeps those out of the count and the order.
    for (PPropInfo p : props)
        if (p->DeclaringClass == TViZevLanguageConsts::StaticClass()) {
            EXPECT_EQ(p->Kind, pkString) << p->Name.toStdString();
            own.push_back(p->Name);
        }
    // An ASSERT rather than an EXPECT: front(), own[7] and back() below need a filled vector.
    ASSERT_EQ(own.size(), 250u);
    EXPECT_EQ(own.front(), u"Language"_S);
    EXPECT_EQ(own[7], u"PageOfPages"_S);
    EXPECT_EQ(own.back(), u"MemoEditWin_Caption"_S);
    // 249 texts are set; only the memo window's caption is empty.
    int empty = 0;
    for (const String& name : own)
        if (GetStrProp(GetViZevLanguageConsts(), name).isEmpty()) ++empty;
    EXPECT_EQ(empty, 1);
}

TEST(UiTextsVz, ProcessTextsAreRegisteredWithTheManager) {
    TViZevLanguageConsts* t = GetViZevLanguageConsts();
    TLanguageResourceManagerVz* m = GetLanguageResourceManagerVz();
    bool found = false;
    // The manager is shared by the process and may hold other entries, so the texts are searched
    // for by pointer instead of being expected at a fixed index.
    for (int i = 0; i < m->ResObjectCount(); ++i) {
        TResObjectVz* e = m->GetResObject(i);
        if (e->RefResObject != t) continue;
        found = true;
        EXPECT_EQ(e->ResourceName, u"TViZevLanguageConsts"_S);
        EXPECT_EQ(e->ExtResourceFileName, u"ViZevLangConsts"_S);
        // The registered default is ENU even though the built-in texts are Russian.
        EXPECT_EQ(e->DefaultResourceLanguage, u"ENU"_S);
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(m->ActiveLanguageAbbr().isEmpty());
}

TEST_F(LangFixture, ExternalFilesListKnownLanguagesOnly) {
    // Two of the five files count: rus, listed in upper case as RUS, and ENU. The abbreviation xyz
    // is no known language, Other.deu has a different base name, and deut has four letters.
    UseFolderWith({"ViZevLangConsts.rus.dfm", "ViZevLangConsts.ENU.dfm", "ViZevLangConsts.xyz.dfm",
                   "Other.deu.dfm", "ViZevLangConsts.deut.dfm"});
    QStringList list;
    for (int i = 0; i < Manager->LanguageList()->Count(); ++i) list << Manager->LanguageList()->Strings(i);
    // Sorted because the order in which the folder's files are listed is not part of what is
    // checked.
    list.sort();
    EXPECT_EQ(list, (QStringList{u"ENU"_S, u"RUS"_S}));
    EXPECT_EQ(Manager->IndexOfLanguage(u"RUS"_S) >= 0, true);
    EXPECT_EQ(Manager->IndexOfLanguage(u"rus"_S), -1);  // exact comparison
}

TEST_F(LangFixture, EmptyFolderPathBecomesResUnderTheCurrentDirectory) {
    const QString old = QDir::currentPath();
    QDir(Dir.path()).mkdir(u"Res"_S);
    WriteFile(QDir(Dir.path()).filePath(u"Res/ViZevLangConsts.rus.dfm"_S), EnglishForm);
    // The current directory belongs to the whole process. It is put back before the checks, so the
    // path the manager stored passes only if it does not depend on the current directory any more.
    QDir::setCurrent(Dir.path());
    Manager->LoadListOfAvailableLanguages(u"ViZevLangConsts"_S);
    QDir::setCurrent(old);
    EXPECT_EQ(QDir(Manager->ResourceFolderPath()), QDir(QDir(Dir.path()).filePath(u"Res"_S)));
    ASSERT_EQ(Manager->LanguageList()->Count(), 1);
    EXPECT_EQ(Manager->LanguageList()->Strings(0), u"RUS"_S);
}

TEST_F(LangFixture, ActivatingALanguageReadsItsFileOnce) {
    UseFolderWith({"ViZevLangConsts.rus.dfm"});
    // Texts is registered with ENU as its own language while none is active, so registration alone
    // reads no file.
    Manager->AddLocalizableObject(Texts, u"TViZevLanguageConsts"_S, u"ViZevLangConsts"_S, u"ENU"_S);
    EXPECT_EQ(Texts->NoDataVz(), u"Нет данных"_S);  // no language active: nothing read

    Manager->SetActiveLanguageAbbr(u"rus"_S);  // the list lookup ignores case
    // The abbreviation is kept as the caller wrote it, although the list holds it as RUS.
    EXPECT_EQ(Manager->ActiveLanguageAbbr(), u"rus"_S);
    EXPECT_EQ(Texts->Language(), u"English"_S);
    EXPECT_EQ(Texts->NoDataVz(), u"No data"_S);
    EXPECT_EQ(Texts->CancelButtonVz(), u"Отмена"_S);  // texts the file lacks stay

    // A marker set by hand: a second read of the file would put 'No data' back.
    Texts->SetNoDataVz(u"changed"_S);
    Manager->SetActiveLanguageAbbr(u"rus"_S);  // the same value: nothing is read again
    EXPECT_EQ(Texts->NoDataVz(), u"changed"_S);
}

// Covers three refusals: a language outside the list, a file read while no language is active, and
// a stream that holds no form. FAIL() returns from the test instead of throwing, so the catch
// blocks do not swallow it.
TEST_F(LangFixture, ActivationErrors) {
    UseFolderWith({"ViZevLangConsts.rus.dfm"});
    try {
        Manager->SetActiveLanguageAbbr(u"DEU"_S);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Language \"DEU\" is not supported"_S);
    }
    // The refused activation leaves the active language as it was, here empty; the next check
    // relies on that.
    EXPECT_TRUE(Manager->ActiveLanguageAbbr().isEmpty());
    try {
        Manager->ReadComponentExternalResource(Texts, u"ViZevLangConsts"_S);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"ActiveLanguage is not defined"_S);
    }
    TStringStream junk(u"no form here"_S);
    try {
        Manager->ReadComponentFromStream(Texts, &junk);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Invalid stream format."_S);
    }
}

TEST_F(LangFixture, MissingFileIsSilentAndConsumersAreStillNotified) {
    UseFolderWith({"ViZevLangConsts.rus.dfm"});
    auto* consumer = New<TCountingTextsVz>(nullptr);
    // No file has this base name, so activating RUS finds nothing to read for Texts: no exception
    // comes and the Russian texts remain.
    Manager->AddLocalizableObject(Texts, u"TViZevLanguageConsts"_S, u"NoSuchFile"_S, u"ENU"_S);
    Manager->AddChangeNotifyConsumer(consumer, u"ENU"_S);
    EXPECT_EQ(consumer->Changes, 0);  // no active language yet
    Manager->SetActiveLanguageAbbr(u"RUS"_S);
    EXPECT_EQ(Texts->Language(), u"Russian"_S);
    EXPECT_EQ(consumer->Changes, 1);
    // A consumer added while another language than its own is active hears at once.
    Manager->AddChangeNotifyConsumer(consumer, u"ENU"_S);
    EXPECT_EQ(consumer->Changes, 2);
    // RUS is both the active language and the one given for the consumer, so it is not called and
    // the count stays at 2.
    Manager->AddChangeNotifyConsumer(consumer, u"RUS"_S);
    EXPECT_EQ(consumer->Changes, 2);
    Manager->DeleteChangeNotifyConsumer(consumer);
    // Taking the same consumer off again must be accepted without an error.
    Manager->DeleteChangeNotifyConsumer(consumer);
    consumer->Free();
}

// A consumer that takes itself or another one off as it hears: every consumer still registered
// when the language changes hears once, the one taken off before its turn does not.
TEST_F(LangFixture, AConsumerTakenOffAsItHearsLeavesTheOthersNotified) {
    UseFolderWith({"ViZevLangConsts.rus.dfm", "ViZevLangConsts.ENU.dfm"});
    // The first round activates RUS and the second ENU. They have to differ, since setting the
    // language that is already active does nothing and no consumer would be called.
    for (const bool self : {true, false}) {
        SCOPED_TRACE(self ? "takes itself off" : "takes the last one off");
        TSteppingTextsVz* c[4];
        for (auto*& x : c) {
            x = New<TSteppingTextsVz>(nullptr);
            Manager->AddChangeNotifyConsumer(x, u"ENU"_S);
            x->Changes = 0;  // heard at once while another language is active
        }
        // Set only after all four are registered, so the call a consumer may get on registration
        // in the second round does not run the step too early.
        c[0]->OnHeard = [&] { Manager->DeleteChangeNotifyConsumer(self ? c[0] : c[3]); };
        Manager->SetActiveLanguageAbbr(self ? u"RUS"_S : u"ENU"_S);
        EXPECT_EQ(c[0]->Changes, 1);
        EXPECT_EQ(c[1]->Changes, 1);
        EXPECT_EQ(c[2]->Changes, 1);
        // In the second round c[0] is told first and takes c[3] off before its turn, so c[3] stays
        // at 0. This relies on consumers being told in the order they were added.
        EXPECT_EQ(c[3]->Changes, self ? 1 : 0);
        for (auto* x : c) {
            Manager->DeleteChangeNotifyConsumer(x);
            x->Free();
        }
    }
}

TEST_F(LangFixture, ReadErrorInATextFormIsShownAndEarlierTextsStay) {
    // Receives the message that the read error brings up, so the test can count it and no one has
    // to answer a dialog.
    TScriptedResponder responder;
    TResponderScope scope(&responder);
    // The unknown property stands between two known ones on purpose. Reading stops there: NoDataVz
    // before it is already set, while CancelButtonVz after it keeps its Russian text.
    TStringStream form(u"object ViZevLanguageConsts: TViZevLanguageConsts\n"
                       "  NoDataVz = 'Empty'\n"
                       "  NoSuchText = 'x'\n"
                       "  CancelButtonVz = 'Cancel'\n"
                       "end\n"_S);
    Manager->ReadComponentFromStream(Texts, &form);
    EXPECT_EQ(responder.MessageCount(), 1);
    EXPECT_EQ(Texts->NoDataVz(), u"Empty"_S);
    EXPECT_EQ(Texts->CancelButtonVz(), u"Отмена"_S);
}

// A damaged language file of one component: the other components still get the language, the
// consumers still hear of it, and the error comes to the caller afterwards.
TEST_F(LangFixture, ADamagedFileOfOneComponentLeavesTheOthersSwitched) {
    WriteFile(QDir(Dir.path()).filePath(u"Broken.ENU.dfm"_S), QByteArray("\x01\x02 not a form", 14));
    WriteFile(QDir(Dir.path()).filePath(u"ViZevLangConsts.ENU.dfm"_S), EnglishForm);
    Manager->SetResourceFolderPath(Dir.path());
    // The list is filled by hand because this test does not load it from the folder, and ENU must
    // be in it to be activated.
    Manager->LanguageList()->Add(u"ENU"_S);
    auto* broken = New<TViZevLanguageConsts>(nullptr);
    auto* listener = New<TCountingTextsVz>(nullptr);
    // Registered ahead of Texts, so its failure comes first. If the exception left the loop at
    // once, neither Texts nor the listener would be reached.
    Manager->AddLocalizableObject(broken, u"TViZevLanguageConsts"_S, u"Broken"_S, u"RUS"_S);
    Manager->AddLocalizableObject(Texts, u"TViZevLanguageConsts"_S, u"ViZevLangConsts"_S, u"RUS"_S);
    Manager->AddChangeNotifyConsumer(listener, u"ENU"_S);
    try {
        Manager->SetActiveLanguageAbbr(u"ENU"_S);
        // ADD_FAILURE lets the test go on, so the checks and the clean-up below still run.
        ADD_FAILURE() << "the damaged file was not reported";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Invalid stream format."_S);
    }
    // The new language counts as active although the call ended in an exception.
    EXPECT_EQ(Manager->ActiveLanguageAbbr(), u"ENU"_S);
    EXPECT_EQ(Texts->Language(), u"English"_S);
    EXPECT_EQ(broken->Language(), u"Russian"_S);
    EXPECT_EQ(listener->Changes, 1);
    Manager->DeleteLocalizableObject(broken);
    Manager->DeleteLocalizableObject(Texts);
    broken->Free();
    listener->Free();
}

TEST_F(LangFixture, BinaryFormStreamsAreReadToo) {
    auto* source = New<TViZevLanguageConsts>(nullptr);
    source->SetName(u"ViZevLanguageConsts"_S);
    source->SetOKButtonVz(u"Хорошо"_S);
    TMemoryStream binary;
    WriteComponentToStream(&binary, source);
    // The source is freed before the read, so the text checked below can come only from the
    // stream.
    source->Free();
    // Writing leaves the position at the end; without the rewind there would be nothing to read.
    binary.SetPosition(0);
    Manager->ReadComponentFromStream(Texts, &binary);
    EXPECT_EQ(Texts->OKButtonVz(), u"Хорошо"_S);
}

// Names are matched without regard to case, and the three letters after the underscore become the
// list entry. Of the first four names, _RUS and _DEU are listed; the one without a suffix and the
// one ending in _RUSX are passed over.
TEST_F(LangFixture, EmbeddedResourcesAreListedAndReadByClassName) {
    RegisterLanguageResourceVz(u"TVIZEVLANGUAGECONSTS_RUS"_S, EnglishForm);
    RegisterLanguageResourceVz(u"TViZevLanguageConsts_DEU"_S,
                               "object ViZevLanguageConsts: TViZevLanguageConsts\n  Language = 'German'\nend\n");
    RegisterLanguageResourceVz(u"TVIZEVLANGUAGECONSTS"_S, EnglishForm);
    RegisterLanguageResourceVz(u"TVIZEVLANGUAGECONSTS_RUSX"_S, EnglishForm);
    Manager->SetResourcePlacement(lrpEmbeddedVz);
    Manager->LoadListOfAvailableLanguages(u"TViZevLanguageConsts"_S);
    ASSERT_EQ(Manager->LanguageList()->Count(), 2);
    EXPECT_EQ(Manager->LanguageList()->Strings(0), u"RUS"_S);
    EXPECT_EQ(Manager->LanguageList()->Strings(1), u"DEU"_S);

    // Resources are read by the component's own class name.
    RegisterLanguageResourceVz(u"TCountingTextsVz_RUS"_S, EnglishForm);
    RegisterLanguageResourceVz(u"TCountingTextsVz_DEU"_S,
                               "object ViZevLanguageConsts: TViZevLanguageConsts\n  Language = 'German'\nend\n");
    auto* consumer = New<TCountingTextsVz>(nullptr);
    // The built-in texts are in the default language: not read on registration ...
    Manager->SetActiveLanguageAbbr(u"DEU"_S);
    // The active language equals the one given here as the component's own, so the DEU resource is
    // left unread and Language stays 'Russian'.
    Manager->AddLocalizableObject(consumer, u"x"_S, u"x"_S, u"DEU"_S);
    EXPECT_EQ(consumer->Language(), u"Russian"_S);
    // ... but read when another language is activated, and told about it.
    Manager->SetActiveLanguageAbbr(u"RUS"_S);
    // The RUS resource carries the English form, so 'English' shows that it was read.
    EXPECT_EQ(consumer->Language(), u"English"_S);
    // The component was never added as a consumer; it is told because it is a registered component
    // that implements the consumer interface.
    EXPECT_GE(consumer->Changes, 1);
    Manager->SetActiveLanguageAbbr(u"DEU"_S);  // the refresh reads every entry
    EXPECT_EQ(consumer->Language(), u"German"_S);

    Manager->DeleteLocalizableObject(consumer);
    consumer->Free();
    // These are the six names registered above. Any left behind would still be there for later
    // tests in the process.
    for (const char16_t* n : {u"TVIZEVLANGUAGECONSTS_RUS", u"TViZevLanguageConsts_DEU", u"TVIZEVLANGUAGECONSTS",
                              u"TVIZEVLANGUAGECONSTS_RUSX", u"TCountingTextsVz_RUS", u"TCountingTextsVz_DEU"})
        UnregisterLanguageResourceVz(String::fromUtf16(n));
}

// A component told of its new texts may take itself, or one read before it, off the manager: the
// entries registered behind it are still read and told.
TEST_F(LangFixture, AComponentTakenOffAsItsTextsAreReadLeavesTheOthersSwitched) {
    RegisterLanguageResourceVz(u"TSteppingTextsVz_RUS"_S, EnglishForm);
    RegisterLanguageResourceVz(u"TCountingTextsVz_RUS"_S, EnglishForm);
    Manager->SetResourcePlacement(lrpEmbeddedVz);
    for (bool itself : {true, false}) {
        SCOPED_TRACE(itself ? "takes itself off" : "takes an earlier one off");
        Manager->LanguageList()->Clear();
        Manager->LanguageList()->Add(u"RUS"_S);
        Manager->LanguageList()->Add(u"ENU"_S);
        // Starts each round in ENU so that RUS is a real change later. No ENU resource is
        // registered for these classes, so adding the components leaves their counters at 0 and
        // the checks count the switch to RUS alone.
        Manager->SetActiveLanguageAbbr(u"ENU"_S);
        auto* earlier = New<TCountingTextsVz>(nullptr);
        auto* stepping = New<TSteppingTextsVz>(nullptr);
        auto* behind = New<TCountingTextsVz>(nullptr);
        if (!itself) Manager->AddLocalizableObject(earlier, u"x"_S, u"x"_S, u"RUS"_S);
        Manager->AddLocalizableObject(stepping, u"x"_S, u"x"_S, u"RUS"_S);
        Manager->AddLocalizableObject(behind, u"x"_S, u"x"_S, u"RUS"_S);
        // The entry removed lies at or before the one being handled, so those behind it move up by
        // one; a plain walk by index would then skip the last component.
        stepping->OnHeard = [&, itself] { Manager->DeleteLocalizableObject(itself ? stepping : earlier); };
        Manager->SetActiveLanguageAbbr(u"RUS"_S);
        EXPECT_EQ(stepping->Changes, 1);
        EXPECT_EQ(behind->Language(), u"English"_S);
        EXPECT_EQ(behind->Changes, 1);
        // When stepping takes itself off, two were registered and one is left. Otherwise three
        // were registered, earlier goes, and two are left.
        EXPECT_EQ(Manager->ResObjectCount(), itself ? 1 : 2);
        for (TComponent* c : std::initializer_list<TComponent*>{earlier, stepping, behind}) {
            // Also called for components that are no longer registered, or never were, which the
            // manager has to accept.
            Manager->DeleteLocalizableObject(c);
            c->Free();
        }
        Manager->SetActiveLanguageAbbr(u"ENU"_S);
    }
    UnregisterLanguageResourceVz(u"TSteppingTextsVz_RUS"_S);
    UnregisterLanguageResourceVz(u"TCountingTextsVz_RUS"_S);
}

TEST_F(LangFixture, RegisteringAndDeletingLocalizableObjects) {
    auto* other = New<TViZevLanguageConsts>(nullptr);
    Manager->AddLocalizableObject(Texts, u"a"_S, u"a"_S, u"ENU"_S);
    Manager->AddLocalizableObject(other, u"b"_S, u"b"_S, u"ENU"_S);
    Manager->AddLocalizableObject(Texts, u"c"_S, u"c"_S, u"ENU"_S);
    EXPECT_EQ(Manager->ResObjectCount(), 3);
    // Removes both entries of Texts, the one added as a and the one added as c, so the count drops
    // from 3 to 1.
    Manager->DeleteLocalizableObject(Texts);
    ASSERT_EQ(Manager->ResObjectCount(), 1);
    EXPECT_EQ(Manager->GetResObject(0)->RefResObject, other);
    Manager->DeleteLocalizableObject(other);
    other->Free();
}

// Components freed while still registered (a form closed without taking its texts or its
// consumer off): a later language change passes over them and still reaches the living ones.
TEST_F(LangFixture, ComponentsFreedWithoutBeingTakenOffArePassedOver) {
    for (TLanguageResourcePlacementVz placement : {lrpExternalVz, lrpEmbeddedVz}) {
        SCOPED_TRACE(placement == lrpExternalVz ? "files" : "built-in resources");
        RegisterLanguageResourceVz(u"TViZevLanguageConsts_RUS"_S, EnglishForm);
        RegisterLanguageResourceVz(u"TCountingTextsVz_RUS"_S, EnglishForm);
        auto* gone = New<TCountingTextsVz>(nullptr);
        auto* goneConsumer = New<TCountingTextsVz>(nullptr);
        auto* living = New<TCountingTextsVz>(nullptr);
        auto* texts = New<TViZevLanguageConsts>(nullptr);
        // Each round has a manager of its own, so entries of freed components from the first round
        // cannot affect the second.
        auto* manager = New<TLanguageResourceManagerVz>();
        manager->SetResourcePlacement(placement);
        manager->SetResourceFolderPath(Dir.path());
        WriteFile(QDir(Dir.path()).filePath(u"ViZevLangConsts.rus.dfm"_S), EnglishForm);
        manager->LanguageList()->Add(u"RUS"_S);
        // With files the third argument gives the base name of the file, while embedded resources
        // are found by class name. One registration therefore serves both placements.
        manager->AddLocalizableObject(gone, u"x"_S, u"ViZevLangConsts"_S, u"ENU"_S);
        manager->AddLocalizableObject(texts, u"x"_S, u"ViZevLangConsts"_S, u"ENU"_S);
        manager->AddChangeNotifyConsumer(goneConsumer, u"ENU"_S);
        manager->AddChangeNotifyConsumer(living, u"ENU"_S);
        // Freed while the manager still has them registered, and each stands ahead of a living
        // one, so the switch has to get past them to reach texts and living.
        gone->Free();
        goneConsumer->Free();

        manager->SetActiveLanguageAbbr(u"RUS"_S);
        EXPECT_EQ(texts->Language(), u"English"_S);
        EXPECT_EQ(living->Changes, 1);
        manager->DeleteChangeNotifyConsumer(living);
        living->Changes = 0;
        // ENU must be in the list or the next activation would raise an exception. There is no ENU
        // file or resource here, so only the notification matters.
        manager->LanguageList()->Add(u"ENU"_S);
        manager->SetActiveLanguageAbbr(u"ENU"_S);
        EXPECT_EQ(living->Changes, 0);  // taken off: not told any more

        manager->Free();
        living->Free();
        texts->Free();
        UnregisterLanguageResourceVz(u"TViZevLanguageConsts_RUS"_S);
        UnregisterLanguageResourceVz(u"TCountingTextsVz_RUS"_S);
    }
}

TEST_F(LangFixture, AutoselectLanguageForALocale) {
    struct Case {
        std::initializer_list<const char16_t*> List;
        LongWord LCID;
        const char16_t* Result;
    };
    // An exact match for the locale wins, then its primary language, then ENU, and otherwise the
    // result is empty. For 0x0807 the low ten bits give 0x07, German: with DES in the list the
    // exact match is taken, without it DEU. For 0x0419 a list of FRA and ENU gives ENU, and FRA
    // alone gives nothing.
    const Case cases[] = {
        {{u"RUS", u"ENU"}, 0x0419, u"RUS"},
        {{u"DEU", u"ENU"}, 0x0807, u"DEU"},  // German (Switzerland): its primary language
        {{u"DES", u"DEU"}, 0x0807, u"DES"},
        {{u"FRA", u"ENU"}, 0x0419, u"ENU"},
        {{u"FRA"}, 0x0419, u""},
        {{}, 0x0419, u""},
    };
    for (const Case& c : cases) {
        Manager->LanguageList()->Clear();
        for (const char16_t* a : c.List) Manager->LanguageList()->Add(String::fromUtf16(a));
        EXPECT_EQ(Manager->AutoselectLanguage(c.LCID), String::fromUtf16(c.Result)) << c.LCID;
    }
    Manager->LanguageList()->Clear();
    Manager->LanguageList()->Add(u"RUS"_S);
    EXPECT_EQ(Manager->AutoselectLanguage(), u"RUS"_S);  // the thread's locale is Russian
    // The handler has the last word: its ENU is returned although the list holds RUS alone.
    Manager->OnAutoselectLanguage = [](TObject*, String& Abbr) { Abbr = u"ENU"_S; };
    EXPECT_EQ(Manager->AutoselectLanguage(), u"ENU"_S);
    EXPECT_EQ(Manager->GetNativeLanguageName(u"RUS"_S), u"русский"_S);
    // An unknown abbreviation gives an empty string, not an exception.
    EXPECT_EQ(Manager->GetNativeLanguageName(u"XYZ"_S), String());
    EXPECT_EQ(Manager->GetSuffixForLocale(0x0409), u"ENU"_S);
}
