/*
 * Checks the lists of named values, TDynVarsVz with Variants and TStringVarsVz with texts. Looking
 * up a missing name in the first returns a placeholder outside the list, and the first value
 * written to it makes it an item; several tests follow what this means for names, ownership and
 * change notices. Others cover copying, moving items between lists, streaming inside a component
 * and the text form. The last two let the change handler free the list in the middle of a write,
 * so there the lists are raw pointers instead of the owning ones used elsewhere.
 */
#include "grid/core/dynvarsvz.h"

#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Platform objects are released through Free. The default deleter would not even compile for the
// holder class below, whose destructor is protected.
struct FreeObj {
    void operator()(TObject* o) const { o->Free(); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeObj>;

// Builds the expected message for a name already in use. The name stands as the failing call wrote
// it: adding "a" next to an existing "A" reports "a".
const String DuplicateOf(const String& Name) {
    return u"Переменная с именем '"_S + Name + u"' уже присутствует в Коллекции"_S;
}

// Returns the message of the exception that Fn throws. If nothing is thrown, the marker text comes
// back and the comparison fails, so a missing exception cannot pass unnoticed.
template <class F>
String MessageOf(F&& Fn) {
    try {
        Fn();
    } catch (const Exception& e) {
        return e.Message();
    }
    return u"<no exception>"_S;
}

// A component that publishes a parameter list, as the grids publish DynProps.
class TDynPropsHolderVz : public TComponent {
    SDELKA_CLASS(TDynPropsHolderVz, TComponent)
protected:
    explicit TDynPropsHolderVz(TComponent* AOwner) : TComponent(AOwner), FVars(New<TDynVarsVz>(this)) {}
    ~TDynPropsHolderVz() override { FVars->Free(); }

public:
    // Registers the list under the name by which streaming writes it and finds it again. Without
    // this entry the values would not travel with the component.
    static void Published(TPublished<TDynPropsHolderVz>& P) {
        P.Object("DynProps", &TDynPropsHolderVz::DynProps, &TDynPropsHolderVz::SetDynProps);
    }
    TDynVarsVz* DynProps() const { return FVars; }
    // Copies the contents into the holder's own list. The holder never takes over the pointer, so
    // FVars stays the one list it created and frees.
    void SetDynProps(TDynVarsVz* Value) { FVars->Assign(Value); }

private:
    TDynVarsVz* FVars;
};

}  // namespace

TEST(DynVarsVz, WritingThroughTheLookupOfAMissingNameAddsTheItem) {
    Owned<TDynVarsVz> vars(New<TDynVarsVz>(nullptr));
    // A local object: the list may keep a reference to it but must not free it.
    TObject marker;
    vars->GetDynVar(u"Column"_S)->SetAsRefObject(&marker);
    ASSERT_EQ(vars->Count(), 1);
    EXPECT_EQ(vars->GetItem(0)->Name(), u"Column"_S);
    TDynVarVz* found = vars->GetDynVar(u"column"_S);
    EXPECT_EQ(found, vars->GetItem(0));
    EXPECT_EQ(found->AsRefObject(), &marker);
    EXPECT_FALSE(found->IsDummy());
}

// One placeholder serves all missing names, and each failed lookup renames it. Looking up "B"
// after "A" returns the same pointer, so the write through a is stored as "B" and "A" never
// exists. A pointer from a failed lookup is therefore good only until the next failed lookup.
TEST(DynVarsVz, MissingNamesShareOnePlaceholder) {
    Owned<TDynVarsVz> vars(New<TDynVarsVz>(nullptr));
    TDynVarVz* a = vars->GetDynVar(u"A"_S);
    // Typed reads of a placeholder give neutral values instead of an exception, so callers can
    // read an optional setting without asking first whether it exists.
    EXPECT_EQ(a->AsInteger(), 0);
    EXPECT_TRUE(a->IsNull());
    EXPECT_FALSE(a->AsBoolean());
    EXPECT_EQ(a->AsString(), String());
    EXPECT_EQ(a->AsRefObject(), nullptr);
    EXPECT_EQ(vars->Count(), 0);  // reading adds nothing

    TDynVarVz* b = vars->GetDynVar(u"B"_S);
    EXPECT_EQ(a, b);
    a->SetAsInteger(7);  // stored under the latest missing name
    ASSERT_EQ(vars->Count(), 1);
    EXPECT_EQ(vars->GetItem(0)->Name(), u"B"_S);
    EXPECT_EQ(vars->FindDynVar(u"b"_S)->AsInteger(), 7);
    EXPECT_EQ(vars->FindDynVar(u"A"_S), nullptr);
    EXPECT_NE(vars->GetDynVar(u"C"_S), a);  // a fresh placeholder took its place
}

// The same check guards creating, renaming and turning a placeholder into an item. A refused call
// must change nothing: the failed second "a" leaves one item, not a nameless leftover.
TEST(DynVarsVz, NamesAreUniqueWithoutRegardToCase) {
    Owned<TDynVarsVz> vars(New<TDynVarsVz>(nullptr));
    vars->CreateDynVar(u"A"_S, Variant(1));
    EXPECT_EQ(MessageOf([&] { vars->CreateDynVar(u"a"_S, Variant(2)); }), DuplicateOf(u"a"_S));
    EXPECT_EQ(vars->Count(), 1);

    TDynVarVz* b = vars->CreateDynVar(u"B"_S, Variant(2));
    EXPECT_EQ(MessageOf([&] { b->SetName(u"A"_S); }), DuplicateOf(u"A"_S));
    EXPECT_EQ(b->Name(), u"B"_S);
    b->SetName(u"b"_S);  // its own name in another case is allowed
    EXPECT_EQ(b->Name(), u"b"_S);

    // A placeholder whose name appeared in the list meanwhile stays a placeholder.
    TDynVarVz* dummy = vars->GetDynVar(u"C"_S);
    vars->CreateDynVar(u"c"_S, Variant(3));
    EXPECT_EQ(MessageOf([&] { dummy->SetAsInteger(4); }), DuplicateOf(u"C"_S));
    EXPECT_TRUE(dummy->IsDummy());
    EXPECT_EQ(vars->Count(), 3);
    // Renaming the placeholder is checked against its list, and it stays a placeholder.
    EXPECT_EQ(MessageOf([&] { vars->GetDynVar(u"D"_S)->SetName(u"A"_S); }), DuplicateOf(u"A"_S));
    // A free name is accepted, yet the count stays at 3 (A, b and c). Naming a placeholder does
    // not add it to the list; writing a value does.
    vars->GetDynVar(u"D"_S)->SetName(u"E"_S);
    EXPECT_EQ(vars->Count(), 3);
}

// IsNull is wider than a test for the Null Variant: zero, False and empty text answer True as
// well. It cannot tell a stored 0 from a missing value; VarExists or FindDynVar can.
TEST(DynVarsVz, IsNullAndTypedViews) {
    Owned<TDynVarsVz> vars(New<TDynVarsVz>(nullptr));
    struct Case {
        const char* Name;
        Variant Value;
        bool IsNull;
    };
    const Case cases[] = {
        {"zero", Variant(0), true},           {"empty text", Variant(u""_S), true},
        {"false", Variant(false), true},      {"zero float", Variant(0.0), true},
        {"null", Null(), true},               {"one", Variant(1), false},
        {"text", Variant(u"x"_S), false},     {"true", Variant(true), false},
        {"array", VarArrayOf({Variant(1)}), false},
    };
    for (const Case& c : cases) {
        TDynVarVz* v = vars->CreateDynVar(QString::fromLatin1(c.Name), c.Value);
        EXPECT_EQ(v->IsNull(), c.IsNull) << c.Name;
    }
    // The first typed write turns this placeholder into an item, so v stays valid for the writes
    // that follow. Each writer also sets the type of the Variant, whatever was stored before.
    TDynVarVz* v = vars->GetDynVar(u"typed"_S);
    v->SetAsFloat(2.5);
    EXPECT_EQ(VarType(v->Value()), varDouble);
    EXPECT_EQ(v->AsString(), u"2,5"_S);
    v->SetAsDateTime(45000.25);
    EXPECT_EQ(VarType(v->Value()), varDate);
    EXPECT_DOUBLE_EQ(v->AsDateTime(), 45000.25);
    v->SetAsCurrency(Currency(12.34));
    EXPECT_EQ(VarType(v->Value()), varCurrency);
    v->SetAsBoolean(true);
    EXPECT_EQ(VarType(v->Value()), varBoolean);
    // A Variant True converts to the integer -1, not 1. Code that compares the number with 1 would
    // miss it.
    EXPECT_EQ(v->AsInteger(), -1);
    v->SetAsString(u"abc"_S);
    EXPECT_THROW(v->AsInteger(), EVariantError);
}

TEST(DynVarsVz, ChangeNotification) {
    Owned<TDynVarsVz> vars(New<TDynVarsVz>(nullptr));
    int changes = 0;
    TObject* sender = nullptr;
    vars->OnChange = [&](TObject* S) {
        ++changes;
        sender = S;
    };
    TDynVarVz* v = vars->CreateDynVar(u"X"_S, Variant(u"a"_S));
    // Creating an item notifies more than once (adding, naming, setting the value), so this asks
    // only for at least one notice. The counter is then reset to make the later numbers exact.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(sender, vars.get());
    changes = 0;
    v->SetAsString(u"b"_S);
    EXPECT_EQ(changes, 0);  // the text writer does not notify
    v->SetValue(Variant(u"b"_S));
    EXPECT_EQ(changes, 1);  // the Variant writer does, even with the same value
    // Clearing leaves the value Empty rather than Null and sends no notice. After it, as after the
    // text writer, a listener does not know that the value has changed.
    v->Clear();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(VarIsEmpty(v->Value()));
    vars->DeleteDynVar(u"x"_S);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(vars->Count(), 0);
}

TEST(DynVarsVz, MovingAndDetachingItems) {
    Owned<TDynVarsVz> a(New<TDynVarsVz>(nullptr));
    Owned<TDynVarsVz> b(New<TDynVarsVz>(nullptr));
    TDynVarVz* x = a->CreateDynVar(u"X"_S, Variant(1));
    b->CreateDynVar(u"x"_S, Variant(2));
    // The list b already has this name in another case, so the move is refused, and x must still
    // belong to a. Had it been taken out of a first, it would be left without a list.
    EXPECT_EQ(MessageOf([&] { b->AddDynVar(x); }), DuplicateOf(u"X"_S));
    EXPECT_EQ(x->Collection(), a.get());
    b->DeleteDynVar(u"X"_S);
    // Adding an item that belongs to another list moves it: a loses it without a separate removal.
    b->AddDynVar(x);
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(b->Count(), 1);
    EXPECT_EQ(x->VarCollection(), b.get());
    a->RemoveDynVar(x);  // not a's: nothing
    EXPECT_EQ(b->Count(), 1);
    // Removing only detaches the item. It then has no collection to free it, so the test does so
    // at the end.
    b->RemoveDynVar(x);
    EXPECT_EQ(b->Count(), 0);
    EXPECT_EQ(x->Collection(), nullptr);
    x->Free();
}

// What a lookup of a missing name answered, moved into another list, is that list's item; the
// list it came from makes a new placeholder and the two lists free what each holds.
TEST(DynVarsVz, APlaceholderMovedIntoAnotherListBecomesItsItem) {
    Owned<TDynVarsVz> a(New<TDynVarsVz>(nullptr));
    Owned<TDynVarsVz> b(New<TDynVarsVz>(nullptr));
    TDynVarVz* moved = b->GetDynVar(u"Z"_S);
    a->AddDynVar(moved);
    EXPECT_EQ(a->FindDynVar(u"z"_S), moved);
    EXPECT_FALSE(moved->IsDummy());
    EXPECT_EQ(b->Count(), 0);
    // The list b has given its placeholder away and must not keep using it. Otherwise this lookup
    // would rename the item now in a to "W", and both lists would free the same object.
    TDynVarVz* next = b->GetDynVar(u"W"_S);
    EXPECT_NE(next, moved);
    EXPECT_EQ(moved->Name(), u"Z"_S);
    moved->SetAsInteger(5);
    next->SetAsInteger(6);
    ASSERT_EQ(a->Count(), 1);
    ASSERT_EQ(b->Count(), 1);
    EXPECT_EQ(a->GetItem(0)->AsInteger(), 5);
    EXPECT_EQ(b->GetItem(0)->Name(), u"W"_S);
    b.reset();  // b's placeholder is its own, the moved item a's
    EXPECT_EQ(a->FindDynVar(u"Z"_S)->AsInteger(), 5);
}

TEST(DynVarsVz, AssignValuesIsEqualAndAssign) {
    Owned<TDynVarsVz> source(New<TDynVarsVz>(nullptr));
    source->CreateDynVar(u"X"_S, Variant(5));
    source->CreateDynVar(u"Y"_S, Variant(6));
    Owned<TDynVarsVz> target(New<TDynVarsVz>(nullptr));
    target->CreateDynVar(u"x"_S, Variant(1));
    // AssignValues updates only names that the target already has: X takes 5 and the spelling of
    // the source, while Y is not added. Assign, further down, replaces the whole list, and so
    // "old" disappears.
    target->AssignValues(source.get());
    ASSERT_EQ(target->Count(), 1);
    EXPECT_EQ(target->GetItem(0)->Name(), u"X"_S);
    EXPECT_EQ(target->GetItem(0)->AsInteger(), 5);

    Owned<TDynVarsVz> reversed(New<TDynVarsVz>(nullptr));
    reversed->CreateDynVar(u"Y"_S, Variant(6));
    reversed->CreateDynVar(u"X"_S, Variant(5));
    // The same names and values in another order are not equal, so the order of the items is part
    // of the comparison.
    EXPECT_FALSE(source->IsEqual(reversed.get()));

    Owned<TDynVarsVz> copy(New<TDynVarsVz>(nullptr));
    copy->CreateDynVar(u"old"_S, Variant(0));
    copy->Assign(source.get());
    EXPECT_TRUE(source->IsEqual(copy.get()));
    source->GetItem(1)->SetValue(Variant(6.0));  // same number, another type
    EXPECT_FALSE(source->IsEqual(copy.get()));

    // A list into something that is not a list, an item into a non-item.
    TDynVarVz* item = copy->GetItem(0);
    EXPECT_THROW(item->Assign(copy.get()), Exception);
    EXPECT_THROW(copy->Assign(item), Exception);
}

TEST(DynVarsVz, DisplayName) {
    Owned<TDynVarsVz> vars(New<TDynVarsVz>(nullptr));
    TDynVarVz* v = static_cast<TDynVarVz*>(vars->Add());
    EXPECT_EQ(v->DisplayName(), u"TDynVarVz"_S);
    v->SetValue(Null());
    EXPECT_EQ(v->DisplayName(), u"(EmptyName)=(Null)"_S);
    v->SetName(u"N"_S);
    v->Clear();
    EXPECT_EQ(v->DisplayName(), u"N=(Empty)"_S);
    v->SetAsInteger(3);
    EXPECT_EQ(v->DisplayName(), u"N=3"_S);
}

TEST(DynVarsVz, ValuesSurviveComponentStreaming) {
    Owned<TDynPropsHolderVz> holder(New<TDynPropsHolderVz>(nullptr));
    holder->SetName(u"Holder"_S);
    holder->DynProps()->CreateDynVar(u"Count"_S, Variant(3));
    holder->DynProps()->CreateDynVar(u"Caption"_S, Variant(u"Смена"_S));
    holder->DynProps()->CreateDynVar(u"Missing"_S, Null());
    // An object the program attached lives in this process only: its name is kept, its
    // reference is not written (it would point at nothing when read back).
    holder->DynProps()->GetDynVar(u"Column"_S)->SetAsRefObject(holder.get());
    TMemoryStream stream;
    WriteComponentToStream(&stream, holder.get());
    // Writing leaves the stream at its end, so it must be rewound before reading.
    stream.SetPosition(0);
    Owned<TDynPropsHolderVz> back(New<TDynPropsHolderVz>(nullptr));
    ReadComponentFromStream(&stream, back.get());
    ASSERT_EQ(back->DynProps()->Count(), 4);
    EXPECT_EQ(back->DynProps()->GetDynVar(u"count"_S)->AsInteger(), 3);
    // The existence check is needed beside the next one: a lookup of a missing name also answers
    // nullptr as its object, so that alone would not prove that the item was read back.
    EXPECT_TRUE(back->DynProps()->VarExists(u"Column"_S));
    EXPECT_EQ(back->DynProps()->GetDynVar(u"Column"_S)->AsRefObject(), nullptr);
    EXPECT_EQ(back->DynProps()->GetDynVar(u"caption"_S)->AsString(), u"Смена"_S);
    EXPECT_TRUE(VarIsNull(back->DynProps()->GetDynVar(u"missing"_S)->Value()));
}

TEST(StringVarsVz, TextForm) {
    Owned<TStringVarsVz> vars(New<TStringVarsVz>(nullptr));
    // A line is split at its first "=", so "B=x=y" gives the name B and the value "x=y". Writing
    // the list out ends each line with a line break, the last one too, which gives back the same
    // text.
    vars->SetFromTextString(u"A=1\r\nB=x=y\r\n"_S);
    ASSERT_EQ(vars->Count(), 2);
    EXPECT_EQ(vars->GetVarValue(u"a"_S), u"1"_S);
    EXPECT_EQ(vars->GetVarValue(u"B"_S), u"x=y"_S);
    EXPECT_EQ(vars->GetAsTextString(), u"A=1\r\nB=x=y\r\n"_S);
    vars->SetVarValue(u"A"_S, u"2"_S);
    EXPECT_EQ(vars->GetItem(0)->Value(), u"2"_S);

    // These two calls do not fall back on a placeholder: reading or writing a missing name raises
    // an exception, and nothing is added.
    const String missing = u"A Variable named 'Z' doesn't exist in the Collection 'TStringVarsVz'"_S;
    EXPECT_EQ(MessageOf([&] { vars->GetVarValue(u"Z"_S); }), missing);
    EXPECT_EQ(MessageOf([&] { vars->SetVarValue(u"Z"_S, u"1"_S); }), missing);

    // Two lines without "=" have the same empty name: the second one fails, the first stays.
    int changes = 0;
    vars->OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(MessageOf([&] { vars->SetFromTextString(u"one\r\ntwo\r\n"_S); }), DuplicateOf(String()));
    // The former items A and B are gone as well. The old contents are cleared before the lines are
    // read and do not come back when one of them fails.
    ASSERT_EQ(vars->Count(), 1);
    EXPECT_EQ(vars->GetItem(0)->Name(), String());
    EXPECT_EQ(changes, 1);  // one notice at the end of the update, also on failure

    Owned<TStringVarsVz> empty(New<TStringVarsVz>(nullptr));
    EXPECT_EQ(empty->GetAsTextString(), String());
}

// A change handler that frees the list (as a form freeing the grid that owns DynProps) ends the
// write there: nothing of the list or its items is touched afterwards.
TEST(DynVarsVz, AChangeHandlerThatFreesTheListEndsTheWrite) {
    struct Case {
        const char* what;
        int freeAtChange;  // the change notice whose handler frees the list
        std::function<void(TDynVarsVz*)> write;
    };
    // Creating an item sends three notices, and the first three cases free the list at each in
    // turn. In the delete case the update bracket joins the notices of both additions into one, so
    // the notice of the deletion is the second.
    const Case cases[] = {
        {"create, at the adding", 1, [](TDynVarsVz* L) { L->CreateDynVar(u"X"_S, Variant(1)); }},
        {"create, at the naming", 2, [](TDynVarsVz* L) { L->CreateDynVar(u"X"_S, Variant(1)); }},
        {"create, at the value", 3, [](TDynVarsVz* L) { L->CreateDynVar(u"X"_S, Variant(1)); }},
        {"placeholder adopted", 1, [](TDynVarsVz* L) { L->GetDynVar(u"X"_S)->SetAsInteger(5); }},
        {"placeholder adopted by text", 1, [](TDynVarsVz* L) { L->GetDynVar(u"X"_S)->SetAsString(u"a"_S); }},
        {"delete", 2, [](TDynVarsVz* L) {  // the first notice is the bracket's end
             L->BeginUpdate();
             L->CreateDynVar(u"X"_S, Variant(1));
             L->CreateDynVar(u"Y"_S, Variant(2));
             L->EndUpdate();
             L->DeleteDynVar(u"x"_S);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDynVarsVz* vars = New<TDynVarsVz>(nullptr);
        bool freed = false;
        int changes = 0;
        int target = c.freeAtChange;
        // The flag is set before Free, because the list holds this handler and its captured
        // references must not be used once the list is gone. It also keeps a later notice from
        // freeing the list twice.
        vars->OnChange = [&freed, &changes, &target, vars](TObject*) {
            if (freed || ++changes != target) return;
            freed = true;
            vars->Free();
        };
        c.write(vars);
        EXPECT_TRUE(freed);
        // If the expected notice never came, the list is still alive and has to be freed here.
        if (!freed) vars->Free();
    }
}

TEST(StringVarsVz, AChangeHandlerThatFreesTheListEndsTheWrite) {
    // One creation is repeated three times, with the list freed at the first, second and third
    // notice in turn. A text list therefore has to stop after each of these points, just as the
    // Variant list does.
    for (int at = 1; at <= 3; ++at) {
        SCOPED_TRACE(at);
        TStringVarsVz* vars = New<TStringVarsVz>(nullptr);
        bool freed = false;
        int changes = 0;
        vars->OnChange = [&freed, &changes, at, vars](TObject*) {
            if (freed || ++changes != at) return;
            freed = true;
            vars->Free();
        };
        vars->CreateDynVar(u"A"_S, u"1"_S);
        EXPECT_TRUE(freed);
        if (!freed) vars->Free();
    }
}
