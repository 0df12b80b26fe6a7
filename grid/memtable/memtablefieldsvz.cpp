// The in-memory store's fields: the field definition and the typed fields, each with its sub-type,
// size and the values it holds.
#include "grid/memtable/memtabledatavz.h"
#include "grid/memtable/memtableimplvz.h"
#include "grid/memtable/memtableindexesvz.h"
#include "grid/memtable/memtablepiecesvz.h"

#include "platform/rtl/filer.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <type_traits>
#include <utility>

using namespace MemTableImplVz;

// ---- TMTDataFieldVz -----------------------------------------------------------------------------

TMTDataFieldVz::TMTDataFieldVz(TComponent* AOwner) : TComponent(AOwner), FGUID(NewGUIDText()) {}

TMTDataFieldVz::~TMTDataFieldVz() = default;

// The variant type is cached here and not in the constructor because the derived object, with its
// sub-type, is complete by now. DataTypeChanged compares against this value later.
void TMTDataFieldVz::AfterConstruction() {
    TComponent::AfterConstruction();
    FVarDataType = GetVarDataType();
}

// The sub-type setters call this after storing the new sub-type and before Changed, as
// GetVarDataType has to see the new state. The record layout is released only if the variant type
// differs from the cached one; a switch between two sub-types with the same variant type keeps the
// layout.
void TMTDataFieldVz::DataTypeChanged() {
    const TVarType vt = GetVarDataType();
    if (vt == FVarDataType) return;
    FVarDataType = vt;
    if (FDataStruct) FDataStruct->ReleaseLayout();
}

// Detaches the field while it is still a complete object. The order matters: the records are laid
// out anew for the remaining fields first, then the field leaves FList, and the layout is released
// last.
void TMTDataFieldVz::BeforeDestruction() {
    if (FDataStruct) {
        // The stored records keep the values of the other fields, each under its own field.
        std::vector<TMTDataFieldVz*> order = FDataStruct->FieldsInOrder();
        // erase needs a valid iterator, so a field whose FDataStruct is set has to be in that
        // structure's field list.
        order.erase(std::find(order.begin(), order.end(), this));
        FDataStruct->RelayoutRecordsTo(order);
        FDataStruct->FList->Remove(this);
        FDataStruct->ReleaseLayout();
        // With the link cleared, Index returns -1 and a later Changed no longer reaches the
        // structure.
        FDataStruct = nullptr;
    }
    TComponent::BeforeDestruction();
}

void TMTDataFieldVz::Published(TPublished<TMTDataFieldVz>& P) {
    // The value goes through SetFieldName, so setting the property also renames the component and
    // notifies the structure.
    P.String("FieldName", &TMTDataFieldVz::FieldName, &TMTDataFieldVz::SetFieldName);
    P.Boolean("Calculated", &TMTDataFieldVz::Calculated, &TMTDataFieldVz::SetCalculated).Default(0);
}

int TMTDataFieldVz::Index() const { return FDataStruct ? FDataStruct->IndexOfField(this) : -1; }

// The structure owns the order of the fields, so the move is passed on to it. A field without a
// structure has no position and ignores the value.
void TMTDataFieldVz::SetIndex(int Value) {
    if (FDataStruct) FDataStruct->MoveField(this, Value);
}

// The null test is needed even during construction: the string and numeric constructors call
// setters that end here before a structure is attached.
void TMTDataFieldVz::Changed() {
    if (FDataStruct) FDataStruct->StructChanged();
}

// The base has no sub-type to choose, so it raises. Typed fields map the field type to a sub-type
// of their own or check that it is the one they hold.
void TMTDataFieldVz::AssignDataType(TFieldType /*FieldType*/) {
    throw Exception(QString::fromLatin1(SCantAssignDataTypeBase));
}

// These setters change attributes of the definition and pass Changed as the notification. They do
// not go through DataTypeChanged, so they do not release the record layout themselves.
void TMTDataFieldVz::SetAlignment(TAlignment Value) { SetIfChanged(FAlignment, Value, [this] { Changed(); }); }
void TMTDataFieldVz::SetAutoIncrement(bool Value) { SetIfChanged(FAutoIncrement, Value, [this] { Changed(); }); }
void TMTDataFieldVz::SetCalculated(bool Value) { SetIfChanged(FCalculated, Value, [this] { Changed(); }); }
void TMTDataFieldVz::SetDefaultExpression(const String& Value) {
    SetIfChanged(FDefaultExpression, Value, [this] { Changed(); });
}
void TMTDataFieldVz::SetDisplayLabel(const String& Value) { SetIfChanged(FDisplayLabel, Value, [this] { Changed(); }); }
void TMTDataFieldVz::SetDisplayWidth(int Value) { SetIfChanged(FDisplayWidth, Value, [this] { Changed(); }); }
void TMTDataFieldVz::SetEditMask(const String& Value) { SetIfChanged(FEditMask, Value, [this] { Changed(); }); }
void TMTDataFieldVz::SetReadOnly(bool Value) { SetIfChanged(FReadOnly, Value, [this] { Changed(); }); }
void TMTDataFieldVz::SetRequired(bool Value) { SetIfChanged(FRequired, Value, [this] { Changed(); }); }
void TMTDataFieldVz::SetVisible(bool Value) { SetIfChanged(FVisible, Value, [this] { Changed(); }); }

// The checked way to set the size: a field that reports no variable size raises. Constructors and
// sub-type setters use SetSizeInternal, which skips this test.
void TMTDataFieldVz::SetSize(int Value) {
    if (!CanDinaSize()) DatabaseError(QString::fromLatin1(SInvalidFieldSize));
    SetSizeInternal(Value);
}

void TMTDataFieldVz::SetSizeInternal(int Value) { SetIfChanged(FSize, Value, [this] { Changed(); }); }

void TMTDataFieldVz::SetFieldName(const String& Value) {
    if (FFieldName == Value) return;
    // A change of letter case alone, such as "Price" to "PRICE", skips the check because it is
    // still the same name to AnsiSameText. The check comes before the assignment, so if it raises,
    // the old name stands.
    if (FDataStruct && !AnsiSameText(FFieldName, Value)) FDataStruct->CheckFieldName(Value);
    FFieldName = Value;
    UpdateComponentName();
    Changed();
}

// Derives the component name from the field name and adds a number until it is free. With "Price"
// already in use the next tries are "Price2" and "Price3".
void TMTDataFieldVz::UpdateComponentName() {
    String base = FilterComponentNameChars(FFieldName);
    if (base.isEmpty() || base.at(0).isDigit()) {
        // A component name can be neither empty nor begin with a digit, so the class name goes in
        // front without its leading T. For a class name of TMTStringDataFieldVz, the field name
        // "2nd" gives "MTStringDataFieldVz2nd".
        base = ClassName() + base;
        if (base.startsWith(QLatin1Char('T'))) base.remove(0, 1);
        base = FilterComponentNameChars(base);
    }
    // Because the field's own name counts as taken outside loading, changing "Price" to "price" on
    // a component named "Price" yields "price2" if that is free.
    auto taken = [this](const String& candidate) {
        // The field's own name counts as taken, except while the field is read from a stream:
        // it keeps the name the stream gave it (the next field read may bear the numbered one).
        if (!ComponentState().Contains(csLoading) && AnsiSameText(Name(), candidate)) return true;
        // The structure's fields and the owner's components are separate lists, and the candidate
        // has to be free in both.
        if (FDataStruct)
            for (int i = 0; i < FDataStruct->Count(); ++i)
                if (AnsiSameText(FDataStruct->GetDataField(i)->Name(), candidate)) return true;
        if (TComponent* o = Owner())
            for (int i = 0; i < o->ComponentCount(); ++i)
                if (o->Components(i) != this && AnsiSameText(o->Components(i)->Name(), candidate)) return true;
        return false;
    };
    // The first pass tries the bare name, so the numbers start at 2. The loop ends because the
    // lists searched are finite.
    for (int i = 1;; ++i) {
        const String candidate = i == 1 ? base : base + QString::number(i);
        if (!taken(candidate)) {
            SetName(candidate);
            return;
        }
    }
}

TComponent* TMTDataFieldVz::GetParentComponent() const { return FDataStruct; }

void TMTDataFieldVz::SetParentComponent(TComponent* Value) {
    // A parent offered while the field is being loaded is ignored here. After that, a null value
    // or one of another class leaves the present link as it is.
    if (ComponentState().Contains(csLoading)) return;
    if (auto* s = dynamic_cast<TMTDataStructVz*>(Value)) FDataStruct = s;
}

// Copies through the setters, so their checks and notifications apply. The typed overrides call
// this for the common attributes and add their own; a source that is no data field goes to
// TComponent.
void TMTDataFieldVz::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TMTDataFieldVz*>(Source);
    if (!src) {
        TComponent::Assign(Source);
        return;
    }
    SetFieldName(src->FieldName());
    // Both sides must allow a variable size. In most typed overrides the target still has its old
    // sub-type at this point, since the sub-type is copied after this call.
    if (CanDinaSize() && src->CanDinaSize()) SetSize(src->Size());
    SetAlignment(src->Alignment());
    SetDefaultExpression(src->DefaultExpression());
    SetDisplayLabel(src->DisplayLabel());
    SetDisplayWidth(src->DisplayWidth());
    SetEditMask(src->EditMask());
    SetReadOnly(src->ReadOnly());
    SetRequired(src->Required());
    SetVisible(src->Visible());
    SetAutoIncrement(src->AutoIncrement());
    SetCalculated(src->Calculated());
}

// Takes over the common attributes of a dataset field. The field name, the data type and ReadOnly
// are not copied, so a caller has to set those separately.
void TMTDataFieldVz::AssignProps(TField* Field) {
    SetAlignment(Field->Alignment());
    SetDefaultExpression(Field->DefaultExpression());
    SetDisplayLabel(Field->DisplayLabel());
    SetDisplayWidth(Field->DisplayWidth());
    SetEditMask(Field->EditMask());
    SetRequired(Field->Required());
    // The definition keeps just a flag: a generation mode other than arAutoInc becomes false.
    SetAutoIncrement(Field->AutoGenerateValue() == arAutoInc);
    if (CanDinaSize()) SetSize(Field->Size());
    SetVisible(Field->Visible());
    SetCalculated(Field->FieldKind() == fkInternalCalc);
}

// The reverse of AssignProps, though not a full mirror: Calculated is not passed back as a field
// kind.
void TMTDataFieldVz::AssignPropsTo(TField* Field) const {
    Field->SetAlignment(Alignment());
    Field->SetDefaultExpression(DefaultExpression());
    Field->SetDisplayLabel(DisplayLabel());
    Field->SetDisplayWidth(DisplayWidth());
    Field->SetEditMask(EditMask());
    Field->SetRequired(Required());
    // Only a true flag is passed on; a false one leaves the dataset field's own generation mode
    // untouched.
    if (AutoIncrement()) Field->SetAutoGenerateValue(arAutoInc);
    if (CanDinaSize()) Field->SetSize(Size());
    Field->SetVisible(Visible());
}

// ---- typed fields -------------------------------------------------------------------------------

namespace {
// Turns a field type into a sub-type by its position in the list: ftWideString is third in
// StringTypes, so it gives the enumerator with value 2. Position 0 is also a valid result, so
// Found has to be read to tell a miss from a match.
template <class E>
E FindSubType(TFieldType FieldType, std::initializer_list<TFieldType> Types, bool& Found) {
    int i = 0;
    for (TFieldType t : Types) {
        if (t == FieldType) {
            Found = true;
            return static_cast<E>(i);
        }
        ++i;
    }
    Found = false;
    return static_cast<E>(0);
}

// The order of these lists is a contract with the sub-type enumerations, as FindSubType and TypeOf
// convert by position in both directions. An entry inserted or moved here needs the same change in
// the matching enumeration.
constexpr std::initializer_list<TFieldType> StringTypes = {ftString, ftFixedChar, ftWideString, ftGuid, ftFixedWideChar, ftOraInterval};
constexpr std::initializer_list<TFieldType> NumericTypes = {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency,
                                                             ftBCD, ftAutoInc, ftLargeint, ftFMTBcd, ftLongWord,
                                                             ftShortint, ftByte, ftExtended, ftSingle};
constexpr std::initializer_list<TFieldType> DateTimeTypes = {ftDate, ftTime, ftDateTime};
constexpr std::initializer_list<TFieldType> InterfaceTypes = {ftInterface, ftIDispatch};
constexpr std::initializer_list<TFieldType> VariantTypes = {ftVariant, ftBytes, ftVarBytes};
constexpr std::initializer_list<TFieldType> TimeStampTypes = {ftTimeStamp, ftOraTimeStamp, ftTimeStampOffset};

// Raises before returning a value, so the setter around the call is not reached and the field
// keeps its present sub-type.
template <class E>
E SubTypeOrRaise(TFieldType FieldType, std::initializer_list<TFieldType> Types) {
    bool found = false;
    E e = FindSubType<E>(FieldType, Types, found);
    if (!found) throw Exception(QString::fromLatin1(SCanNotAssignDataType));
    return e;
}

// The inverse of FindSubType: 2 with StringTypes gives ftWideString. There is no range test, so
// SubType must lie within the list.
TFieldType TypeOf(int SubType, std::initializer_list<TFieldType> Types) { return *(Types.begin() + SubType); }
}  // namespace

// string
TMTStringDataFieldVz::TMTStringDataFieldVz(TComponent* AOwner) : TMTDataFieldVz(AOwner) { SetSizeInternal(20); }

TFieldType TMTStringDataFieldVz::DataType() const { return TypeOf(FStringDataType, StringTypes); }

void TMTStringDataFieldVz::AssignDataType(TFieldType FieldType) {
    SetStringDataType(SubTypeOrRaise<TStringDataFieldTypesVz>(FieldType, StringTypes));
}

// The new value is stored before DataTypeChanged, which works out the variant type from it.
void TMTStringDataFieldVz::SetStringDataType(TStringDataFieldTypesVz Value) {
    if (FStringDataType == Value) return;
    FStringDataType = Value;
    DataTypeChanged();
    // A GUID in braces takes 38 characters: 32 hex digits, 4 hyphens and 2 braces. SetSizeInternal
    // sets this whether or not the sub-type allows a variable size.
    if (Value == fdtGuidVz) SetSizeInternal(38);
    Changed();
}

void TMTStringDataFieldVz::SetFixedChar(bool Value) { SetIfChanged(FFixedChar, Value, [this] { Changed(); }); }
void TMTStringDataFieldVz::SetTransliterate(bool Value) { SetIfChanged(FTransliterate, Value, [this] { Changed(); }); }

void TMTStringDataFieldVz::Assign(TPersistent* Source) {
    TMTDataFieldVz::Assign(Source);
    if (auto* s = dynamic_cast<TMTStringDataFieldVz*>(Source)) {
        SetStringDataType(s->StringDataType());
        // The size is compared again after the sub-type, because the base skips it if either side
        // has a fixed size and the sub-type setter may have changed it. A GUID target of size 38
        // given a plain string source of size 50 thus ends with 50.
        if (s->Size() != Size()) SetSizeInternal(s->Size());
        SetFixedChar(s->FixedChar());
        SetTransliterate(s->Transliterate());
    }
}

// The fixed-character and transliteration flags exist on TStringField alone; for another field
// class just the common attributes are taken. The sub-type is left as it is.
void TMTStringDataFieldVz::AssignProps(TField* Field) {
    TMTDataFieldVz::AssignProps(Field);
    if (auto* f = dynamic_cast<TStringField*>(Field)) {
        SetFixedChar(f->FixedChar());
        SetTransliterate(f->Transliterate());
    }
}

void TMTStringDataFieldVz::AssignPropsTo(TField* Field) const {
    TMTDataFieldVz::AssignPropsTo(Field);
    if (auto* f = dynamic_cast<TStringField*>(Field)) {
        f->SetFixedChar(FixedChar());
        f->SetTransliterate(Transliterate());
    }
}

// numeric
TMTNumericDataFieldVz::TMTNumericDataFieldVz(TComponent* AOwner) : TMTDataFieldVz(AOwner) { SetAlignment(taRightJustify); }

TFieldType TMTNumericDataFieldVz::DataType() const { return TypeOf(FNumericDataType, NumericTypes); }

// A BCD field with precision 18 gets width 19; with precision 0 it falls through to 10.
int TMTNumericDataFieldVz::GetDefaultWidth() const {
    if (FNumericDataType == fdtLargeintVz) return 15;
    if (IsBCD() && FPrecision > 0) return FPrecision + 1;
    return 10;
}

void TMTNumericDataFieldVz::AssignDataType(TFieldType FieldType) {
    SetNumericDataType(SubTypeOrRaise<TNumericDataFieldTypesVz>(FieldType, NumericTypes));
}

void TMTNumericDataFieldVz::SetNumericDataType(TNumericDataFieldTypesVz Value) {
    if (FNumericDataType == Value) return;
    FNumericDataType = Value;
    DataTypeChanged();
    // IsBCD already sees the new sub-type here. Only a size of 0 is replaced by 4, so a size
    // chosen earlier survives the switch.
    if (IsBCD() && Size() == 0) SetSizeInternal(4);
    Changed();
}

void TMTNumericDataFieldVz::SetDisplayFormat(const String& Value) { SetIfChanged(FDisplayFormat, Value, [this] { Changed(); }); }
void TMTNumericDataFieldVz::SetEditFormat(const String& Value) { SetIfChanged(FEditFormat, Value, [this] { Changed(); }); }
void TMTNumericDataFieldVz::Setcurrency(bool Value) { SetIfChanged(FCurrency, Value, [this] { Changed(); }); }
void TMTNumericDataFieldVz::SetPrecision(int Value) { SetIfChanged(FPrecision, Value, [this] { Changed(); }); }
void TMTNumericDataFieldVz::SetMaxValue(double Value) {
    // A value that SameDouble treats as equal leaves the stored limit as it is and sends no
    // notification.
    if (SameDouble(FMaxValue, Value)) return;
    FMaxValue = Value;
    Changed();
}
void TMTNumericDataFieldVz::SetMinValue(double Value) {
    if (SameDouble(FMinValue, Value)) return;
    FMinValue = Value;
    Changed();
}

void TMTNumericDataFieldVz::Assign(TPersistent* Source) {
    TMTDataFieldVz::Assign(Source);
    if (auto* s = dynamic_cast<TMTNumericDataFieldVz*>(Source)) {
        SetNumericDataType(s->NumericDataType());
        SetDisplayFormat(s->DisplayFormat());
        SetEditFormat(s->EditFormat());
        Setcurrency(s->currency());
        SetMaxValue(s->MaxValue());
        SetMinValue(s->MinValue());
        SetPrecision(s->Precision());
        // CanDinaSize is asked after the sub-type has been copied, whereas the base's size copy
        // ran with the old one.
        if (CanDinaSize()) SetScale(s->Scale());
    }
}

// A field that is not numeric stops after the common attributes. Otherwise the formats are copied,
// and the field's class decides which limits, precision and scale can be read.
void TMTNumericDataFieldVz::AssignProps(TField* Field) {
    TMTDataFieldVz::AssignProps(Field);
    auto* nf = dynamic_cast<TNumericField*>(Field);
    if (!nf) return;
    SetDisplayFormat(nf->DisplayFormat());
    SetEditFormat(nf->EditFormat());
    if (auto* f = dynamic_cast<TIntegerField*>(Field)) {
        SetMaxValue(static_cast<double>(f->MaxValue()));
        SetMinValue(static_cast<double>(f->MinValue()));
    } else if (auto* f = dynamic_cast<TFloatField*>(Field)) {
        Setcurrency(f->Currency());
        SetMaxValue(f->MaxValue());
        SetMinValue(f->MinValue());
        SetPrecision(f->Precision());
    } else if (auto* f = dynamic_cast<TBCDField*>(Field)) {
        Setcurrency(f->Currency());
        // Currency holds its value as an integer scaled by 10000, so a raw 125000 becomes 12.5.
        SetMaxValue(static_cast<double>(f->MaxValue().Raw()) / 10000.0);
        SetMinValue(static_cast<double>(f->MinValue().Raw()) / 10000.0);
        SetPrecision(f->Precision());
        if (CanDinaSize()) SetScale(f->Size());
    } else if (auto* f = dynamic_cast<TFMTBCDField*>(Field)) {
        // For this class the limits are not copied, so MaxValue and MinValue keep what the
        // definition already had.
        Setcurrency(f->Currency());
        SetPrecision(f->Precision());
        if (CanDinaSize()) SetScale(f->Size());
    }
}

void TMTNumericDataFieldVz::AssignPropsTo(TField* Field) const {
    TMTDataFieldVz::AssignPropsTo(Field);
    auto* nf = dynamic_cast<TNumericField*>(Field);
    if (!nf) return;
    nf->SetDisplayFormat(DisplayFormat());
    nf->SetEditFormat(EditFormat());
    if (auto* f = dynamic_cast<TIntegerField*>(Field)) {
        // The definition holds its limits as doubles, so they are rounded to the nearest integer,
        // halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        f->SetMaxValue(static_cast<Int64>(std::llround(MaxValue())));
        f->SetMinValue(static_cast<Int64>(std::llround(MinValue())));
    } else if (auto* f = dynamic_cast<TFloatField*>(Field)) {
        // The money flag marks a real-number field as money; a field of the money type is money
        // by its type, unmarked or not.
        f->SetCurrency(currency() || DataType() == ftCurrency);
        f->SetMaxValue(MaxValue());
        f->SetMinValue(MinValue());
        f->SetPrecision(Precision());
    } else if (auto* f = dynamic_cast<TBCDField*>(Field)) {
        f->SetCurrency(currency());
        // Scaling before rounding keeps four decimals: 12.34567 becomes raw 123457, which is
        // 12.3457.
        f->SetMaxValue(::Currency::FromRaw(std::llround(MaxValue() * 10000.0)));
        f->SetMinValue(::Currency::FromRaw(std::llround(MinValue() * 10000.0)));
        f->SetPrecision(Precision());
    } else if (auto* f = dynamic_cast<TFMTBCDField*>(Field)) {
        f->SetCurrency(currency());
        f->SetPrecision(Precision());
    }
}

// date and time
TFieldType TMTDateTimeDataFieldVz::DataType() const { return TypeOf(FDateTimeDataType, DateTimeTypes); }

void TMTDateTimeDataFieldVz::AssignDataType(TFieldType FieldType) {
    SetDateTimeDataType(SubTypeOrRaise<TDateTimeDataFieldTypesVz>(FieldType, DateTimeTypes));
}

// Follows the same order as the other sub-type setters: store, then DataTypeChanged, then Changed.
// Setting the present value again does nothing.
void TMTDateTimeDataFieldVz::SetDateTimeDataType(TDateTimeDataFieldTypesVz Value) {
    if (FDateTimeDataType == Value) return;
    FDateTimeDataType = Value;
    DataTypeChanged();
    Changed();
}

void TMTDateTimeDataFieldVz::SetDisplayFormat(const String& Value) { SetIfChanged(FDisplayFormat, Value, [this] { Changed(); }); }

void TMTDateTimeDataFieldVz::Assign(TPersistent* Source) {
    TMTDataFieldVz::Assign(Source);
    if (auto* s = dynamic_cast<TMTDateTimeDataFieldVz*>(Source)) {
        SetDateTimeDataType(s->DateTimeDataType());
        SetDisplayFormat(s->DisplayFormat());
    }
}

void TMTDateTimeDataFieldVz::AssignProps(TField* Field) {
    TMTDataFieldVz::AssignProps(Field);
    if (auto* f = dynamic_cast<TDateTimeField*>(Field)) SetDisplayFormat(f->DisplayFormat());
}

void TMTDateTimeDataFieldVz::AssignPropsTo(TField* Field) const {
    TMTDataFieldVz::AssignPropsTo(Field);
    if (auto* f = dynamic_cast<TDateTimeField*>(Field)) f->SetDisplayFormat(DisplayFormat());
}

// Boolean
int TMTBooleanDataFieldVz::GetDefaultWidth() const {
    // The longer of the two words decides: 4 and 5 characters give a width of 5.
    const int t = static_cast<int>(QStringLiteral("True").size());
    const int f = static_cast<int>(QStringLiteral("False").size());
    return t > f ? t : f;
}

void TMTBooleanDataFieldVz::AssignDataType(TFieldType FieldType) {
    // There is a single type and so nothing to store; the call just verifies that the requested
    // type fits.
    if (FieldType != ftBoolean) throw Exception(QString::fromLatin1(SCanNotAssignDataType));
}

void TMTBooleanDataFieldVz::SetDisplayValues(const String& Value) { SetIfChanged(FDisplayValues, Value, [this] { Changed(); }); }

void TMTBooleanDataFieldVz::Assign(TPersistent* Source) {
    TMTDataFieldVz::Assign(Source);
    if (auto* s = dynamic_cast<TMTBooleanDataFieldVz*>(Source)) SetDisplayValues(s->DisplayValues());
}

void TMTBooleanDataFieldVz::AssignProps(TField* Field) {
    TMTDataFieldVz::AssignProps(Field);
    if (auto* f = dynamic_cast<TBooleanField*>(Field)) SetDisplayValues(f->DisplayValues());
}

void TMTBooleanDataFieldVz::AssignPropsTo(TField* Field) const {
    TMTDataFieldVz::AssignPropsTo(Field);
    // An empty text is not passed on, so the dataset field keeps the display values it already
    // has.
    if (auto* f = dynamic_cast<TBooleanField*>(Field); f && !DisplayValues().isEmpty()) f->SetDisplayValues(DisplayValues());
}

// blob
void TMTBlobDataFieldVz::AssignDataType(TFieldType FieldType) {
    // Accepts the numeric values 15 to 39. Unlike the other typed fields, a type outside that
    // range is ignored without an exception, and BlobType stays as it was.
    if (FieldType > 14 && FieldType < 40) SetBlobType(FieldType);
}

void TMTBlobDataFieldVz::SetBlobType(TFieldType Value) {
    if (FBlobType == Value) return;
    FBlobType = Value;
    DataTypeChanged();
    Changed();
}

void TMTBlobDataFieldVz::SetGraphicHeader(bool Value) { SetIfChanged(FGraphicHeader, Value, [this] { Changed(); }); }
void TMTBlobDataFieldVz::SetTransliterate(bool Value) { SetIfChanged(FTransliterate, Value, [this] { Changed(); }); }

void TMTBlobDataFieldVz::Assign(TPersistent* Source) {
    TMTDataFieldVz::Assign(Source);
    if (auto* s = dynamic_cast<TMTBlobDataFieldVz*>(Source)) {
        SetBlobType(s->BlobType());
        SetGraphicHeader(s->GraphicHeader());
        SetTransliterate(s->Transliterate());
    }
}

// Takes the blob type from the dataset field; GraphicHeader and Transliterate are copied only
// between definitions, in Assign.
void TMTBlobDataFieldVz::AssignProps(TField* Field) {
    TMTDataFieldVz::AssignProps(Field);
    if (auto* f = dynamic_cast<TBlobField*>(Field)) {
        SetBlobType(f->BlobType());
    }
}

void TMTBlobDataFieldVz::AssignPropsTo(TField* Field) const {
    TMTDataFieldVz::AssignPropsTo(Field);
    if (auto* f = dynamic_cast<TBlobField*>(Field)) {
        f->SetBlobType(BlobType());
    }
}

// interface
void TMTInterfaceDataFieldVz::AssignDataType(TFieldType FieldType) {
    // A type that is not in InterfaceTypes raises before the setter runs.
    SetInterfaceDataType(SubTypeOrRaise<TInterfaceDataFieldTypesVz>(FieldType, InterfaceTypes));
}

void TMTInterfaceDataFieldVz::SetInterfaceDataType(TInterfaceDataFieldTypesVz Value) {
    if (FInterfaceDataType == Value) return;
    FInterfaceDataType = Value;
    DataTypeChanged();
    Changed();
}

void TMTInterfaceDataFieldVz::Assign(TPersistent* Source) {
    TMTDataFieldVz::Assign(Source);
    if (auto* s = dynamic_cast<TMTInterfaceDataFieldVz*>(Source)) SetInterfaceDataType(s->InterfaceDataType());
}

// variant
TFieldType TMTVariantDataFieldVz::DataType() const { return TypeOf(FVariantDataType, VariantTypes); }

void TMTVariantDataFieldVz::AssignDataType(TFieldType FieldType) {
    SetVariantDataType(SubTypeOrRaise<TVariantDataFieldTypesVz>(FieldType, VariantTypes));
}

void TMTVariantDataFieldVz::SetVariantDataType(TVariantDataFieldTypesVz Value) {
    if (FVariantDataType == Value) return;
    FVariantDataType = Value;
    DataTypeChanged();
    Changed();
}

void TMTVariantDataFieldVz::Assign(TPersistent* Source) {
    // Here the sub-type is copied before the common attributes, so the base's CanDinaSize test
    // already sees the new sub-type when it decides on the size. A source of another field class
    // skips this step and gives just the common attributes.
    if (auto* s = dynamic_cast<TMTVariantDataFieldVz*>(Source)) SetVariantDataType(s->VariantDataType());
    TMTDataFieldVz::Assign(Source);
}

// object reference
void TMTRefObjectFieldVz::AssignDataType(TFieldType FieldType) {
    // An object reference has no dataset field type of its own, so ftUnknown is the one value
    // accepted.
    if (FieldType != ftUnknown) throw Exception(QString::fromLatin1(SCanNotAssignDataType));
}

// SQL time stamp
TFieldType TMTSQLTimeStampDataFieldVz::DataType() const { return TypeOf(FSQLTimeStampDataFieldType, TimeStampTypes); }

void TMTSQLTimeStampDataFieldVz::AssignDataType(TFieldType FieldType) {
    SetSQLTimeStampDataFieldType(SubTypeOrRaise<TSQLTimeStampDataFieldTypesVz>(FieldType, TimeStampTypes));
}

// The sub-type must be stored first, since DataTypeChanged decides from it whether the record
// layout still fits.
void TMTSQLTimeStampDataFieldVz::SetSQLTimeStampDataFieldType(TSQLTimeStampDataFieldTypesVz Value) {
    if (FSQLTimeStampDataFieldType == Value) return;
    FSQLTimeStampDataFieldType = Value;
    DataTypeChanged();
    Changed();
}

void TMTSQLTimeStampDataFieldVz::SetDisplayFormat(const String& Value) {
    SetIfChanged(FDisplayFormat, Value, [this] { Changed(); });
}

void TMTSQLTimeStampDataFieldVz::Assign(TPersistent* Source) {
    TMTDataFieldVz::Assign(Source);
    if (auto* s = dynamic_cast<TMTSQLTimeStampDataFieldVz*>(Source)) {
        SetSQLTimeStampDataFieldType(s->SQLTimeStampDataFieldType());
        SetDisplayFormat(s->DisplayFormat());
    }
}

// The display format is the one attribute added to the common ones; the sub-type is not read from
// the dataset field and has to come through AssignDataType or Assign.
void TMTSQLTimeStampDataFieldVz::AssignProps(TField* Field) {
    TMTDataFieldVz::AssignProps(Field);
    if (auto* f = dynamic_cast<TSQLTimeStampField*>(Field)) SetDisplayFormat(f->DisplayFormat());
}

void TMTSQLTimeStampDataFieldVz::AssignPropsTo(TField* Field) const {
    TMTDataFieldVz::AssignPropsTo(Field);
    if (auto* f = dynamic_cast<TSQLTimeStampField*>(Field)) f->SetDisplayFormat(DisplayFormat());
}
