/*
 * Checks how layout settings are held in memory and how a form's placement is saved and restored.
 * Settings form a tree of keyed values that owns its child nodes, with a comparer that orders
 * column nodes by their stored index. A registry maps a target class to the interceptor class that
 * stands in for it during storage. The form interceptor's getters read the live form, while its
 * setters only hold values until Readed applies them together, rescaled to the screen. The
 * registry, the screen resolution and the registry's storage file are shared by the whole process,
 * so tests that change them must undo it.
 */
#include "grid/base/propstorevz.h"

#include "platform/rtl/inifiles.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/registry.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>

namespace {

// Objects made with New are released through Free, so the smart pointer must not use its default
// delete.
struct FreeObj {
    void operator()(TObject* o) const { o->Free(); }
};
// Holds an object the test itself must release. A node accepted by another node's Add belongs to
// that tree and must not be wrapped as well, or it would be freed twice.
template <class T>
using Owned = std::unique_ptr<T, FreeObj>;

// Counts live instances, to see a tree free everything it holds.
class TCountedNodeVz : public TSettingsKeeperVz {
public:
    // Shared by all tests that use the class, so a test sets it to 0 before making its first node.
    static int Alive;
    TCountedNodeVz() { ++Alive; }
    ~TCountedNodeVz() override { --Alive; }
};
int TCountedNodeVz::Alive = 0;

// Makes a column's settings, with the index left out on request to try the comparer on a node that
// lacks it. The node has no owner until the caller adds it to a tree.
TSettingsKeeperVz* ColumnNode(int ColIndex, bool WithIndex = true) {
    auto* n = New<TSettingsKeeperVz>();
    if (WithIndex) n->Add(u"ColIndex"_S, ColIndex);
    n->Add(u"Width"_S, 64);
    return n;
}

// The screen resolution for the length of a test.
struct PixelsPerInchScope {
    // Member initialisers run before the constructor body, so this holds the old resolution before
    // the new one is set.
    int Saved = Screen->PixelsPerInch();
    explicit PixelsPerInchScope(int Value) { Screen->SetPixelsPerInch(Value); }
    ~PixelsPerInchScope() { Screen->SetPixelsPerInch(Saved); }
};

// What a storage mechanism does with an interceptor: its stored published properties as texts,
// keyed by property name, and back.
template <class WriteFn>
void WriteInterceptor(TStoragePropertyInterceptor* I, WriteFn&& Write) {
    // Only properties that report themselves stored are read, which keeps the write-only ones out
    // of the file.
    for (PPropInfo p : GetPropList(I))
        if (p->IsStored(I)) Write(p->Name, GetPropText(I, p->Name));
}

}  // namespace

TEST(SettingsKeeperVz, TypedReadsOfValues) {
    Owned<TSettingsKeeperVz> node(New<TSettingsKeeperVz>());
    node->Add(u"ColWidth"_S, 120);
    node->Add(u"Visible"_S, u"True"_S);
    node->Add(u"Rows"_S, u"42"_S);
    node->Add(u"Columns"_S, New<TSettingsKeeperVz>());

    struct Case {
        const char16_t* Key;
        bool HasString;
        const char16_t* Text;
        bool HasInteger;
        Integer Number;
    };
    // A number stored as text answers both reads, as Rows does, but an integer is not offered as
    // text. A child node answers neither.
    const Case cases[] = {
        {u"ColWidth", false, u"", true, 120},
        {u"Visible", true, u"True", false, 0},
        {u"Rows", true, u"42", true, 42},
        {u"Columns", false, u"", false, 0},
        {u"colwidth", false, u"", false, 0},  // keys compare with case
        {u"Absent", false, u"", false, 0},
    };
    for (const Case& c : cases) {
        const String key = String::fromUtf16(c.Key);
        // Both start with values no case expects. A failed string read must replace "junk" with an
        // empty text; what a failed integer read leaves behind is not checked.
        String text = u"junk"_S;
        Integer number = -1;
        EXPECT_EQ(node->TryGetStringValue(key, text), c.HasString) << key.toStdString();
        EXPECT_EQ(text, String::fromUtf16(c.Text)) << key.toStdString();  // emptied when absent
        EXPECT_EQ(node->TryGetIntegerValue(key, number), c.HasInteger) << key.toStdString();
        if (c.HasInteger) {
            EXPECT_EQ(number, c.Number);
        }
    }

    TSettingsKeeperVz* child = nullptr;
    EXPECT_TRUE(node->TryGetSubsettingsValue(u"Columns"_S, child));
    EXPECT_NE(child, nullptr);
    // Unlike the string read, a failed read of a subtree leaves the variable alone. Starting from
    // a known pointer makes that visible.
    TSettingsKeeperVz* untouched = child;
    EXPECT_FALSE(node->TryGetSubsettingsValue(u"ColWidth"_S, untouched));
    EXPECT_EQ(untouched, child);
    // The untyped read gives the stored object itself, a string being boxed in a TStringObject. It
    // still belongs to the node, so it is not freed here.
    TObject* any = nullptr;
    EXPECT_TRUE(node->TryGetValue(u"Visible"_S, any));
    ASSERT_TRUE(any && any->Is<TStringObject>());
    EXPECT_EQ(static_cast<TStringObject*>(any)->ToString(), u"True"_S);
    EXPECT_EQ(node->ToArray().size(), 4u);
}

TEST(SettingsKeeperVz, KeysDifferingInCaseAndDuplicates) {
    Owned<TSettingsKeeperVz> node(New<TSettingsKeeperVz>());
    node->Add(u"Width"_S, 1);
    node->Add(u"width"_S, 2);
    Integer v = 0;
    ASSERT_TRUE(node->TryGetIntegerValue(u"width"_S, v));
    EXPECT_EQ(v, 2);
    // A duplicate key is refused whatever the type of the new value, and the first value stays:
    // Width is still 1 and the count still 2.
    EXPECT_THROW(node->Add(u"Width"_S, 3), EListError);
    EXPECT_THROW(node->Add(u"Width"_S, u"x"_S), EListError);
    ASSERT_TRUE(node->TryGetIntegerValue(u"Width"_S, v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(node->ToArray().size(), 2u);
    // A refused child stays the caller's.
    auto* child = New<TSettingsKeeperVz>();
    EXPECT_THROW(node->Add(u"Width"_S, child), EListError);
    // Add threw before taking ownership, so without this call the node would leak.
    child->Free();
}

TEST(SettingsKeeperVz, FreeingTheRootFreesTheWholeTree) {
    TCountedNodeVz::Alive = 0;
    {
        // Only the root is held here. Three nodes are alive inside the block, and none may be left
        // after it, which needs the freeing to reach the grandchild through the child.
        Owned<TSettingsKeeperVz> root(New<TCountedNodeVz>());
        auto* child = New<TCountedNodeVz>();
        auto* grandchild = New<TCountedNodeVz>();
        grandchild->Add(u"Text"_S, u"x"_S);
        child->Add(u"Grandchild"_S, grandchild);
        root->Add(u"Child"_S, child);
        EXPECT_EQ(TCountedNodeVz::Alive, 3);
    }
    EXPECT_EQ(TCountedNodeVz::Alive, 0);
}

// Remove frees the value, while Extract hands it to the caller. The live count goes from 3 to 2
// with Remove, stays 2 with Extract, falls to 1 when b is freed by hand and to 0 with Clear.
TEST(SettingsKeeperVz, DictionaryFreesRemovedValuesButNotExtractedOnes) {
    TCountedNodeVz::Alive = 0;
    Owned<TSettingsKeeperDicVz> dic(New<TSettingsKeeperDicVz>());
    dic->Add(u"a"_S, New<TCountedNodeVz>());
    dic->Add(u"b"_S, New<TCountedNodeVz>());
    dic->Add(u"c"_S, New<TCountedNodeVz>());
    dic->Remove(u"a"_S);
    EXPECT_EQ(TCountedNodeVz::Alive, 2);
    TObject* b = dic->Extract(u"b"_S);
    EXPECT_EQ(TCountedNodeVz::Alive, 2);
    TObject* c = nullptr;
    EXPECT_TRUE(dic->TryGetValue(u"c"_S, c));  // the index survives the removals
    EXPECT_EQ(dic->Count(), 1);
    b->Free();
    dic->Clear();
    EXPECT_EQ(TCountedNodeVz::Alive, 0);
}

TEST(SettingsKeeperVz, ComparerOrdersColumnsByColIndex) {
    Owned<TSettingsKeeperVz> columns(New<TSettingsKeeperVz>());
    columns->Add(u"Qty"_S, ColumnNode(2));
    // This column has no ColIndex, yet it must sort ahead of Price, whose index is 1.
    columns->Add(u"Name"_S, ColumnNode(0, false));
    columns->Add(u"Price"_S, ColumnNode(1));
    std::vector<TSettingsPairVz> pairs = columns->ToArray();
    auto* cmp = TSettingsKeeperVzCollectionByIndexComparer::Ordinal();
    // The comparer is one shared instance, so callers must not free it.
    EXPECT_EQ(cmp, TSettingsKeeperVzCollectionByIndexComparer::Ordinal());
    std::sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) { return cmp->Compare(a, b) < 0; });
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].Key, u"Name"_S);
    EXPECT_EQ(pairs[1].Key, u"Price"_S);
    EXPECT_EQ(pairs[2].Key, u"Qty"_S);
    EXPECT_TRUE(cmp->Equals(pairs[0], pairs[0]));
    EXPECT_EQ(cmp->GetHashCode(pairs[2]), 0);

    Owned<TSettingsKeeperVz> node(New<TSettingsKeeperVz>());
    node->Add(u"Width"_S, 5);
    // The pair refers to a value owned by node, so node has to outlive it. That value is an
    // integer and not a settings node, and the comparer rejects it with an exception instead of
    // giving it some order.
    const TSettingsPairVz notANode = node->ToArray().front();
    EXPECT_THROW(cmp->Compare(notANode, pairs[0]), EInvalidCast);
}

// Indexes read from a damaged layout may be any number: the order still follows them.
TEST(SettingsKeeperVz, ComparerKeepsTheOrderOfExtremeIndexes) {
    Owned<TSettingsKeeperVz> columns(New<TSettingsKeeperVz>());
    // A plain subtraction would overflow here: 2147483647 - (-2147483648) is 4294967295, which
    // does not fit an int and could come out with the wrong sign, breaking the sort.
    columns->Add(u"High"_S, ColumnNode(std::numeric_limits<int>::max()));
    columns->Add(u"Low"_S, ColumnNode(std::numeric_limits<int>::min()));
    columns->Add(u"One"_S, ColumnNode(1));
    std::vector<TSettingsPairVz> pairs = columns->ToArray();
    auto* cmp = TSettingsKeeperVzCollectionByIndexComparer::Ordinal();
    std::map<String, TSettingsPairVz> by;
    // Looked up by key because the order in which ToArray lists the pairs is not relied on.
    for (const auto& p : pairs) by[p.Key] = p;
    EXPECT_GT(cmp->Compare(by[u"High"_S], by[u"Low"_S]), 0);
    EXPECT_LT(cmp->Compare(by[u"Low"_S], by[u"High"_S]), 0);
    EXPECT_GT(cmp->Compare(by[u"One"_S], by[u"Low"_S]), 0);
    // A difference that fits is returned as it is, here -2147483646. One against Low would be
    // 2147483649, which does not fit, so only its sign is checked above.
    EXPECT_EQ(cmp->Compare(by[u"One"_S], by[u"High"_S]), 1 - std::numeric_limits<int>::max());
    std::sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) { return cmp->Compare(a, b) < 0; });
    EXPECT_EQ(pairs[0].Key, u"Low"_S);
    EXPECT_EQ(pairs[1].Key, u"One"_S);
    EXPECT_EQ(pairs[2].Key, u"High"_S);
}

TEST(PropertyInterceptorsVz, RegistryKeepsOnePairPerTargetClass) {
    auto count = [](TClass Target) {
        int n = 0;
        for (const auto& p : RegisteredClassPropertyInterceptorsVz())
            if (p.first == Target) ++n;
        return n;
    };
    auto interceptorOf = [](TClass Target) -> TClass {
        for (const auto& p : RegisteredClassPropertyInterceptorsVz())
            if (p.first == Target) return p.second;
        return nullptr;
    };
    EXPECT_EQ(interceptorOf(TCustomForm::StaticClass()), TFormStoragePropertyInterceptor::StaticClass());
    // Registering a class again replaces its interceptor and adds no second pair, so the count
    // stays 1.
    RegisterClassPropertyInterceptorVz(TCustomForm::StaticClass(), TStoragePropertyInterceptor::StaticClass());
    EXPECT_EQ(count(TCustomForm::StaticClass()), 1);
    EXPECT_EQ(interceptorOf(TCustomForm::StaticClass()), TStoragePropertyInterceptor::StaticClass());
    // Puts the form's own interceptor back, both for the checks below and for later tests, since
    // the registry outlives this one.
    RegisterClassPropertyInterceptorVz(TCustomForm::StaticClass(), TFormStoragePropertyInterceptor::StaticClass());
    EXPECT_EQ(count(TCustomForm::StaticClass()), 1);
    EXPECT_EQ(interceptorOf(TCustomForm::StaticClass()), TFormStoragePropertyInterceptor::StaticClass());

    // Interceptors are made from their class reference with the target.
    Owned<TForm> form(New<TForm>(nullptr));
    // The class is known only at run time, so the target goes through CreateObject. Declared after
    // the form, the interceptor is also freed before it.
    Owned<TObject> made(interceptorOf(TCustomForm::StaticClass())->CreateObject(form.get()));
    ASSERT_TRUE(made->Is<TFormStoragePropertyInterceptor>());
    EXPECT_EQ(static_cast<TStoragePropertyInterceptor*>(made.get())->Target(), form.get());
    EXPECT_TRUE(static_cast<TStoragePropertyInterceptor*>(made.get())->NeedIntercept());
}

TEST(PropertyInterceptorsVz, FormPlacementIsRescaledToTheScreen) {
    Owned<TForm> form(New<TForm>(nullptr));
    form->SetBounds(100, 50, 400, 300);
    // Any centring value would do: the check further down needs a position that the restore has to
    // change.
    form->SetPosition(poScreenCenter);
    {
        // Lives only for this block, so the original resolution is back before 144 is set for the
        // rest of the test.
        PixelsPerInchScope dpi(96);
        Owned<TFormStoragePropertyInterceptor> saved(New<TFormStoragePropertyInterceptor>(form.get()));
        EXPECT_EQ(saved->PixelsPerInch(), 96);
        EXPECT_EQ(saved->Left(), 100);
        EXPECT_EQ(saved->Width(), 400);
    }
    PixelsPerInchScope dpi(144);
    Owned<TFormStoragePropertyInterceptor> reader(New<TFormStoragePropertyInterceptor>(form.get()));
    // Says at which resolution the values below were saved. Against the screen's 144 the factor is
    // 144 / 96 = 1.5, so left 100 becomes 150, top 50 becomes 75 and width 400 becomes 600.
    reader->SetPixelsPerInch(96);
    reader->SetLeft(100);
    reader->SetTop(50);
    reader->SetWidth(400);
    reader->SetHeight(301);
    reader->Readed();
    EXPECT_EQ(form->BoundsRect(), Bounds(150, 75, 600, 452));  // 301 * 1.5 = 451.5 rounds up
    EXPECT_EQ(form->Position(), poDesigned);  // a restored position is not centred again

    // Readers answer the form's placement, not what was written into the interceptor.
    reader->SetLeft(1);
    EXPECT_EQ(reader->Left(), 150);
    // Without a target the getters answer 0 and the placement is an empty rectangle, so callers
    // need no null check of their own.
    Owned<TFormStoragePropertyInterceptor> orphan(New<TFormStoragePropertyInterceptor>(nullptr));
    EXPECT_EQ(orphan->Width(), 0);
    orphan->Readed();  // no target: only the stored values change
    EXPECT_EQ(orphan->GetNotmalFormPlacement(), TRect());
}

TEST(PropertyInterceptorsVz, AFormFreedFirstLeavesTheInterceptorWithoutTarget) {
    // A raw pointer on purpose: the form is freed by hand while the interceptor still lives. The
    // interceptor must notice and drop its target, or the calls after that would read freed
    // memory.
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(100, 50, 400, 300);
    Owned<TFormStoragePropertyInterceptor> reader(New<TFormStoragePropertyInterceptor>(form));
    EXPECT_EQ(reader->Target(), form);
    form->Free();
    EXPECT_EQ(reader->Target(), nullptr);
    EXPECT_EQ(reader->Left(), 0);
    reader->SetLeft(10);
    reader->Readed();  // nothing to place
    EXPECT_EQ(reader->Width(), 0);
}

// With neither Left nor Top written there is no position to restore, so the form keeps its
// centring. PixelsPerInch is not written either, and the width arrives unscaled.
TEST(PropertyInterceptorsVz, SizeAloneKeepsTheCentringRule) {
    Owned<TForm> form(New<TForm>(nullptr));
    form->SetPosition(poDesktopCenter);
    Owned<TFormStoragePropertyInterceptor> reader(New<TFormStoragePropertyInterceptor>(form.get()));
    reader->SetWidth(500);
    reader->SetHeight(200);
    reader->Readed();
    EXPECT_EQ(form->Width(), 500);
    EXPECT_EQ(form->Position(), poDesktopCenter);
}

// The restored bounds go to the form's normal placement and do not end the maximised state. Left
// and Width then answer that normal placement, 10 and 300, not the size of the maximised window.
TEST(PropertyInterceptorsVz, MaximisedFormKeepsItsStateAndGetsANormalPlacement) {
    Owned<TForm> form(New<TForm>(nullptr));
    form->SetWindowState(wsMaximized);
    Owned<TFormStoragePropertyInterceptor> reader(New<TFormStoragePropertyInterceptor>(form.get()));
    EXPECT_EQ(reader->WindowState(), wsMaximized);
    reader->SetLeft(10);
    reader->SetTop(20);
    reader->SetWidth(300);
    reader->SetHeight(200);
    reader->Readed();
    EXPECT_EQ(form->WindowState(), wsMaximized);
    EXPECT_EQ(reader->Left(), 10);
    EXPECT_EQ(reader->Width(), 300);
}

TEST(PropertyInterceptorsVz, FormPlacementRoundTripThroughIniAndRegistry) {
    QTemporaryDir dir;
    const String iniName = QDir(dir.path()).filePath(u"layout.ini"_S);
    const String regName = QDir(dir.path()).filePath(u"registry.ini"_S);
    // Sends the registry classes to a file in the temporary directory, so both stores vanish with
    // the test.
    TRegistry::SetStorageFileName(regName);

    Owned<TForm> form(New<TForm>(nullptr));
    form->SetBounds(30, 40, 640, 480);
    {
        Owned<TFormStoragePropertyInterceptor> saver(New<TFormStoragePropertyInterceptor>(form.get()));
        TMemIniFile ini(iniName);
        WriteInterceptor(saver.get(), [&](const String& Name, const String& Value) {
            ini.WriteString(u"Form1"_S, Name, Value);
        });
        // TMemIniFile keeps its changes in memory. Without this call the objects opened later on
        // the same name would find no values.
        ini.UpdateFile();
        TRegIniFile reg(u"Software\\Sdelka\\Layout"_S);
        WriteInterceptor(saver.get(), [&](const String& Name, const String& Value) {
            reg.WriteString(u"Form1"_S, Name, Value);
        });
    }
    {
        TMemIniFile ini(iniName);
        Owned<TStringList> keys(New<TStringList>());
        ini.ReadSection(u"Form1"_S, keys.get());
        // Sorted so that the check does not depend on the order in which the properties are
        // listed.
        keys->Sort();
        EXPECT_EQ(keys->CommaText(), u"Height,Left,PixelsPerInch,Top,Width"_S);  // never the write-only ones
    }

    // Restores the form from each store, after it was moved elsewhere.
    auto restore = [&](auto&& Read) {
        // Moves the form away first; otherwise the final comparison would pass even if nothing had
        // been read.
        form->SetBounds(0, 0, 100, 100);
        Owned<TFormStoragePropertyInterceptor> reader(New<TFormStoragePropertyInterceptor>(form.get()));
        // PixelsPerInch is written last, after the bounds it applies to. That works because the
        // setters only hold their values, and the scaling waits for Readed.
        for (const char* name : {"Left", "Top", "Width", "Height", "PixelsPerInch"})
            SetPropText(reader.get(), QString::fromLatin1(name), Read(QString::fromLatin1(name)));
        reader->Readed();
        EXPECT_EQ(form->BoundsRect(), Bounds(30, 40, 640, 480));
    };
    // A new object is opened for each property, so the values come from the store and not from the
    // memory of the object that wrote them.
    restore([&](const String& Name) { return TMemIniFile(iniName).ReadString(u"Form1"_S, Name, String()); });
    restore([&](const String& Name) {
        return TRegIniFile(u"Software\\Sdelka\\Layout"_S).ReadString(u"Form1"_S, Name, String());
    });
    // The file name is process-wide and must not go on pointing into the directory that is deleted
    // at the end of this test.
    TRegistry::SetStorageFileName(String());
}
