/*
 * Exercises component ownership and free notification, weak references, handlers bound to a
 * receiver, the class registry and the published property tables. Small component classes declared
 * between the tests override the notification and destruction hooks and write what they see into a
 * log, a flag or a reference that belongs to the test, so the result can still be read once the
 * component is gone. The registry outlives a single test, so the tests that register TBase and
 * TDerived take them out again before they end. The property tests start from StaticClass and need
 * no registration.
 */
#include "platform/rtl/classes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Log {
    std::vector<String> lines;
};

class TProbe : public TComponent {
    SDELKA_CLASS(TProbe, TComponent)
protected:
    // Protected, like the destructor, so a probe cannot be declared on the stack or deleted from a
    // test; the tests make it with New and end it with Free or through its owner.
    TProbe(TComponent* AOwner, Log* log) : TComponent(AOwner), FLog(log) {}
    ~TProbe() override = default;

public:
    // A plain pointer that only Notification clears. When the target has another owner, the target
    // must first be given this probe through FreeNotification, or Ref would be left dangling.
    TProbe* Ref = nullptr;

protected:
    // Lets the base react first, then logs, then drops Ref. The leaving component is asked for its
    // name here, so it must still be alive at this point; a probe named Owner hearing that A goes
    // would log "Owner:rem:A".
    void Notification(TComponent* AComponent, TOperation Operation) override {
        inherited::Notification(AComponent, Operation);
        if (FLog)
            FLog->lines.push_back(Name() + (Operation == opInsert ? ":ins:" : ":rem:") + AComponent->Name());
        // Compared by address, so the removal of any other component leaves Ref alone.
        if (Operation == opRemove && AComponent == Ref) Ref = nullptr;
    }

private:
    // Not owned, and may be null: such a probe still follows removals but records nothing. A log
    // that is given must outlive the probe, since notices arrive while components are being freed.
    Log* FLog;
};

}  // namespace

TEST(Component, OwnerFreesChildrenInReverseOrderAndClassNamesHold) {
    Log log;
    auto* owner = New<TProbe>(nullptr, &log);
    owner->SetName("Owner");
    auto* a = New<TProbe>(owner, nullptr);
    a->SetName("A");
    auto* b = New<TProbe>(owner, nullptr);
    b->SetName("B");
    EXPECT_EQ(owner->ComponentCount(), 2);
    // Children are indexed from 0 in the order they were made, so b, the second, is at 1.
    EXPECT_EQ(owner->Components(1), b);
    // Lookup ignores letter case: "a" finds the component named "A".
    EXPECT_EQ(owner->FindComponent("a"), a);
    EXPECT_EQ(a->ClassName(), "TProbe");
    EXPECT_TRUE(a->InheritsFrom(TComponent::StaticClass()));
    // A double negative that passes when owner does inherit from TProbe, which is its own class: a
    // class counts as its own descendant.
    EXPECT_FALSE(owner->InheritsFrom(TProbe::StaticClass()) == false);
    // Names must be unique within one owner, again without regard to case, so "a" clashes with its
    // sibling "A". The next name is refused for its form, as it starts with a digit.
    EXPECT_THROW(b->SetName("a"), EComponentError);
    EXPECT_THROW(b->SetName("1x"), EComponentError);
    EXPECT_THROW(owner->Components(5), EListError);
    // Takes a and b along, so neither may be freed or touched by the test after this.
    owner->Free();
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners) {
    Log log;
    auto* f1 = New<TComponent>(nullptr);
    auto* f2 = New<TComponent>(nullptr);
    auto* holder = New<TProbe>(f1, &log);
    auto* target = New<TProbe>(f2, nullptr);
    target->SetName("T");
    holder->Ref = target;
    // holder belongs to f1 and target to f2, so this request is what makes holder hear of target's
    // end.
    target->FreeNotification(holder);
    // Frees target through its owner while holder lives on under f1; by the time this returns Ref
    // must have been cleared.
    f2->Free();
    EXPECT_EQ(holder->Ref, nullptr);
    f1->Free();
}

namespace {

// Takes a weak reference to itself as it is being destroyed.
class TWeakTaker : public TComponent {
    SDELKA_CLASS(TWeakTaker, TComponent)
protected:
    explicit TWeakTaker(TComponent* AOwner) : TComponent(AOwner) {}
    ~TWeakTaker() override = default;

public:
    // Where the reference is written, or null to do nothing. It must outlive this component,
    // because the write happens during Free.
    TWeakRef<TComponent>* Into = nullptr;
    void BeforeDestruction() override {
        // Comes before the base steps, yet the component has already begun to go, so the
        // assignment must leave the reference null rather than pointing at memory about to be
        // released.
        if (Into) *Into = this;
        TComponent::BeforeDestruction();
    }
};

// Notes whether a weak reference still reads the component it hears is going.
class TWeakCheck : public TComponent {
    SDELKA_CLASS(TWeakCheck, TComponent)
protected:
    explicit TWeakCheck(TComponent* AOwner) : TComponent(AOwner) {}
    ~TWeakCheck() override = default;
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        // Compares addresses and keeps the answer in the test's flag. Without both pointers set
        // the notice is ignored.
        if (Operation == opRemove && Weak && Seen) *Seen = Weak->Get() == AComponent;
    }

public:
    TWeakRef<TProbe>* Weak = nullptr;
    bool* Seen = nullptr;
};

}  // namespace

// A weak reference reads nil once its component is freed, however it goes (alone, with its owner),
// and forgets it when pointed elsewhere; copies and moves refer on their own; a component already
// being destroyed is not taken; a reference that goes first leaves the component nothing to tell.
TEST(WeakRef, ReadsNilOnceItsComponentIsFreed) {
    auto* owner = New<TComponent>(nullptr);
    auto* a = New<TComponent>(owner);
    auto* b = New<TComponent>(nullptr);
    TWeakRef<TComponent> w;
    EXPECT_EQ(w, nullptr);
    w = a;
    EXPECT_EQ(w.Get(), a);
    TWeakRef<TComponent> copy(w);
    // The move hands the reference over and leaves its source null. That is why copy is read again
    // on the next line, while moved must still give a.
    TWeakRef<TComponent> moved(std::move(copy));
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(moved.Get(), a);
    std::vector<TWeakRef<TComponent>> many;
    // Odd places refer to a and even ones to b, 20 of each. Each reference must stay tied to its
    // component after the vector has moved it to a new address.
    for (int i = 0; i < 40; ++i) many.emplace_back(i % 2 ? a : b);  // grown, they move
    owner->Free();  // a goes with its owner
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(moved, nullptr);
    // Only the references to a have cleared: place 3 reads null, place 4 still reads b.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(many[size_t(i)].Get(), i % 2 ? nullptr : b) << i;
    many.clear();
    w = b;
    w = nullptr;  // pointed elsewhere: b's going is nothing to it
    {
        // Its scope closes before b is freed, so b must have dropped every tie to this address by
        // then.
        TWeakRef<TComponent> gone(b);
    }  // a reference that goes first
    b->Free();
    EXPECT_EQ(w, nullptr);

    // A component being destroyed is not taken.
    TWeakRef<TComponent> late;
    // late is declared first and so outlives the component that writes to it from
    // BeforeDestruction.
    auto* t = New<TWeakTaker>(nullptr);
    t->Into = &late;
    t->Free();
    EXPECT_EQ(late, nullptr);
}

// The components that asked for the free notification hear first, while the weak references to
// the component still read it; theirs clear after.
TEST(WeakRef, ClearsAfterTheComponentsThatAskedForTheNotification) {
    auto* target = New<TProbe>(nullptr, nullptr);
    target->SetName("T");
    TWeakRef<TProbe> weak(target);
    bool seen = false;
    auto* check = New<TWeakCheck>(nullptr);
    check->Weak = &weak;
    check->Seen = &seen;
    TWeakRef<TProbe> later(target);  // asked after the component: still clears after it
    // check and target share no owner, so without this request check would not be told and seen
    // would stay false.
    target->FreeNotification(check);
    target->Free();
    // seen starts false and is set only from the removal notice, so true proves both that check
    // was told and that weak still gave the target at that moment.
    EXPECT_TRUE(seen);
    EXPECT_EQ(weak, nullptr);
    EXPECT_EQ(later, nullptr);
    check->Free();
}

// A handler bound to its receiver runs while the receiver lives; once it is freed the event answers
// unassigned and a call does nothing (a result is its type's default).
TEST(WeakRef, AHandlerBoundToItsReceiverIsDroppedWithIt) {
    auto* receiver = New<TComponent>(nullptr);
    int runs = 0;
    TNotifyEvent OnChange = BoundTo(receiver, [&runs](TObject*) { ++runs; });
    TEvent<int(int)> OnAsk = BoundTo(receiver, [](int X) { return X + 1; });
    EXPECT_TRUE(OnChange.Assigned());
    OnChange(nullptr);
    EXPECT_EQ(OnAsk(1), 2);
    // A copy compares equal to the original and stays bound to the same receiver, so freeing the
    // receiver empties both.
    TNotifyEvent copy = OnChange;
    EXPECT_TRUE(copy == OnChange);
    receiver->Free();
    EXPECT_FALSE(OnChange.Assigned());
    EXPECT_FALSE(copy);
    EXPECT_TRUE(OnChange == nullptr);
    OnChange(nullptr);
    copy(nullptr);
    // The one call made while the receiver lived; the two calls after its end reached no handler.
    EXPECT_EQ(runs, 1);
    // The handler would have answered 2, as it did above; with it gone the result is int's
    // default, 0.
    EXPECT_EQ(OnAsk(1), 0);
}

TEST(Component, DeleteThroughDestructorRunsTheSameSteps) {
    auto owner = TOwned<TComponent>(New<TComponent>(nullptr));
    auto* child = New<TComponent>(owner.get());
    (void)child;
    EXPECT_EQ(owner->ComponentCount(), 1);
    // The test never calls Free: TOwned disposes of the owner here, and child has to go with it.
    owner.reset();  // no leak under ASan
}

TEST(Persistent, AssignWithoutSupportRaisesConvertError) {
    // Two plain TPersistent objects have no rule for copying one into the other, so Assign ends in
    // an error that names the classes of both sides.
    TPersistent a, b;
    try {
        a.Assign(&b);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TPersistent to a TPersistent");
    }
}

// ---- class registry, virtual constructors, published properties ---------------------------------

namespace {

// The values 0, 1 and 2 pick from the list of names given to P.Enum, so that list must keep this
// order.
enum TTone { tnLow, tnMid, tnHigh };
enum TMark { mkA, mkB, mkC };
using TMarks = TSet<TMark>;

// Carries an integer, an enumeration and a string property, each stored in a field of its own and
// reached by the property table through a getter and a setter.
class TBase : public TComponent {
    SDELKA_CLASS(TBase, TComponent)
protected:
    explicit TBase(TComponent* AOwner) : TComponent(AOwner) {}
    ~TBase() override = default;

public:
    // Default only records a value in the table and does not set the field: a new TDerived still
    // has Width 10 although its table says 20.
    static void Published(TPublished<TBase>& P) {
        P.Integer("Width", &TBase::Width, &TBase::SetWidth).Default(10);
        P.Enum("Tone", &TBase::Tone, &TBase::SetTone, {"tnLow", "tnMid", "tnHigh"}).Default(tnMid);
        P.String("Caption", &TBase::Caption, &TBase::SetCaption);
    }
    int Width() const { return FWidth; }
    void SetWidth(int v) { FWidth = v; }
    TTone Tone() const { return FTone; }
    void SetTone(TTone v) { FTone = v; }
    String Caption() const { return FCaption; }
    void SetCaption(const String& v) { FCaption = v; }
    // Agrees with the default recorded in Published, but nothing ties the two together; change
    // them as a pair.
    int FWidth = 10;
    TTone FTone = tnMid;
    String FCaption;
};

class TDerived : public TBase {
    SDELKA_CLASS(TDerived, TBase)
protected:
    explicit TDerived(TComponent* AOwner) : TBase(AOwner) {}
    ~TDerived() override = default;

public:
    static void Published(TPublished<TDerived>& P) {
        // Same name as the inherited one: replaces it in place with another default.
        P.Integer("Width", &TDerived::Width, &TDerived::SetWidth).Default(20);
        P.Set("Marks", &TDerived::Marks, &TDerived::SetMarks, {"mkA", "mkB", "mkC"});
        P.Double("Ratio", &TDerived::Ratio, &TDerived::SetRatio);
        // A null setter makes the property read-only: its text can be read, while SetOrdProp
        // raises EPropertyError.
        P.Boolean("Active", &TDerived::Active, nullptr);
    }
    TMarks Marks() const { return FMarks; }
    void SetMarks(TMarks v) { FMarks = v; }
    double Ratio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    bool Active() const { return true; }
    TMarks FMarks;
    double FRatio = 0;
};

class TAbstractThing : public TComponent {
    SDELKA_CLASS(TAbstractThing, TComponent)
protected:
    explicit TAbstractThing(TComponent* AOwner) : TComponent(AOwner) {}
    ~TAbstractThing() override = default;

public:
    // Being pure virtual, this leaves the class impossible to construct, so its constructor kind
    // is None even though a constructor taking an owner is declared.
    virtual void Run() = 0;
};

// Its constructor takes any TObject rather than an owning component, so the test makes it through
// CreateObject.
class TTarget : public TPersistent {
    SDELKA_CLASS(TTarget, TPersistent)
public:
    explicit TTarget(TObject* ATarget) : Target(ATarget) {}
    TObject* Target;
};

}  // namespace

TEST(ClassRegistry, RegistersAncestorsFindsByNameAndCreatesByVirtualConstructor) {
    RegisterClass(TDerived::StaticClass());
    EXPECT_EQ(GetClass("tderived"), TDerived::StaticClass());
    EXPECT_EQ(GetClass("TBase"), TBase::StaticClass());  // ancestors come along
    EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
    try {
        // GetClass answers null for an unknown name, while FindClass raises and names the class it
        // was asked for.
        FindClass("TNoSuchClass");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), "Class TNoSuchClass not found");
    }

    auto* owner = New<TComponent>(nullptr);
    // Knows the class only by its name: the registry yields the class record, and that calls the
    // real constructor with owner.
    TComponent* made = FindClass("TDerived")->CreateComponent(owner);
    EXPECT_EQ(made->ClassName(), "TDerived");
    EXPECT_EQ(made->Owner(), owner);
    EXPECT_EQ(static_cast<TDerived*>(made)->Width(), 10);

    // Abstract classes and classes without that constructor refuse.
    EXPECT_EQ(TAbstractThing::StaticClass()->CtorKind, TCtorKind::None);
    EXPECT_THROW(TAbstractThing::StaticClass()->CreateComponent(owner), EComponentError);
    TObject* t = TTarget::StaticClass()->CreateObject(owner);
    EXPECT_EQ(static_cast<TTarget*>(t)->Target, owner);
    // Not a component, so owner is merely its Target and will not free it.
    t->Free();
    owner->Free();

    // Removes this one class; TBase, which came in as its ancestor, stays until it is unregistered
    // itself.
    UnRegisterClass(TDerived::StaticClass());
    EXPECT_EQ(GetClass("TDerived"), nullptr);
    EXPECT_EQ(GetClass("TBase"), TBase::StaticClass());
    UnRegisterClass(TBase::StaticClass());
}

namespace other {
// A different class from the TBase above. The registry name carries no namespace, so the two
// collide.
class TBase : public TComponent {
    SDELKA_CLASS(TBase, TComponent)
public:
    explicit TBase(TComponent* AOwner) : TComponent(AOwner) {}
};
}  // namespace other

TEST(ClassRegistry, AnotherClassUnderATakenNameIsRefused) {
    RegisterClass(::TBase::StaticClass());
    RegisterClass(::TBase::StaticClass());  // the same class again is fine
    try {
        RegisterClass(other::TBase::StaticClass());
        FAIL();
    } catch (const EFilerError& e) {
        EXPECT_EQ(e.Message(), "A class named TBase already exists");
    }
    UnRegisterClass(::TBase::StaticClass());
}

TEST(PropertyTable, InheritedFirstOverridesInPlaceAndLooksUpByName) {
    const TPropList& props = GetPropList(TDerived::StaticClass());
    std::vector<String> names;
    for (PPropInfo p : props) names.push_back(p->Name);
    // Name and Tag come from TComponent. The redeclared Width keeps its inherited place before
    // Tone instead of moving behind Caption.
    EXPECT_EQ(names, (std::vector<String>{"Name", "Tag", "Width", "Tone", "Caption", "Marks", "Ratio", "Active"}));
    // The override changes the default for TDerived alone, 20 against 10 in TBase, and the lookup
    // ignores case.
    EXPECT_EQ(GetPropInfo(TDerived::StaticClass(), "width")->Default, 20);
    EXPECT_EQ(GetPropInfo(TBase::StaticClass(), "Width")->Default, 10);
    EXPECT_FALSE(GetPropInfo(TComponent::StaticClass(), "Name")->IsStored(nullptr));

    auto* d = New<TDerived>(nullptr);
    SetOrdProp(d, "Width", 33);
    EXPECT_EQ(d->Width(), 33);
    SetEnumProp(d, "Tone", "tnHigh");
    EXPECT_EQ(d->Tone(), tnHigh);
    EXPECT_EQ(GetEnumProp(d, "Tone"), "tnHigh");
    // The blank after the comma is accepted on input; reading back gives the list without blanks.
    SetSetProp(d, "Marks", "[mkA, mkC]");
    EXPECT_TRUE(d->Marks() == (TMarks{mkA, mkC}));
    EXPECT_EQ(GetSetProp(d, "Marks", true), "[mkA,mkC]");
    SetPropText(d, "Ratio", "2.5");
    EXPECT_EQ(d->Ratio(), 2.5);
    SetStrProp(d, "Caption", u"Цех"_S);
    EXPECT_EQ(GetPropText(d, "Caption"), u"Цех"_S);
    EXPECT_EQ(GetPropText(d, "Active"), "True");
    EXPECT_TRUE(IsPublishedProp(d, "marks"));
    EXPECT_FALSE(IsPublishedProp(d, "Colour"));

    try {
        GetOrdProp(d, "Colour");
        FAIL();
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message(), "Property Colour does not exist");
    }
    EXPECT_THROW(SetOrdProp(d, "Active", 0), EPropertyError);
    // The property exists and can be written, but the name is not in its list of values.
    EXPECT_THROW(SetEnumProp(d, "Tone", "tnLoud"), EPropertyError);
    d->Free();
}

namespace {
// Offers no arguments or a bool, and no constructor that truly takes an object.
class TFlagged : public TPersistent {
    SDELKA_CLASS(TFlagged, TPersistent)
public:
    TFlagged() = default;
    explicit TFlagged(bool AOwns) : Owns(AOwns) {}
    bool Owns = false;
};
}  // namespace

TEST(ClassRegistry, ABooleanConstructorIsNoObjectConstructor) {
    // A pointer would convert to bool: the class is made without arguments instead.
    EXPECT_EQ(TFlagged::StaticClass()->CtorKind, TCtorKind::Default);
    EXPECT_EQ(TComponent::StaticClass()->CtorKind, TCtorKind::Owner);
    TObject* o = TFlagged::StaticClass()->Create();
    EXPECT_FALSE(static_cast<TFlagged*>(o)->Owns);
    o->Free();
}

TEST(Event, DistinctCallablesHaveDistinctIdentitiesAndCopiesShareOne) {
    TNotifyEvent a = [](TObject*) {};
    TNotifyEvent b = [](TObject*) {};
    TEvent<void(int)> c = [](int) {};
    TNotifyEvent a2 = a;
    // Two lambdas with the same body are still two handlers: equality follows the callable that
    // was assigned, and only a copy shares it.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a2);
    EXPECT_TRUE(static_cast<bool>(c));
    TNotifyEvent none;
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(a, none);
}
