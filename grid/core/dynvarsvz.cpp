/*
 * Stores named Variant values in collections and turns a failed lookup into a new member on its
 * first write. A list keeps one placeholder item outside the collection; GetDynVar renames it and
 * hands it out, and StoreValue, which the setters share, has the list adopt it before writing.
 * Changes reach OnChange through Update, whose handler may free the item or the list, so
 * StoreValue and the creating methods hold a copy of the item's FAlive flag and test it before
 * touching the item again. The string lists reuse this machinery and add conversion to and from
 * "Name=Value" text.
 */
#include "grid/core/dynvarsvz.h"

#include "grid/core/uitextsvz.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/sysutils.h"

// ---- TCustomDynVarVz ----------------------------------------------------------------------------

TCustomDynVarVz* TCustomDynVarVz::CreateAsDummy(TClass ItemClass, TCustomDynVarsVz* AOwnerWhenDummy) {
    // With no collection given, the item is outside Count and FindDynVar, so an unwritten
    // placeholder is not seen by walks, comparisons or duplicate checks.
    auto* item = static_cast<TCustomDynVarVz*>(ItemClass->CreateItem(nullptr));
    item->FIsDummy = true;
    item->FOwnerWhenDummy = AOwnerWhenDummy;
    return item;
}

// Copies of the shared flag outlive the item, so a method still running further up the stack can
// learn that the item has gone.
TCustomDynVarVz::~TCustomDynVarVz() { *FAlive = false; }

TCustomDynVarsVz* TCustomDynVarVz::VarCollection() const {
    return static_cast<TCustomDynVarsVz*>(Collection());
}

void TCustomDynVarVz::SetName(const String& Value) {
    // The placeholder has no collection yet: its name is checked against the list that owns it,
    // and it stays a placeholder until a value is written (which adds it under the new name).
    TCustomDynVarsVz* list = FIsDummy ? FOwnerWhenDummy : VarCollection();
    if (list) {
        TCustomDynVarVz* other = list->FindDynVar(Value);
        // Finding the item itself is allowed, so a change of letter case alone, such as "abc" to
        // "ABC", passes.
        if (other && other != this) TCustomDynVarsVz::DuplicateError(Value);
    }
    FName = Value;
    Changed(false);
}

void TCustomDynVarVz::AdoptIfDummy() {
    if (FIsDummy && FOwnerWhenDummy) FOwnerWhenDummy->AdoptDummy(this);
}

// For GetDynVar("X")->SetAsInteger(1) on a missing name, the placeholder X first joins the list,
// still without a value, then FData becomes 1 and Changed reports it. Adoption comes first so that
// a duplicate-name error leaves the value unwritten. Notify false drops only the last report; an
// adoption still makes its own.
void TCustomDynVarVz::StoreValue(const Variant& Value, bool Notify) {
    // The adoption tells the list of its new item, and the list's handler may free the list.
    const std::shared_ptr<bool> alive = FAlive;
    AdoptIfDummy();
    if (!*alive) return;
    FData = Value;
    if (Notify) Changed(false);
}

void TCustomDynVarVz::SetValue(const Variant& Value) {
    StoreValue(Value, true);
}

bool TCustomDynVarVz::IsNull() const {
    if (VarIsEmpty(FData) || VarIsNull(FData)) return true;
    if (VarIsArray(FData)) return false;  // arrays do not compare; an array is a value
    try {
        // A stored 0 or empty text equals an unassigned Variant and so counts as null, which lets
        // the numeric getters answer their zero without a conversion. A value that cannot be
        // compared with it raises EVariantError and counts as present.
        return FData == Variant();
    } catch (const EVariantError&) {
        return false;
    }
}

bool TCustomDynVarVz::AsBoolean() const {
    return IsNull() ? false : FData.AsBoolean();
}

void TCustomDynVarVz::SetAsBoolean(bool Value) {
    StoreValue(Variant(Value), true);
}

Currency TCustomDynVarVz::AsCurrency() const {
    return IsNull() ? Currency() : FData.AsCurrency();
}

void TCustomDynVarVz::SetAsCurrency(Currency Value) {
    StoreValue(Variant(Value), true);
}

TDateTime TCustomDynVarVz::AsDateTime() const {
    return IsNull() ? 0.0 : FData.AsDateTime();
}

void TCustomDynVarVz::SetAsDateTime(TDateTime Value) {
    StoreValue(VarFromDateTime(Value), true);
}

double TCustomDynVarVz::AsFloat() const {
    return IsNull() ? 0.0 : FData.AsDouble();
}

void TCustomDynVarVz::SetAsFloat(double Value) {
    StoreValue(Variant(Value), true);
}

Integer TCustomDynVarVz::AsInteger() const {
    return IsNull() ? 0 : FData.AsInteger();
}

void TCustomDynVarVz::SetAsInteger(Integer Value) {
    StoreValue(Variant(Value), true);
}

TObject* TCustomDynVarVz::AsRefObject() const {
    return IsNull() ? nullptr : FData.AsObject();
}

void TCustomDynVarVz::SetAsRefObject(TObject* Value) {
    StoreValue(VarFromObject(Value), true);
}

String TCustomDynVarVz::AsString() const {
    // IsNull is not consulted here: a stored integer 0 reads as "0", although IsNull answers true
    // for it.
    return VarToStr(FData);
}

void TCustomDynVarVz::SetAsString(const String& Value) {
    StoreValue(Variant(Value), false);
}

bool TCustomDynVarVz::IsEqual(const TCustomDynVarVz* Other) const {
    // The types are compared first because Variant equality converts between types: an integer 1
    // and a double 1.0 would otherwise pass as equal.
    if (VarType(FData) != VarType(Other->FData)) return false;
    if (!VarIsEmpty(FData)) {
        bool same;
        try {
            same = FData == Other->FData;
        } catch (const EVariantError&) {
            same = false;
        }
        if (!same) return false;
    }
    return FName == Other->FName && IsNull() == Other->IsNull();
}

void TCustomDynVarVz::AssignTo(TPersistent* Dest) {
    if (Dest && Dest->Is<TCustomDynVarVz>()) {
        auto* d = static_cast<TCustomDynVarVz*>(Dest);
        // The name goes first: if Dest is a placeholder, SetValue then adopts it under the new
        // name, and a name already taken raises the error before the value is touched.
        d->SetName(FName);
        d->SetValue(FData);
        return;
    }
    TCollectionItem::AssignTo(Dest);
}

// X without a value shows as "X=(Empty)", and an unnamed item holding 5 as "(EmptyName)=5". A
// value that cannot be turned into text shows as "?", so displaying an item does not fail on it.
String TCustomDynVarVz::GetDisplayName() {
    if (FName.isEmpty() && VarIsEmpty(FData)) return TCollectionItem::GetDisplayName();
    String s = FName.isEmpty() ? QStringLiteral("(EmptyName)") : FName;
    s += u'=';
    if (VarIsEmpty(FData)) s += QStringLiteral("(Empty)");
    else if (VarIsNull(FData)) s += QStringLiteral("(Null)");
    else {
        try {
            s += VarToStr(FData);
        } catch (const Exception&) {
            s += u'?';
        }
    }
    return s;
}

// ---- TCustomDynVarsVz ---------------------------------------------------------------------------

TCustomDynVarsVz::TCustomDynVarsVz(TPersistent* AOwner, TClass ItemClass) : TCollection(ItemClass), FOwner(AOwner) {}

TCustomDynVarsVz::~TCustomDynVarsVz() {
    // The items go first (the collection's destruction), then the placeholder.
    if (FDummyVar) {
        TCustomDynVarVz* dummy = FDummyVar;
        FDummyVar = nullptr;
        dummy->Free();
    }
}

void TCustomDynVarsVz::AfterConstruction() {
    TCollection::AfterConstruction();
    // Made here and not in the constructor because GetDynVarClass is virtual, and a descendant's
    // override is not reached while the base constructor runs. GetDynVar needs this step to have
    // been done.
    FDummyVar = TCustomDynVarVz::CreateAsDummy(GetDynVarClass(), this);
}

void TCustomDynVarsVz::DuplicateError(const String& VarName) {
    throw Exception(GetViZevLanguageConsts()->DuplicateVarNameVz(), {VarName});
}

TCustomDynVarVz* TCustomDynVarsVz::FindDynVar(const String& VarName) const {
    for (int i = 0; i < Count(); ++i) {
        TCustomDynVarVz* item = GetItem(i);
        if (SameText(item->FName, VarName)) return item;
    }
    return nullptr;
}

TCustomDynVarVz* TCustomDynVarsVz::GetDynVar(const String& VarName) {
    if (TCustomDynVarVz* item = FindDynVar(VarName)) return item;
    // All misses share this one item: after looking up missing "A" and then missing "B" with no
    // write between, both pointers are the same item, now named B. FName is set directly because
    // the lookup has just ruled out a duplicate and no member has changed.
    FDummyVar->FName = VarName;
    return FDummyVar;
}

TCustomDynVarVz* TCustomDynVarsVz::CreateDynVar(const String& VarName, const Variant& AValue) {
    // Checked before adding, so a duplicate name leaves the list as it was.
    if (FindDynVar(VarName)) DuplicateError(VarName);
    TCustomDynVarVz* item = AddNotified();
    // Each step tells the list of the change, whose handler may free the list and the new item
    // with it: nil is answered then.
    const std::shared_ptr<bool> alive = item->FAlive;
    // Ends the bracket AddNotified opened. Unless an outer update is open, the handler now hears
    // of an item with neither name nor value, and hears again after each of the two steps below.
    EndUpdate();
    if (*alive) item->SetName(VarName);
    if (*alive) item->SetValue(AValue);
    return *alive ? item : nullptr;
}

TCustomDynVarVz* TCustomDynVarsVz::AddNotified() {
    BeginUpdate();
    try {
        return static_cast<TCustomDynVarVz*>(Add());
    } catch (...) {
        // The caller gets no item and will not end the bracket, so it is closed here; otherwise
        // the list would stay silent.
        EndUpdate();
        throw;
    }
}

TCustomDynVarVz* TCustomDynVarsVz::CreateDynVar(const String& VarName, TObject* AValue) {
    return CreateDynVar(VarName, VarFromObject(AValue));
}

void TCustomDynVarsVz::AddDynVar(TCustomDynVarVz* Value) {
    TCustomDynVarVz* same = FindDynVar(Value->FName);
    if (same && same != Value) DuplicateError(Value->FName);
    // A placeholder (of this list or another one: what a lookup of a missing name answered)
    // becomes an ordinary item, and the list it stood for gets a fresh placeholder.
    if (Value->FIsDummy && Value->FOwnerWhenDummy) Value->FOwnerWhenDummy->ReplaceDummy(Value);
    Value->SetCollection(this);
}

void TCustomDynVarsVz::ReplaceDummy(TCustomDynVarVz* Item) {
    Item->FIsDummy = false;
    Item->FOwnerWhenDummy = nullptr;
    if (Item == FDummyVar) FDummyVar = TCustomDynVarVz::CreateAsDummy(GetDynVarClass(), this);
}

void TCustomDynVarsVz::RemoveDynVar(TCustomDynVarVz* Value) {
    if (Value && Value->Collection() == this) Value->SetCollection(nullptr);
}

void TCustomDynVarsVz::DeleteDynVar(const String& VarName) {
    if (TCustomDynVarVz* item = FindDynVar(VarName)) item->Free();
}

void TCustomDynVarsVz::AdoptDummy(TCustomDynVarVz* Item) {
    if (Item != FDummyVar) throw Exception(QStringLiteral("DummyVar must be same as collection DummyVar"));
    AddDynVar(Item);  // which puts a fresh placeholder in its place
}

void TCustomDynVarsVz::AssignValues(TCustomDynVarsVz* Value) {
    for (int i = 0; i < Value->Count(); ++i) {
        TCustomDynVarVz* source = Value->GetItem(i);
        // Assign copies the name as well, so a target "abc" matched by a source "ABC" takes the
        // source's spelling.
        if (TCustomDynVarVz* target = FindDynVar(source->FName)) target->Assign(source);
    }
}

// Items are compared by position: A=1, B=2 differs from B=2, A=1.
bool TCustomDynVarsVz::IsEqual(const TCustomDynVarsVz* Value) const {
    if (Count() != Value->Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (!GetItem(i)->IsEqual(Value->GetItem(i))) return false;
    return true;
}

void TCustomDynVarsVz::AssignTo(TPersistent* Dest) {
    if (Dest && Dest->Is<TCustomDynVarsVz>()) {
        Dest->Assign(this);
        return;
    }
    TCollection::AssignTo(Dest);
}

void TCustomDynVarsVz::Update(TCollectionItem* Item) {
    TCollection::Update(Item);
    // Comes last because the handler may free this list; nothing may use the list after it.
    if (OnChange) OnChange(this);
}

// ---- TDynVarVz ----------------------------------------------------------------------------------

void TDynVarVz::Published(TPublished<TDynVarVz>& P) {
    P.String("Name", &TDynVarVz::Name, &TDynVarVz::SetName);
}

// A Null value is written, since only an unassigned one counts as empty here. Reading goes through
// SetValue and so reports a change.
void TDynVarVz::DefineProperties(TFiler* Filer) {
    TCustomDynVarVz::DefineProperties(Filer);
    // An object reference lives in this process only: it is not written (read back it would
    // point at nothing), and the item comes back with its name and no value.
    Filer->DefineProperty(
        QStringLiteral("Value"), [this](TReader* Reader) { SetValue(Reader->ReadVariant()); },
        [this](TWriter* Writer) { Writer->WriteVariant(Value()); },
        !VarIsEmpty(Value()) && VarType(Value()) != varObject);
}

// ---- TStringVarVz / TStringVarsVz ---------------------------------------------------------------

void TStringVarVz::Published(TPublished<TStringVarVz>& P) {
    P.String("Name", &TStringVarVz::Name, &TStringVarVz::SetName);
    P.String("Value", &TStringVarVz::Value, &TStringVarVz::SetValue);
}

TStringVarVz* TStringVarsVz::CreateDynVar(const String& VarName, const String& AValue) {
    if (TCustomDynVarsVz::FindDynVar(VarName)) DuplicateError(VarName);
    // The cast holds because the constructor gives the collection TStringVarVz as its item class.
    auto* item = static_cast<TStringVarVz*>(AddNotified());
    const std::shared_ptr<bool> alive = item->FAlive;  // as in the Variant CreateDynVar
    EndUpdate();
    if (*alive) item->SetName(VarName);
    if (*alive) item->SetValue(AValue);
    return *alive ? item : nullptr;
}

String TStringVarsVz::GetVarValue(const String& VarName) const {
    // Uses FindDynVar rather than GetDynVar so that a missing name raises the error instead of
    // answering the placeholder's empty text.
    TStringVarVz* item = FindDynVar(VarName);
    if (!item)
        throw Exception(QStringLiteral("A Variable named '%s' doesn't exist in the Collection '%s'"),
                        {VarName, QStringLiteral("TStringVarsVz")});
    return item->Value();
}

void TStringVarsVz::SetVarValue(const String& VarName, const String& Value) {
    TStringVarVz* item = FindDynVar(VarName);
    if (!item)
        throw Exception(QStringLiteral("A Variable named '%s' doesn't exist in the Collection '%s'"),
                        {VarName, QStringLiteral("TStringVarsVz")});
    // Only existing variables are reached here, so a misspelt name cannot add a new one.
    item->SetValue(Value);
}

String TStringVarsVz::GetAsTextString() const {
    TStringList lines;
    for (int i = 0; i < Count(); ++i) {
        TStringVarVz* item = GetItem(i);
        lines.Add(item->Name() + u'=' + item->Value());
    }
    return lines.Text();
}

void TStringVarsVz::SetFromTextString(const String& TextString) {
    // Holds back the reports of Clear and of each CreateDynVar, so the handler hears once, at
    // EndUpdate.
    BeginUpdate();
    try {
        // The old items go before any line is read: for "a=1" followed by "A=2" the second raises
        // the duplicate-name error, and the list is left holding a=1.
        Clear();
        TStringList lines;
        lines.SetText(TextString);
        for (int i = 0; i < lines.Count(); ++i) {
            const String line = lines.Strings(i);
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0) CreateDynVar(String(), String());
            else CreateDynVar(line.left(eq), line.mid(eq + 1));
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDynVarsVz::~TDynVarsVz() = default;
TStringVarVz::~TStringVarVz() = default;
TStringVarsVz::~TStringVarsVz() = default;
