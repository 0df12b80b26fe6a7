// Named expressions and their stream form.
#include "report/rpevenvironment.h"

#include "platform/rtl/filer.h"
#include "platform/rtl/sysutils.h"

#include <utility>

// ---- TRpEvEnvironment -------------------------------------------------------------------------

TRpEvEnvironment::~TRpEvEnvironment() {
    *FHandle = nullptr;
    // The entries' evaluators may name this environment as their shared one: it takes no more
    // prepare or unprepare requests from them.
    FDestroying = true;
    // FDatasets may point at this same list, so both members are cleared together. A list supplied
    // through SetDatasets is only forgotten, because OwnDataSets is then null.
    if (OwnDataSets) OwnDataSets->Free();
    OwnDataSets = nullptr;
    FDatasets = nullptr;
    // With FDestroying set, Retire frees each function at once even if the prepare count is still
    // above zero. FreeRetired then releases those set aside earlier.
    Clear();
    FreeRetired();
}

// Callers take F out of the list before passing it here, so no entry still leads to it. A null F,
// from an entry without a function, is accepted.
void TRpEvEnvironment::Retire(TRpEvEmbeddedFunction* F) {
    if (!F) return;
    if (Prepared() && !FDestroying) {
        // the references compiled against it read it as gone, as if it were freed
        *F->Handle() = nullptr;
        // Only the handle is cleared; the object and its compiled elements live on until
        // FreeRetired, which keeps pointers from GetConstant usable.
        FRetired.push_back(F);
    } else
        F->Free();
}

void TRpEvEnvironment::FreeRetired() {
    // The exchange empties FRetired before the first Free, so a call that comes back here
    // meanwhile finds nothing to free twice.
    for (TRpEvEmbeddedFunction* f : std::exchange(FRetired, {})) f->Free();
}

// The cast is unchecked: the objects of this list must be TRpEvEmbeddedFunction instances, as
// AddFunction and the "DATA" reader store them.
TRpEvEmbeddedFunction* TRpEvEnvironment::EmbeddedFunction(int Index) const {
    return static_cast<TRpEvEmbeddedFunction*>(Objects(Index));
}

void TRpEvEnvironment::Clear() {
    // Walking backwards keeps the lower indexes valid while rows are removed. Rows without a
    // function are skipped and go with the final base Clear.
    for (int i = Count() - 1; i >= 0; --i) {
        TRpEvEmbeddedFunction* f = EmbeddedFunction(i);
        if (!f) continue;
        // The base Delete is called directly, since the overridden one would retire the function a
        // second time.
        TStringList::Delete(i);
        Retire(f);
    }
    TStringList::Clear();
}

void TRpEvEnvironment::Delete(int Index) {
    // The function is fetched first, because after the deletion Index stands for the next row or
    // none. An index out of range yields null here and is left to the base Delete to handle.
    TRpEvEmbeddedFunction* f = Index >= 0 && Index < Count() ? EmbeddedFunction(Index) : nullptr;
    TStringList::Delete(Index);
    Retire(f);
}

void TRpEvEnvironment::Assign(TPersistent* Source) {
    auto* strings = dynamic_cast<TStrings*>(Source);
    if (!strings) {
        TStringList::Assign(Source);
        return;
    }
    // Assigning to itself has to stop before Clear, which would destroy the very entries to be
    // copied.
    if (Source == this) return;
    auto* env = dynamic_cast<TRpEvEnvironment*>(Source);
    BeginUpdate();
    try {
        Clear();
        for (int i = 0; i < strings->Count(); ++i) {
            TRpEvEmbeddedFunction* from = env ? env->EmbeddedFunction(i) : nullptr;
            // AddFunction upper-cases names and skips known ones, so a plain list holding "Total"
            // and "TOTAL" gives one entry, the first.
            AddFunction(strings->Strings(i), from ? from->Expression() : String());
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The list, environment and context are set before Prepare because the expression is compiled
// against them. Datasets() creates a list here if none was set.
void TRpEvEnvironment::PrepareEntry(TRpEvEmbeddedFunction* F) {
    TRpEvaluator* ev = F->Evaluator();
    ev->SetDataSets(Datasets());
    ev->SetEnvironment(this);
    ev->SetContext(FContext);
    ev->Prepare(F->Expression());
}

void TRpEvEnvironment::AddFunction(const String& AName, const String& AExpression) {
    const String name = AName.toUpper();
    if (IndexOf(name) >= 0) return;
    TRpEvEmbeddedFunction* f = New<TRpEvEmbeddedFunction>(AExpression);
    // The list owns f from here on. It is stored before it is prepared, so the entry is already
    // listed while its expression compiles.
    AddObject(name, f);
    if (Prepared()) PrepareEntry(f);
}

void TRpEvEnvironment::DeleteFunction(const String& AName) {
    const int i = IndexOf(AName);
    if (i >= 0) Delete(i);
}

void TRpEvEnvironment::Prepare() {
    if (FDestroying) return;
    // The count rises before an entry compiles, so a nested Prepare on this environment only makes
    // it 2 and returns instead of compiling everything again.
    ++PrepareCount;
    if (PrepareCount != 1) return;
    for (int i = 0; i < Count(); ++i)
        if (TRpEvEmbeddedFunction* f = EmbeddedFunction(i)) PrepareEntry(f);
}

void TRpEvEnvironment::Unprepare() {
    if (FDestroying || (this == GlobalEnvironmentIfCreated() && EnvironmentUnpreparing)) return;
    // The previous value is restored on both ways out, so a nested Unprepare of another
    // environment does not clear the flag while the outer one is still releasing entries.
    const bool wasUnpreparing = EnvironmentUnpreparing;
    EnvironmentUnpreparing = true;
    try {
        // After two Prepare calls the first Unprepare goes from 2 to 1 and releases nothing; the
        // second reaches 0. A surplus call leaves the count at 0.
        if (PrepareCount > 0) --PrepareCount;
        if (PrepareCount == 0) {
            for (int i = 0; i < Count(); ++i)
                if (TRpEvEmbeddedFunction* f = EmbeddedFunction(i)) f->Evaluator()->UnPrepare();
            FreeRetired();
        }
    } catch (...) {
        EnvironmentUnpreparing = wasUnpreparing;
        throw;
    }
    EnvironmentUnpreparing = wasUnpreparing;
}

TRpDataSetList* TRpEvEnvironment::Datasets() {
    if (!FDatasets) {
        OwnDataSets = New<TRpDataSetList>();
        FDatasets = OwnDataSets;
    }
    return FDatasets;
}

void TRpEvEnvironment::SetDatasets(TRpDataSetList* Value) {
    // OwnDataSets is non-null only while it is also the list in use. Passing that same list back
    // keeps it, and passing null makes the next Datasets() create a new one.
    if (OwnDataSets && FDatasets == OwnDataSets && Value != OwnDataSets) {
        OwnDataSets->Free();
        OwnDataSets = nullptr;
    }
    FDatasets = Value;
}

TRpEvElement* TRpEvEnvironment::Element(const String& Name) {
    const int i = IndexOf(Name.toUpper());
    TRpEvEmbeddedFunction* f = i >= 0 ? EmbeddedFunction(i) : nullptr;
    // An unknown name still yields an element, so the caller has one to own and the error appears
    // on evaluation.
    if (!f) return New<TRpEvElementError>(Format(QStringLiteral("Unknown function : %s"), {Name}));
    return New<TRpEvElementWrapper>(f, Name);
}

void TRpEvEnvironment::Value(const String& Name, TRpEvResult& Result) {
    const int i = IndexOf(Name.toUpper());
    TRpEvEmbeddedFunction* f = i >= 0 ? EmbeddedFunction(i) : nullptr;
    if (!f) {
        SetErrorResult(String(), Result);
        return;
    }
    f->Value(nullptr, Result);
}

TRpEvElement* TRpEvEnvironment::GetConstant(const String& Name) {
    TRpEvElement* e = Element(Name);
    TRpEvElement* r = nullptr;
    if (auto* w = dynamic_cast<TRpEvElementWrapper*>(e); w && w->EmbeddedFunction()) r = w->EmbeddedFunction()->Peek(0);
    // Only the temporary wrapper or error element is freed. The result belongs to the entry's
    // compiled queue, so the caller must not free it.
    e->Free();
    return r;
}

void TRpEvEnvironment::SetConstant(TRpEvElement* Constant, const TRpEvResult& Value) {
    // A null Constant fails both casts and nothing happens. A string element takes only a string
    // value; other kinds leave it unchanged.
    if (auto* c = dynamic_cast<TRpEvElementConstant*>(Constant)) c->SetConstant(Value);
    else if (auto* s = dynamic_cast<TRpEvElementString*>(Constant); s && Value.Kind == resString) s->SetText(Value.StringVal);
}

void TRpEvEnvironment::SetStringConstant(TRpEvElement* Constant, const String& Value) {
    if (auto* s = dynamic_cast<TRpEvElementString*>(Constant)) s->SetText(Value);
}

void TRpEvEnvironment::SetIntegerConstant(TRpEvElement* Constant, Integer Value) {
    if (auto* c = dynamic_cast<TRpEvElementConstant*>(Constant)) {
        TRpEvResult r;
        r.Kind = resInt;
        r.intResult = Value;
        c->SetConstant(r);
    }
}

void TRpEvEnvironment::SetFloatConstant(TRpEvElement* Constant, double Value) {
    if (auto* c = dynamic_cast<TRpEvElementConstant*>(Constant)) {
        TRpEvResult r;
        r.Kind = resDouble;
        r.dblResult = Value;
        c->SetConstant(r);
    }
}

void TRpEvEnvironment::SetBooleanConstant(TRpEvElement* Constant, bool Value) {
    if (auto* c = dynamic_cast<TRpEvElementConstant*>(Constant)) {
        TRpEvResult r;
        r.Kind = resBool;
        r.booResult = Value;
        c->SetConstant(r);
    }
}

void TRpEvEnvironment::UpdateConstant(const String& Name, const TRpEvResult& Value) {
    // This changes the compiled element, not the stored expression: "DATA" still streams the
    // original text, and the next compile starts from it. Without a prepared entry nothing
    // changes.
    SetConstant(GetConstant(Name), Value);
}

void TRpEvEnvironment::DefineProperties(TFiler* Filer) {
    // The base class defines the names first, so the entries exist when the expressions are read
    // and matched to them by position.
    TStringList::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("DATA"),
        [this](TReader* R) {
            R->ReadListBegin();
            int index = 0;
            while (!R->EndOfList()) {
                const String expression = R->ReadString();
                if (index >= Count())
                    throw EStringListError(QStringLiteral("List index out of bounds (%d)"), {index});
                TRpEvEmbeddedFunction* old = EmbeddedFunction(index);
                TRpEvEmbeddedFunction* f = New<TRpEvEmbeddedFunction>(expression);
                // The new function takes the place before the old one is retired, so the entry
                // never points at a freed object.
                PutObject(index, f);
                Retire(old);
                ++index;
            }
            R->ReadListEnd();
            // Names without an expression in the stream get an empty one, so every entry has its
            // own evaluator.
            for (int i = index; i < Count(); ++i)
                if (!EmbeddedFunction(i)) PutObject(i, New<TRpEvEmbeddedFunction>(String()));
        },
        [this](TWriter* W) {
            W->WriteListBegin();
            for (int i = 0; i < Count(); ++i) {
                TRpEvEmbeddedFunction* f = EmbeddedFunction(i);
                // An entry without a function writes an empty string, which keeps the later
                // expressions in step with their names.
                W->WriteString(f ? f->Expression() : String());
            }
            W->WriteListEnd();
        },
        true);
}

// ---- TRpEvEmbeddedFunction --------------------------------------------------------------------

TRpEvEmbeddedFunction::TRpEvEmbeddedFunction(const String& AExpression)
    : FHandle(std::make_shared<TRpEvEmbeddedFunction*>(this)), FEvaluator(New<TRpEvaluator>()), FExpression(AExpression) {}

TRpEvEmbeddedFunction::~TRpEvEmbeddedFunction() {
    *FHandle = nullptr;
    TRpEvaluator* ev = FEvaluator;
    // The member is cleared before the evaluator is freed, so nothing running during Free can
    // reach it through this object.
    FEvaluator = nullptr;
    if (ev) ev->Free();
}

void TRpEvEmbeddedFunction::Value(TRpFiFo*, TRpEvResult& Result) {
    // If A is "B + 1" and B is "A", evaluating A asks B, which asks A again; the flag turns that
    // second request into an error instead of endless recursion.
    if (FInEvaluate) {
        SetErrorResult(QStringLiteral("Recursive calls not allowed"), Result);
        return;
    }
    FInEvaluate = true;
    try {
        FEvaluator->Value(Result);
    } catch (...) {
        // Without this reset, one failed evaluation would make every later one report recursion.
        FInEvaluate = false;
        throw;
    }
    FInEvaluate = false;
}

void TRpEvEmbeddedFunction::Reset() { FEvaluator->Reset(); }

TRpEvElement* TRpEvEmbeddedFunction::Peek(int Index) const {
    // An unprepared evaluator has no queue to read. The element returned stays the queue's
    // property.
    TRpFiFo* q = FEvaluator->Prepared() ? FEvaluator->FiFo() : nullptr;
    if (!q || Index < 0 || Index >= q->Count()) return nullptr;
    return q->Items(Index);
}

// ---- TRpEvElementWrapper ----------------------------------------------------------------------

TRpEvElementWrapper::TRpEvElementWrapper(TRpEvEmbeddedFunction* AEmbeddedFunction, const String& AName)
    : FEmbeddedFunction(AEmbeddedFunction ? AEmbeddedFunction->Handle() : nullptr), FName(AName) {}

void TRpEvElementWrapper::Value(TRpFiFo* FiFo, TRpEvResult& Result) {
    // The handle is read at each evaluation, so an entry deleted after this reference was compiled
    // gives the error rather than a stale pointer.
    if (TRpEvEmbeddedFunction* f = EmbeddedFunction()) f->Value(FiFo, Result);
    else SetErrorResult(Format(QStringLiteral("Unknown function : %s"), {FName}), Result);
}
