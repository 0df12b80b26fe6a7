/*
 * Runs the life cycle of owned objects and the run-time lookup of classes, properties and named
 * methods. An object ends through Free, which calls BeforeDestruction while it is still whole: a
 * component then notifies those on its list, frees its children and leaves its owner before its
 * memory goes. Owner lists and notification lists hold bare pointers, so both ends of a link have
 * to be cut before either object is gone. Classes are found by name in a locked registry, while
 * property lists are built on first request, ancestors first, and cached per class. The property
 * accessors look up a descriptor in those lists and call its getter or setter, and the text forms
 * are layered on top of them.
 */
#include "platform/rtl/classes.h"

#include "platform/rtl/filer.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

// A smart pointer with this deleter ends its object through Free, so BeforeDestruction runs; a
// plain delete would skip it.
void TFreeDeleter::operator()(TObject* p) const {
    if (p) p->Free();
}

void TObject::Free() {
    // A second Free during the object's own destruction, say from a component being notified,
    // returns here instead of deleting twice.
    if (FDestroying) return;
    FDestroying = true;
    // Has to come before delete: virtual calls made from here still reach the descendant's
    // overrides, which they no longer do once the base destructor runs.
    BeforeDestruction();
    delete this;
}

// ---- TPersistent -------------------------------------------------------------------------------

void TPersistent::Assign(TPersistent* Source) {
    // The source gets the chance to copy itself into this object. If its class does not override
    // AssignTo either, the base version raises the error on the target, so a pair that neither
    // side handles ends in EConvertError and not in a silent no-op.
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
    String from = Source ? Source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(from, ClassName()));
}

String TPersistent::GetNamePath() { return ClassName(); }

// ---- TComponent --------------------------------------------------------------------------------

bool IsValidIdent(const String& Ident) {
    if (Ident.isEmpty()) return false;
    for (int i = 0; i < Ident.size(); ++i) {
        QChar c = Ident[i];
        // A digit counts from the second character on: A1 passes, 1A fails. isLetter is the
        // Unicode test, so letters outside ASCII pass as well.
        bool ok = c == u'_' || c.isLetter() || (i > 0 && c.isDigit());
        if (!ok) return false;
    }
    return true;
}

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {}

// ---- weak references ----------------------------------------------------------------------------

// The component through which a weak reference hears that its target is freed: it has no owner
// and asks the target for the free notification.
class TWeakLink final : public TComponent {
    SDELKA_CLASS(TWeakLink, TComponent)
protected:
    explicit TWeakLink(TWeakRefBase* Ref) : TComponent(nullptr), FRef(Ref) {}
    ~TWeakLink() override;

public:
    // Points back at the reference that holds this link. A move must repoint it, or the notice
    // would clear the target of the wrong reference.
    TWeakRefBase* FRef;
    // Clears the target only. The link stays with its reference, and the next Attach uses it
    // again.
    void TargetGone() {
        if (FRef) FRef->FTarget = nullptr;
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        // The notice counts only when it is about the present target; removals of other components
        // can reach the link too.
        if (Operation == opRemove && FRef && AComponent == FRef->FTarget) TargetGone();
    }
};

// Out of line: each class's vtable has its home here.
TWeakLink::~TWeakLink() = default;
TMethodTable::TEntry::~TEntry() = default;
events_detail::TReceiverGuard::~TReceiverGuard() = default;
sdelka_detail::TReceiverGuard::~TReceiverGuard() = default;

TWeakRefBase::~TWeakRefBase() {
    Attach(nullptr);
    // Freed without hearing anything more: the target has been told to forget it.
    if (FLink) FLink->Free();
}

// The target's list holds the link and not the reference, so moving the link keeps the
// registration intact and only its back pointer changes. The old target and link of this reference
// are given up first.
void TWeakRefBase::TakeFrom(TWeakRefBase& Other) noexcept {
    Attach(nullptr);
    if (FLink) FLink->Free();
    FTarget = std::exchange(Other.FTarget, nullptr);
    FLink = std::exchange(Other.FLink, nullptr);
    if (FLink) static_cast<TWeakLink*>(FLink)->FRef = this;
}

bool TWeakRefBase::Attach(TComponent* Target) {
    // A dying target is taken as nil: it may already have gone through its notification list, and
    // a link added now could be left with a dangling pointer. The caller learns of it from the
    // false result.
    if (Target && (Target->ObjectDestroying() || Target->ComponentState().Contains(csDestroying))) Target = nullptr;
    if (Target == FTarget) return Target != nullptr;
    // FLink is set whenever FTarget is, because the link is made below on the first real target
    // and then kept.
    if (FTarget) FTarget->RemoveFreeNotification(FLink);
    FTarget = Target;
    if (Target) {
        if (!FLink) FLink = New<TWeakLink>(this);
        Target->FreeNotificationLast(FLink);
    }
    return Target != nullptr;
}

TMethodTable& TComponent::DeclaredMethods() {
    if (!FMethods) FMethods = std::make_unique<TMethodTable>();
    return *FMethods;
}

// ---- Named methods ------------------------------------------------------------------------------

void TMethodTable::Put(std::unique_ptr<TEntry> E) {
    // Names are unique without regard to case, and a later entry replaces the earlier one in its
    // place. The replaced entry is destroyed, so a pointer obtained from Entry must not be kept
    // across a Put of the same name.
    for (auto& e : FEntries)
        if (e->Name.compare(E->Name, Qt::CaseInsensitive) == 0) {
            e = std::move(E);
            return;
        }
    FEntries.push_back(std::move(E));
}

const TMethodTable::TEntry* TMethodTable::Entry(const String& Name) const {
    for (const auto& e : FEntries)
        if (e->Name.compare(Name, Qt::CaseInsensitive) == 0) return e.get();
    return nullptr;
}

// Climbs from the instance itself through GetOwner to the nearest component with at least one
// declared method. An empty table does not stop the climb, and an instance that is not a
// TPersistent gives nil at once.
TComponent* MethodRootOf(TObject* Instance) {
    auto* p = dynamic_cast<TPersistent*>(Instance);
    while (p) {
        auto* c = dynamic_cast<TComponent*>(p);
        if (c && c->MethodTable() && c->MethodTable()->Count() > 0) return c;
        p = p->GetOwner();
    }
    return nullptr;
}

void BindEventText(TPropInfo& Info) {
    // The lambdas hold copies of the accessors and the name, not a reference to Info, so the
    // descriptor may be moved into a table afterwards. GetMethod, SetMethod and Name must
    // therefore be filled in before this call.
    Info.GetStr = [get = Info.GetMethod](TObject* o) { return get(o, MethodRootOf(o)); };
    Info.SetStr = [set = Info.SetMethod, name = Info.Name](TObject* o, const String& v) {
        if (!set(o, MethodRootOf(o), v))
            throw EPropertyError(QStringLiteral("Method %1 for %2 is not declared").arg(v, name));
    };
}

// The constructor merely notes the owner; joining it waits until the object is complete, because
// insertion passes the component to others through Notification. FOwner is cleared first so that,
// if a check in InsertComponent throws, the component does not claim an owner that does not list
// it.
void TComponent::AfterConstruction() {
    TComponent* owner = FOwner;
    FOwner = nullptr;
    if (owner) owner->InsertComponent(this);
}

void TComponent::BeforeDestruction() {
    FreeNotificationsAndChildren();
    // The owner comes last: its RemoveComponent tells the remaining siblings and takes this
    // component off the list. When DestroyComponents or the destructor of the owner does the
    // freeing, FOwner is already nil and this step falls away.
    if (FOwner) FOwner->RemoveComponent(this);
}

TComponent::~TComponent() {
    // Reached without Free only when a constructor failed: the components it already made for
    // this one are whole and go; nothing else has heard of this component yet but a weak
    // reference taken in the constructor, which reads nil from here.
    if (!ObjectDestroying()) {
        FComponentState.Include(csDestroying);
        while (!FComponents.empty()) {
            TComponent* c = FComponents.back();
            // Unlinking before Free leaves the child without an owner, so its BeforeDestruction
            // does not call back into this partly destroyed component.
            Remove(c);
            c->Free();
        }
        while (!FFreeNotifies.empty()) {
            TComponent* c = FFreeNotifies.back();
            // Cuts the entry from both lists, which also shortens this one and lets the loop end.
            RemoveFreeNotification(c);
            if (auto* link = dynamic_cast<TWeakLink*>(c)) link->TargetGone();
        }
    }
}

void TComponent::FreeNotificationsAndChildren() {
    // Marks the whole subtree before anyone is told, so code that runs in a notification sees
    // csDestroying and Attach refuses this component as a target.
    Destroying();
    // From the last asked to the first: weak references' links stand at the head of the list and
    // hear last.
    while (!FFreeNotifies.empty()) {
        TComponent* c = FFreeNotifies.back();
        // The inherited Notification takes the pair off both lists, so the list normally shrinks
        // during this call and has to be read afresh on each turn.
        c->Notification(this, opRemove);
        // A descendant that does not call the inherited Notification still must not loop.
        if (!FFreeNotifies.empty() && FFreeNotifies.back() == c) RemoveFreeNotification(c);
    }
    DestroyComponents();
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
    if (!FOwner) return -1;
    auto& v = FOwner->FComponents;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TComponent::SetComponentIndex(int Value) {
    if (!FOwner) return;
    auto& v = FOwner->FComponents;
    int cur = ComponentIndex();
    if (cur < 0) return;
    // An index out of range goes to the nearest end: with three components, 7 becomes 2 and -1
    // becomes 0.
    Value = std::clamp(Value, 0, static_cast<int>(v.size()) - 1);
    if (Value == cur) return;
    // Value is the final position, counted after the removal. Moving A in A, B, C to 2 first
    // leaves B, C, and inserting at 2 gives B, C, A.
    v.erase(v.begin() + cur);
    v.insert(v.begin() + Value, this);
}

TComponent* TComponent::FindComponent(const String& AName) const {
    // Unnamed components are not found by their empty name, so any number of them can share an
    // owner. The search covers direct children only.
    if (AName.isEmpty()) return nullptr;
    for (TComponent* c : FComponents)
        if (c->FName.compare(AName, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void TComponent::SetName(const String& NewName) {
    // The comparison is exact, so a change of case alone still goes through and is stored.
    if (FName == NewName) return;
    if (!NewName.isEmpty() && !IsValidIdent(NewName))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(NewName));
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    else
        ValidateRename(nullptr, FName, NewName);
    FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) {
    // Names that differ only in case skip the duplicate search; otherwise renaming edit1 to Edit1
    // would find the component itself and be refused.
    if (AComponent && CurName.compare(NewName, Qt::CaseInsensitive) != 0 && AComponent->FOwner == this &&
        FindComponent(NewName))
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(NewName));
}

void TComponent::Insert(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

// Unlinks without telling anyone, and clears the owner even if the component was not in the list.
// RemoveComponent is the form that announces the removal.
void TComponent::Remove(TComponent* AComponent) {
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end()) FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

// The checks come before the list is touched, so a refusal leaves the owner as it was. The notice
// comes last, when the new component is already in place and hears of its own insertion.
void TComponent::InsertComponent(TComponent* AComponent) {
    AComponent->ValidateContainer(this);
    ValidateRename(AComponent, String(), AComponent->FName);
    ValidateInsert(AComponent);
    Insert(AComponent);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    ValidateRename(AComponent, AComponent->FName, String());
    // Sent while the component is still listed, so it is among the children walked and the others
    // can still find it through the owner.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

// Frees the youngest first and rereads the list on each turn, since freeing one child may take
// others with it.
void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        // Only a child that somebody asked to hear about is announced to its siblings; the rest
        // are unlinked quietly, which spares a walk over the list for each. Either way the child
        // has no owner by the time it is freed.
        if (c->FComponentState.Contains(csFreeNotification))
            RemoveComponent(c);
        else
            Remove(c);
        c->Free();
    }
}

void TComponent::Destroying() {
    // Ends the descent at a branch that is already marked.
    if (FComponentState.Contains(csDestroying)) return;
    FComponentState.Include(csDestroying);
    for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    // Drops the pair from both notification lists, so neither side keeps a pointer to the one that
    // is going. An override should call the inherited method for this reason.
    if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
    // Children hear of every insertion and removal among their siblings; a child may remove
    // itself or others while being told, so walk from the end and re-check the bound.
    for (int i = ComponentCount() - 1; i >= 0; --i) {
        // With five children, if the one at index 4 removes three of them while being told, two
        // are left: indexes 3 and 2 are skipped and the walk goes on at 1.
        if (i >= ComponentCount()) continue;
        FComponents[static_cast<size_t>(i)]->Notification(AComponent, Operation);
    }
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    // Components with the same owner need no list entry: the owner's RemoveComponent tells all its
    // children. For them the flag set below is enough, as it makes DestroyComponents announce the
    // removal.
    if (!FOwner || AComponent->FOwner != FOwner) {
        if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
            FFreeNotifies.push_back(AComponent);
            // Registration is mutual, so whichever side goes first can strike itself from the
            // other's list. The calls end by the search above: A adds B, B adds A, and the return
            // call to A finds B already there.
            AComponent->FreeNotification(this);
        }
    }
    FComponentState.Include(csFreeNotification);
}

// Puts the link at the head of a list that is walked from its end, so weak references still read
// the target while ordinary listeners are being told. There is no check for duplicates: the caller
// must first remove an earlier registration, as Attach does.
void TComponent::FreeNotificationLast(TComponent* Link) {
    FFreeNotifies.insert(FFreeNotifies.begin(), Link);
    Link->FFreeNotifies.push_back(this);
    FComponentState.Include(csFreeNotification);
}

// Touches this component's own list only; RemoveFreeNotification calls it on both sides. A
// component that is not listed is ignored.
void TComponent::RemoveNotification(TComponent* AComponent) {
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    RemoveNotification(AComponent);
    AComponent->RemoveNotification(this);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::SetLoading(bool v) { v ? FComponentState.Include(csLoading) : FComponentState.Exclude(csLoading); }
void TComponent::SetReading(bool v) { v ? FComponentState.Include(csReading) : FComponentState.Exclude(csReading); }
void TComponent::SetWriting(bool v) { v ? FComponentState.Include(csWriting) : FComponentState.Exclude(csWriting); }
void TComponent::SetDesigning(bool v) {
    // The system never runs inside a form designer: csDesigning stays off.
    (void)v;
}
void TComponent::SetInline(bool v) { v ? FComponentState.Include(csInline) : FComponentState.Exclude(csInline); }
void TComponent::SetUpdating(bool v) { v ? FComponentState.Include(csUpdating) : FComponentState.Exclude(csUpdating); }

void TComponent::GetChildren(const TGetChildProc& /*Proc*/, TComponent* /*Root*/) {}

void TComponent::ReadState(TReader* Reader) { Reader->ReadData(this); }

void TComponent::WriteState(TWriter* Writer) { Writer->WriteData(this); }

void TComponent::Published(TPublished<TComponent>& P) {
    // Name stays reachable through the property accessors but is marked as not stored. The default
    // given to Tag is what IsDefaultValue compares with.
    P.String("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
    P.Integer("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

// ---- Virtual constructors ----------------------------------------------------------------------

namespace {
[[noreturn]] void NoConstructor(TClass c, const char* shape) {
    throw EComponentError(QStringLiteral("Class %1 cannot be created %2").arg(c->ClassName(), QString::fromLatin1(shape)));
}
}  // namespace

TComponent* TClassInfo::CreateComponent(TComponent* AOwner) const {
    // One Ctor entry serves owners, plain objects and collections alike, so the kind must be
    // checked before the call to know which argument it may be given.
    if (CtorKind != TCtorKind::Owner) NoConstructor(this, "with an owner");
    return static_cast<TComponent*>(Ctor(AOwner, false));
}

TObject* TClassInfo::CreateObject(TObject* Arg) const {
    if (CtorKind == TCtorKind::Owner) {
        auto* owner = Arg && Arg->InheritsFrom(TComponent::StaticClass()) ? static_cast<TComponent*>(Arg) : nullptr;
        // Nil is accepted and gives a component without an owner. Anything else that is not a
        // component is refused, since dropping it quietly would leave the new object without the
        // owner the caller expected.
        if (Arg && !owner) NoConstructor(this, "from a non-component");
        return Ctor(owner, false);
    }
    if (CtorKind != TCtorKind::Object) NoConstructor(this, "from an object");
    return Ctor(Arg, false);
}

TObject* TClassInfo::CreateItem(TCollection* ACollection) const {
    if (CtorKind != TCtorKind::Collection) NoConstructor(this, "as a collection item");
    return Ctor(ACollection, false);
}

TObject* TClassInfo::Create() const {
    if (CtorKind == TCtorKind::Default) return Ctor(nullptr, false);
    if (CtorKind == TCtorKind::Owner) return Ctor(nullptr, false);
    NoConstructor(this, "without arguments");
}

// ---- Class registry ----------------------------------------------------------------------------

namespace {
struct TClassRegistry {
    std::recursive_mutex Lock;
    std::vector<TClass> Classes;
};
// The static inside the function is built on first use, so classes can be registered from static
// initialisers of other units whatever their order.
TClassRegistry& Registry() {
    static TClassRegistry r;
    return r;
}
// Takes no lock itself: the caller must hold the registry's lock.
TClass FindRegistered(const String& name) {
    for (TClass c : Registry().Classes)
        if (c->ClassName().compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}
}  // namespace

void RegisterClass(TClass AClass) {
    auto& r = Registry();
    std::lock_guard g(r.Lock);
    // Ancestors are entered along with the class, up to and including TPersistent. The climb ends
    // early at a class already present, whose ancestors were entered with it, while a different
    // class under the same name raises an error.
    for (TClass c = AClass; c; c = c->Parent) {
        TClass known = FindRegistered(c->ClassName());
        if (known == c) break;
        if (known)
            throw EFilerError(QStringLiteral("A class named %1 already exists").arg(c->ClassName()));
        r.Classes.push_back(c);
        if (c == TPersistent::StaticClass()) break;
    }
}

void RegisterClasses(std::initializer_list<TClass> AClasses) {
    for (TClass c : AClasses) RegisterClass(c);
}

void UnRegisterClass(TClass AClass) {
    auto& r = Registry();
    std::lock_guard g(r.Lock);
    // Takes out this one class and leaves the ancestors that RegisterClass entered with it. An
    // unknown class changes nothing.
    r.Classes.erase(std::remove(r.Classes.begin(), r.Classes.end(), AClass), r.Classes.end());
}

void UnRegisterClasses(std::initializer_list<TClass> AClasses) {
    for (TClass c : AClasses) UnRegisterClass(c);
}

TClass GetClass(const String& AClassName) {
    auto& r = Registry();
    std::lock_guard g(r.Lock);
    return FindRegistered(AClassName);
}

TClass FindClass(const String& ClassName) {
    TClass c = GetClass(ClassName);
    if (!c) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(ClassName));
    return c;
}

// ---- Property tables ---------------------------------------------------------------------------

TPropInfo& TPropertyTable::Add(TPropInfo Info) {
    // Each descriptor has its own heap block, so the returned reference and the pointers in the
    // merged lists stay valid while the vector grows.
    FOwn.push_back(std::make_unique<TPropInfo>(std::move(Info)));
    return *FOwn.back();
}

TPropInfo::TPropInfo() = default;
TPropInfo::TPropInfo(const TPropInfo&) = default;
TPropInfo::TPropInfo(TPropInfo&&) noexcept = default;
TPropInfo& TPropInfo::operator=(const TPropInfo&) = default;
TPropInfo& TPropInfo::operator=(TPropInfo&&) noexcept = default;
TPropInfo::~TPropInfo() = default;

bool TPropInfo::IsDefaultValue(TObject* Instance) const {
    switch (Kind) {
        case pkInteger: case pkInt64: case pkChar: case pkBoolean: case pkEnum: case pkSet: case pkCurrency:
            // Without a declared default, an ordinal value does not count as default, not even 0.
            return HasDefault && GetOrd(Instance) == Default;
        case pkSingle: case pkDouble: case pkExtended: case pkDate:
            // Floating-point and date properties are compared with 0; a declared default plays no
            // part here.
            return GetFloat(Instance) == 0;
        case pkString:
            return GetStr(Instance).isEmpty();
        case pkEvent:
            // A typed event's name depends on the root it is written with: the writer decides.
            return GetMethod ? false : GetStr(Instance).isEmpty();
        case pkComponent:
            return GetObj(Instance) == nullptr;
        case pkClass:
            return false;
    }
    return false;
}

namespace {
struct TPropTables {
    std::mutex Lock;
    // Owns the descriptors that the lists in Merged point to, so a table must live as long as
    // those lists, including the lists of descendant classes.
    std::unordered_map<TClass, std::unique_ptr<TPropertyTable>> Own;
    std::unordered_map<TClass, std::unique_ptr<TPropList>> Merged;
};
TPropTables& PropTables() {
    static TPropTables t;
    return t;
}
// The caller must hold the lock. The mutex is not recursive, so the parent is reached by calling
// this function again and not GetPropList, and a Publish function must not ask for property lists
// either.
const TPropList& MergedLocked(TPropTables& t, TClass c) {
    auto it = t.Merged.find(c);
    if (it != t.Merged.end()) return *it->second;
    auto list = std::make_unique<TPropList>();
    if (c->Parent) *list = MergedLocked(t, c->Parent);
    if (c->Publish) {
        auto table = std::make_unique<TPropertyTable>(c);
        c->Publish(*table);
        for (auto& p : table->Own()) {
            auto same = std::find_if(list->begin(), list->end(), [&](PPropInfo q) {
                return q->Name.compare(p->Name, Qt::CaseInsensitive) == 0;
            });
            // A redeclared property takes the ancestor's place and keeps the order: if the parent
            // has Name and Tag and the child publishes Tag and Color, the list is Name, the
            // child's Tag, Color.
            if (same != list->end())
                *same = p.get();
            else
                list->push_back(p.get());
        }
        t.Own[c] = std::move(table);
    }
    // The list lives in its own heap block and is not erased here, so the reference remains good
    // after the lock is released and when the map grows.
    return *(t.Merged[c] = std::move(list));
}

[[noreturn]] void NoProperty(const String& name) {
    throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(name));
}
// A nil instance ends in the same error as an unknown name, so callers get a usable descriptor or
// an exception.
PPropInfo NeedProp(TObject* o, const String& name) {
    PPropInfo p = o ? GetPropInfo(o, name) : nullptr;
    if (!p) NoProperty(name);
    return p;
}
[[noreturn]] void ReadOnly(PPropInfo p) {
    throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(p->Name));
}
}  // namespace

const TPropList& GetPropList(TClass AClass) {
    auto& t = PropTables();
    std::lock_guard g(t.Lock);
    return MergedLocked(t, AClass);
}

PPropInfo GetPropInfo(TClass AClass, const String& PropName) {
    for (PPropInfo p : GetPropList(AClass))
        if (p->Name.compare(PropName, Qt::CaseInsensitive) == 0) return p;
    return nullptr;
}

bool IsPublishedProp(const TObject* Instance, const String& PropName) {
    return Instance && GetPropInfo(Instance, PropName) != nullptr;
}

Int64 GetOrdProp(TObject* Instance, PPropInfo PropInfo) {
    if (!PropInfo->GetOrd) throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(PropInfo->Name));
    return PropInfo->GetOrd(Instance);
}
void SetOrdProp(TObject* Instance, PPropInfo PropInfo, Int64 Value) {
    if (!PropInfo->SetOrd) ReadOnly(PropInfo);
    PropInfo->SetOrd(Instance, Value);
}
Extended GetFloatProp(TObject* Instance, PPropInfo PropInfo) {
    // Currency travels as a whole number of ten-thousandths: 123456 reads as 12.3456.
    if (PropInfo->Kind == pkCurrency) return static_cast<Extended>(PropInfo->GetOrd(Instance)) / 10000;
    if (!PropInfo->GetFloat) throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(PropInfo->Name));
    return PropInfo->GetFloat(Instance);
}
void SetFloatProp(TObject* Instance, PPropInfo PropInfo, Extended Value) {
    if (PropInfo->Kind == pkCurrency) {
        if (!PropInfo->SetOrd) ReadOnly(PropInfo);
        // Rounds to the nearest ten-thousandth where a cast would cut off: 12.34567 becomes
        // 123457, not 123456.
        PropInfo->SetOrd(Instance, static_cast<Int64>(std::llround(Value * 10000)));
        return;
    }
    if (!PropInfo->SetFloat) ReadOnly(PropInfo);
    PropInfo->SetFloat(Instance, Value);
}
String GetStrProp(TObject* Instance, PPropInfo PropInfo) {
    if (!PropInfo->GetStr) throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(PropInfo->Name));
    return PropInfo->GetStr(Instance);
}
void SetStrProp(TObject* Instance, PPropInfo PropInfo, const String& Value) {
    if (!PropInfo->SetStr) ReadOnly(PropInfo);
    PropInfo->SetStr(Instance, Value);
}
TObject* GetObjectProp(TObject* Instance, PPropInfo PropInfo) {
    if (!PropInfo->GetObj) throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(PropInfo->Name));
    return PropInfo->GetObj(Instance);
}
void SetObjectProp(TObject* Instance, PPropInfo PropInfo, TObject* Value) {
    // Checked before either way of storing, since setter and assignment both receive a plain
    // object pointer. Nil passes.
    if (Value && PropInfo->PropClass && !Value->InheritsFrom(PropInfo->PropClass))
        throw EPropertyError(QStringLiteral("Invalid property value"));
    if (PropInfo->SetObj) {
        PropInfo->SetObj(Instance, Value);
        return;
    }
    // A sub-object without a setter takes the value by assignment.
    TObject* cur = PropInfo->GetObj ? PropInfo->GetObj(Instance) : nullptr;
    // Nil cannot be assigned into a sub-object and falls through to the read-only error. The casts
    // require both objects to descend from TPersistent.
    if (PropInfo->Kind == pkClass && cur && Value) {
        static_cast<TPersistent*>(cur)->Assign(static_cast<TPersistent*>(Value));
        return;
    }
    ReadOnly(PropInfo);
}

// The overloads by name search the list on every call; code that uses one property repeatedly can
// fetch the descriptor once and call the pointer forms.
Int64 GetOrdProp(TObject* Instance, const String& PropName) { return GetOrdProp(Instance, NeedProp(Instance, PropName)); }
void SetOrdProp(TObject* Instance, const String& PropName, Int64 Value) { SetOrdProp(Instance, NeedProp(Instance, PropName), Value); }
Extended GetFloatProp(TObject* Instance, const String& PropName) { return GetFloatProp(Instance, NeedProp(Instance, PropName)); }
void SetFloatProp(TObject* Instance, const String& PropName, Extended Value) { SetFloatProp(Instance, NeedProp(Instance, PropName), Value); }
String GetStrProp(TObject* Instance, const String& PropName) { return GetStrProp(Instance, NeedProp(Instance, PropName)); }
void SetStrProp(TObject* Instance, const String& PropName, const String& Value) { SetStrProp(Instance, NeedProp(Instance, PropName), Value); }
TObject* GetObjectProp(TObject* Instance, const String& PropName) { return GetObjectProp(Instance, NeedProp(Instance, PropName)); }
void SetObjectProp(TObject* Instance, const String& PropName, TObject* Value) { SetObjectProp(Instance, NeedProp(Instance, PropName), Value); }

String GetEnumName(PPropInfo PropInfo, Int64 Value) {
    if (PropInfo->Kind == pkBoolean) return Value ? QStringLiteral("True") : QStringLiteral("False");
    // A value without a name comes back as its number: with three names, 7 gives the text 7, which
    // GetEnumValue does not recognise.
    if (Value >= 0 && Value < static_cast<Int64>(PropInfo->EnumNames.size()))
        return PropInfo->EnumNames[static_cast<size_t>(Value)];
    return QString::number(Value);
}

// The position in EnumNames is the value, counted from 0, and -1 stands for an unknown name.
// Callers must test for it before storing.
int GetEnumValue(PPropInfo PropInfo, const String& Name) {
    if (PropInfo->Kind == pkBoolean) {
        if (Name.compare(u"False", Qt::CaseInsensitive) == 0) return 0;
        if (Name.compare(u"True", Qt::CaseInsensitive) == 0) return 1;
        return -1;
    }
    for (size_t i = 0; i < PropInfo->EnumNames.size(); ++i)
        if (PropInfo->EnumNames[i].compare(Name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

String GetEnumProp(TObject* Instance, const String& PropName) {
    PPropInfo p = NeedProp(Instance, PropName);
    return GetEnumName(p, GetOrdProp(Instance, p));
}

void SetEnumProp(TObject* Instance, const String& PropName, const String& Value) {
    PPropInfo p = NeedProp(Instance, PropName);
    int v = GetEnumValue(p, Value.trimmed());
    if (v < 0) throw EPropertyError(QStringLiteral("Invalid property value"));
    SetOrdProp(Instance, p, v);
}

String GetSetProp(TObject* Instance, const String& PropName, bool Brackets) {
    PPropInfo p = NeedProp(Instance, PropName);
    // Element i sits in bit i, so 5 (binary 101) yields the names of elements 0 and 2. The
    // unsigned type keeps the shift well defined when bit 63 is set.
    auto bits = static_cast<std::uint64_t>(GetOrdProp(Instance, p));
    QStringList names;
    for (int i = 0; i < 64; ++i)
        if (bits >> i & 1u) names << GetEnumName(p, i);
    String s = names.join(u',');
    return Brackets ? u'[' + s + u']' : s;
}

void SetSetProp(TObject* Instance, const String& PropName, const String& Value) {
    PPropInfo p = NeedProp(Instance, PropName);
    String v = Value.trimmed();
    // Each bracket is optional, and empty parts are skipped below, so both an empty text and []
    // give the empty set.
    if (v.startsWith(u'[')) v = v.mid(1);
    if (v.endsWith(u']')) v.chop(1);
    std::uint64_t bits = 0;
    for (const String& part : v.split(u',', Qt::SkipEmptyParts)) {
        int e = GetEnumValue(p, part.trimmed());
        // The upper bound protects the shift: moving a 64-bit value by 64 or more is undefined.
        if (e < 0 || e >= 64) throw EPropertyError(QStringLiteral("Invalid property value"));
        bits |= std::uint64_t(1) << e;
    }
    // Stored only after all parts have been recognised, so one bad name leaves the property
    // unchanged. A name given twice sets the same bit again.
    SetOrdProp(Instance, p, static_cast<Int64>(bits));
}

String GetPropText(TObject* Instance, const String& PropName) {
    PPropInfo p = NeedProp(Instance, PropName);
    switch (p->Kind) {
        case pkBoolean: case pkEnum: return GetEnumName(p, GetOrdProp(Instance, p));
        case pkSet: return GetSetProp(Instance, PropName, true);
        case pkChar: return String(QChar(static_cast<char16_t>(GetOrdProp(Instance, p))));
        case pkInteger: case pkInt64: return QString::number(GetOrdProp(Instance, p));
        case pkCurrency: case pkSingle: case pkDouble: case pkExtended: case pkDate:
            // Seventeen significant digits let a double be read back exactly, at the price of
            // texts such as 0.10000000000000001 for 0.1. A wider Extended is narrowed first.
            return QString::number(static_cast<double>(GetFloatProp(Instance, p)), 'g', 17);
        case pkString: case pkEvent: return GetStrProp(Instance, p);
        case pkComponent: {
            TObject* o = GetObjectProp(Instance, p);
            return o ? static_cast<TComponent*>(o)->Name() : String();
        }
        case pkClass: {
            TObject* o = GetObjectProp(Instance, p);
            // The class name is for display only: SetPropText refuses component and class
            // properties.
            return o ? o->ClassName() : String();
        }
    }
    return String();
}

void SetPropText(TObject* Instance, const String& PropName, const String& Value) {
    PPropInfo p = NeedProp(Instance, PropName);
    bool ok = true;
    switch (p->Kind) {
        case pkBoolean: case pkEnum: SetEnumProp(Instance, PropName, Value); return;
        case pkSet: SetSetProp(Instance, PropName, Value); return;
        case pkChar:
            // Exactly one UTF-16 unit is accepted, so an empty text or a character made of a
            // surrogate pair is refused.
            if (Value.size() != 1) ok = false; else SetOrdProp(Instance, p, Value[0].unicode());
            break;
        case pkInteger: case pkInt64: {
            qlonglong v = Value.trimmed().toLongLong(&ok);
            // The whole trimmed text has to be a number in range. Otherwise the setter is not
            // called and the common error below is raised.
            if (ok) SetOrdProp(Instance, p, v);
            break;
        }
        case pkCurrency: case pkSingle: case pkDouble: case pkExtended: case pkDate: {
            // Reads the C locale whatever the user's settings, matching what GetPropText writes:
            // 1.5 is accepted, 1,5 is not.
            double v = Value.trimmed().toDouble(&ok);
            if (ok) SetFloatProp(Instance, p, v);
            break;
        }
        case pkString: case pkEvent: SetStrProp(Instance, p, Value); return;
        case pkComponent: case pkClass: ok = false; break;
    }
    if (!ok) throw EPropertyError(QStringLiteral("Invalid property value"));
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TObject::~TObject() = default;

SDELKA_EXCEPTION_DEFINE(EPropertyError)
