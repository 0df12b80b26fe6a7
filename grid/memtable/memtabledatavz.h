// Record store of the in-memory dataset: the structure (typed field descriptions), the stored
// records with their value versions and update status, and the record list with its change log
// and notifications.
#pragma once

#include "platform/rtl/blocklistvz.h"
#include "grid/core/coretoolsvz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"
#include "platform/rtl/variant.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class TMTDataStructVz;
class TMTDataFieldVz;
struct TMTRecLayoutVz;
class TMemoryRecordVz;
class TRecordsListVz;
class TMemTableDataVz;
class TMTIndexesVz;

using TMTDataFieldClassVz = TClass;
using TIntArrayVz = std::vector<int>;

// The Variant kind of a one-dimensional byte array (blobs, bytes).
inline constexpr TVarType varByteArrayVz = varArray | varByte;

// ---- field sub-types ----------------------------------------------------------------------------
enum TStringDataFieldTypesVz {
    fdtStringVz, fdtFixedCharVz, fdtWideStringVz, fdtGuidVz, fdtFixedWideCharVz, fdtOraIntervalVz
};
enum TNumericDataFieldTypesVz {
    fdtSmallintVz, fdtIntegerVz, fdtWordVz, fdtFloatVz, fdtCurrencyVz, fdtBCDVz, fdtAutoIncVz,
    fdtLargeintVz, fdtFMTBcdVz, fdtLongWordVz, fdtShortintVz, fdtByteVz, fdtExtendedVz, fdtSingleVz
};
enum TDateTimeDataFieldTypesVz { fdtDateVz, fdtTimeVz, fdtDateTimeVz };
enum TInterfaceDataFieldTypesVz { fdtInterfaceVz, fdtIDispatchVz };
enum TVariantDataFieldTypesVz { fdtVariant, fdtBytes, fdtVarBytes };
enum TSQLTimeStampDataFieldTypesVz { fdtTimeStampVz, fdtOraTimeStampVz, fdtTimeStampOffsetVz };

// The Variant kind in which values of a field type are stored (varError for types no store field
// can be built for).
TVarType MTFieldTypeVarTypeVz(TFieldType DataType);
// The store field class for a framework field type, or nullptr (ftCursor, ftADT ...).
TMTDataFieldClassVz DataFieldClassForFieldTypeVz(TFieldType DataType);
// Casts a value to the Variant kind of a field: Null stays Null, Empty stays Unassigned, a
// varVariant kind keeps the value, a byte array becomes the text of its bytes for 8-bit text;
// anything else is cast (the Variant conversion errors propagate).
Variant CastValueToVarTypeVz(const Variant& Value, TVarType VarType);

// ---- structure ----------------------------------------------------------------------------------
class TMTDataStructVz : public TComponent {
    SDELKA_CLASS(TMTDataStructVz, TComponent)
protected:
    explicit TMTDataStructVz(TMemTableDataVz* AMemTableData);
    ~TMTDataStructVz() override;

public:
    void BeforeDestruction() override;

    int Count() const { return FList->Count(); }
    TMTDataFieldVz* GetDataField(int Index) const;
    TMTDataFieldVz* operator[](int Index) const { return GetDataField(Index); }
    TMemTableDataVz* MemTableData() const { return FMemTableData; }
    TNotifyEvent OnStructChanged;

    void Clear();
    TMTDataFieldVz* CreateField(TMTDataFieldClassVz FieldClass);
    template <class T>
    T* CreateField() { return static_cast<T*>(CreateField(T::StaticClass())); }
    // Lists a field no structure lists (raises for one still in a structure).
    void InsertField(TMTDataFieldVz* Field);
    void RemoveField(TMTDataFieldVz* Field);
    int IndexOfField(const TMTDataFieldVz* Field) const;
    void MoveField(TMTDataFieldVz* Field, int NewIndex);

    TMTDataFieldVz* FindField(const String& FieldName) const;
    TMTDataFieldVz* FieldByName(const String& FieldName) const;
    int FieldIndex(const String& FieldName) const;
    TIntArrayVz FieldsIndex(const String& FieldNames) const;
    void GetFieldList(std::vector<TMTDataFieldVz*>* List, const String& FieldNames) const;
    TMTDataFieldVz* FindFieldByGIUD(const String& GUID) const;
    void CheckFieldName(const String& FieldName) const;
    TMTDataFieldVz* ChangeFieldType(const String& FieldName, TMTDataFieldClassVz FieldClass);

    void BuildStructFromFieldDefs(TFieldDefs* FieldDefs);
    TMTDataFieldVz* BuildDataFieldForFieldDef(TFieldDef* FieldDef);
    TMTDataFieldVz* BuildDataFieldForDef(const String& Name, TFieldType DataType, int Precision, int Size);
    TMTDataFieldVz* BuildDataFieldForField(TField* Field);
    TMTDataFieldVz* BuildAndCopyDataFieldForField(TField* Field);
    void BuildStructFromFields(TFields* Fields);
    void BuildFieldDefsFromStruct(TFieldDefs* FieldDefs) const;

    void Assign(TPersistent* Source) override;
    TMTDataStructVz* GetCopy() const;
    TMTDataStructVz* BeginRestructure() const { return GetCopy(); }
    void EndRestructure(TMTDataStructVz* NewStructure, bool ApplyNewStructure);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate(bool AStructChanged);
    int UpdateCount() const { return FUpdateCount; }
    void StructChanged();
    bool IsStructChanged() const { return FStructChanged; }
    void ClearStructChanged() { FStructChanged = false; }

    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    TComponent* GetChildOwner() override { return this; }

private:
    friend class TMTDataFieldVz;
    friend class TRecordsListVz;
    TMTDataFieldVz* BuildFieldOfType(TFieldType DataType);
    void RelayoutRecords(const TMTDataStructVz* Source);
    // The stored records laid out for these fields of the structure in this order (a field moved
    // or taken out): each value is taken from where the record holds it now.
    void RelayoutRecordsTo(const std::vector<TMTDataFieldVz*>& Order);
    std::vector<TMTDataFieldVz*> FieldsInOrder() const;
    void RelayoutRecordValues(const std::vector<std::pair<TMTDataFieldVz*, int>>& From,
                              const std::vector<const TMTDataFieldVz*>& To);
    void FreeFields();
    // The value block layout for new records, made again when the fields' kinds changed (every
    // change of the field list or of a field's kind drops it, so a layout still held fits).
    const TMTRecLayoutVz* RecordLayout() {
        assert(!FLayout || LayoutFits());
        return FLayout ? FLayout : MakeRecordLayout();
    }
    const TMTRecLayoutVz* MakeRecordLayout();
    bool LayoutFits() const;
    void ReleaseLayout();

    const TMTRecLayoutVz* FLayout = nullptr;

    TOwned<TObjectListVz> FList = NewOwned<TObjectListVz>();
    TMemTableDataVz* FMemTableData = nullptr;  // owner
    Int64 FNextFieldId = 0;
    bool FStructChanged = false;
    int FUpdateCount = 0;
};

// ---- field description --------------------------------------------------------------------------
class TMTDataFieldVz : public TComponent {
    SDELKA_CLASS(TMTDataFieldVz, TComponent)
protected:
    explicit TMTDataFieldVz(TComponent* AOwner);
    ~TMTDataFieldVz() override;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    static void Published(TPublished<TMTDataFieldVz>& P);

    TMTDataStructVz* DataStruct() const { return FDataStruct; }
    const String& GUID() const { return FGUID; }
    Int64 FieldId() const { return FFieldId; }
    TVarType VarDataType() const { return FVarDataType; }
    // One value of this field in the store's stream (the property "Data"), and back: byte fields
    // as binary, null as nil, time stamps and FMT-BCD values as text, others by their kind.
    void WriteDataToWriter(const Variant& Value, TWriter* Writer) const;
    Variant ReadDataFromReader(TReader* Reader) const;
    int Index() const;
    void SetIndex(int Value);

    virtual int GetDefaultSize() const { return 0; }
    virtual TAlignment GetDefaultAlignment() const { return taLeftJustify; }
    virtual int GetDefaultWidth() const { return 10; }
    virtual TFieldType DataType() const { return ftUnknown; }
    virtual bool CanDinaSize() const { return false; }
    virtual TVarType GetVarDataType() const { return MTFieldTypeVarTypeVz(DataType()); }
    virtual void AssignDataType(TFieldType FieldType);
    virtual void AssignProps(TField* Field);
    virtual void AssignPropsTo(TField* Field) const;
    void Assign(TPersistent* Source) override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AutoIncrement() const { return FAutoIncrement; }
    void SetAutoIncrement(bool Value);
    bool Calculated() const { return FCalculated; }
    void SetCalculated(bool Value);
    const String& DefaultExpression() const { return FDefaultExpression; }
    void SetDefaultExpression(const String& Value);
    const String& DisplayLabel() const { return FDisplayLabel; }
    void SetDisplayLabel(const String& Value);
    // Below 1 the class default width is answered.
    int DisplayWidth() const { return FDisplayWidth < 1 ? GetDefaultWidth() : FDisplayWidth; }
    bool DisplayWidthStored() const { return FDisplayWidth > 0; }
    void SetDisplayWidth(int Value);
    const String& EditMask() const { return FEditMask; }
    void SetEditMask(const String& Value);
    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool Required() const { return FRequired; }
    void SetRequired(bool Value);
    int Size() const { return FSize; }
    void SetSize(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);

    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    // A field read from a stream attaches itself to the structure being read.
    void ReadState(TReader* Reader) override;

protected:
    void SetParentComponent(TComponent* Value) override;
    // Signals a structure change to the structure the field is attached to.
    void Changed();
    // Recomputes the Variant kind after a sub-type change.
    void DataTypeChanged();
    // Sets the size without the CanDinaSize check (sub-type defaults).
    void SetSizeInternal(int Value);
    void CopyGUIDFrom(const TMTDataFieldVz* Source) { FGUID = Source->FGUID; }
    friend class TMTDataStructVz;

private:
    void UpdateComponentName();

    TAlignment FAlignment = taLeftJustify;
    bool FAutoIncrement = false;
    TMTDataStructVz* FDataStruct = nullptr;  // owner
    String FDefaultExpression;
    String FDisplayLabel;
    int FDisplayWidth = 0;
    String FEditMask;
    Int64 FFieldId = 0;
    String FFieldName;
    String FGUID;
    bool FReadOnly = false;
    bool FRequired = false;
    int FSize = 0;
    bool FVisible = true;
    bool FCalculated = false;
    TVarType FVarDataType = varEmpty;
};

class TMTStringDataFieldVz : public TMTDataFieldVz {
    SDELKA_CLASS(TMTStringDataFieldVz, TMTDataFieldVz)
protected:
    explicit TMTStringDataFieldVz(TComponent* AOwner);
    ~TMTStringDataFieldVz() override = default;

public:
    static void Published(TPublished<TMTStringDataFieldVz>& P);
    int GetDefaultSize() const override { return FStringDataType == fdtGuidVz ? 38 : 20; }
    int GetDefaultWidth() const override { return Size() > 100 ? 100 : Size(); }
    TFieldType DataType() const override;
    bool CanDinaSize() const override { return true; }
    void AssignDataType(TFieldType FieldType) override;
    void AssignProps(TField* Field) override;
    void AssignPropsTo(TField* Field) const override;
    void Assign(TPersistent* Source) override;

    TStringDataFieldTypesVz StringDataType() const { return FStringDataType; }
    void SetStringDataType(TStringDataFieldTypesVz Value);
    bool FixedChar() const { return FFixedChar; }
    void SetFixedChar(bool Value);
    bool Transliterate() const { return FTransliterate; }
    void SetTransliterate(bool Value);

private:
    TStringDataFieldTypesVz FStringDataType = fdtStringVz;
    bool FFixedChar = false;
    bool FTransliterate = false;
};

class TMTNumericDataFieldVz : public TMTDataFieldVz {
    SDELKA_CLASS(TMTNumericDataFieldVz, TMTDataFieldVz)
protected:
    explicit TMTNumericDataFieldVz(TComponent* AOwner);
    ~TMTNumericDataFieldVz() override = default;

public:
    static void Published(TPublished<TMTNumericDataFieldVz>& P);
    int GetDefaultSize() const override { return IsBCD() ? 4 : 0; }
    TAlignment GetDefaultAlignment() const override { return taRightJustify; }
    int GetDefaultWidth() const override;
    TFieldType DataType() const override;
    bool CanDinaSize() const override { return IsBCD(); }
    void AssignDataType(TFieldType FieldType) override;
    void AssignProps(TField* Field) override;
    void AssignPropsTo(TField* Field) const override;
    void Assign(TPersistent* Source) override;

    TNumericDataFieldTypesVz NumericDataType() const { return FNumericDataType; }
    void SetNumericDataType(TNumericDataFieldTypesVz Value);
    int Scale() const { return Size(); }
    void SetScale(int Value) { SetSize(Value); }
    const String& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const String& Value);
    const String& EditFormat() const { return FEditFormat; }
    void SetEditFormat(const String& Value);
    bool currency() const { return FCurrency; }
    void Setcurrency(bool Value);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double Value);
    double MinValue() const { return FMinValue; }
    void SetMinValue(double Value);
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value);

private:
    bool IsBCD() const { return FNumericDataType == fdtBCDVz || FNumericDataType == fdtFMTBcdVz; }

    TNumericDataFieldTypesVz FNumericDataType = fdtIntegerVz;
    String FDisplayFormat;
    String FEditFormat;
    bool FCurrency = false;
    double FMaxValue = 0;
    double FMinValue = 0;
    int FPrecision = 15;
};

class TMTDateTimeDataFieldVz : public TMTDataFieldVz {
    SDELKA_CLASS(TMTDateTimeDataFieldVz, TMTDataFieldVz)
protected:
    explicit TMTDateTimeDataFieldVz(TComponent* AOwner) : TMTDataFieldVz(AOwner) {}
    ~TMTDateTimeDataFieldVz() override = default;

public:
    static void Published(TPublished<TMTDateTimeDataFieldVz>& P);
    int GetDefaultWidth() const override { return 18; }
    TFieldType DataType() const override;
    void AssignDataType(TFieldType FieldType) override;
    void AssignProps(TField* Field) override;
    void AssignPropsTo(TField* Field) const override;
    void Assign(TPersistent* Source) override;

    TDateTimeDataFieldTypesVz DateTimeDataType() const { return FDateTimeDataType; }
    void SetDateTimeDataType(TDateTimeDataFieldTypesVz Value);
    const String& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const String& Value);

private:
    TDateTimeDataFieldTypesVz FDateTimeDataType = fdtDateTimeVz;
    String FDisplayFormat;
};

class TMTBooleanDataFieldVz : public TMTDataFieldVz {
    SDELKA_CLASS(TMTBooleanDataFieldVz, TMTDataFieldVz)
protected:
    explicit TMTBooleanDataFieldVz(TComponent* AOwner) : TMTDataFieldVz(AOwner) {}
    ~TMTBooleanDataFieldVz() override = default;

public:
    static void Published(TPublished<TMTBooleanDataFieldVz>& P);
    int GetDefaultWidth() const override;
    TFieldType DataType() const override { return ftBoolean; }
    void AssignDataType(TFieldType FieldType) override;
    void AssignProps(TField* Field) override;
    void AssignPropsTo(TField* Field) const override;
    void Assign(TPersistent* Source) override;

    const String& DisplayValues() const { return FDisplayValues; }
    void SetDisplayValues(const String& Value);

private:
    String FDisplayValues;
};

class TMTBlobDataFieldVz : public TMTDataFieldVz {
    SDELKA_CLASS(TMTBlobDataFieldVz, TMTDataFieldVz)
protected:
    explicit TMTBlobDataFieldVz(TComponent* AOwner) : TMTDataFieldVz(AOwner) {}
    ~TMTBlobDataFieldVz() override = default;

public:
    static void Published(TPublished<TMTBlobDataFieldVz>& P);
    TFieldType DataType() const override { return FBlobType; }
    void AssignDataType(TFieldType FieldType) override;
    void AssignProps(TField* Field) override;
    void AssignPropsTo(TField* Field) const override;
    void Assign(TPersistent* Source) override;

    TFieldType BlobType() const { return FBlobType; }
    void SetBlobType(TFieldType Value);
    bool GraphicHeader() const { return FGraphicHeader; }
    void SetGraphicHeader(bool Value);
    bool Transliterate() const { return FTransliterate; }
    void SetTransliterate(bool Value);

private:
    TFieldType FBlobType = ftBlob;
    bool FGraphicHeader = true;
    bool FTransliterate = false;
};

class TMTInterfaceDataFieldVz : public TMTDataFieldVz {
    SDELKA_CLASS(TMTInterfaceDataFieldVz, TMTDataFieldVz)
protected:
    explicit TMTInterfaceDataFieldVz(TComponent* AOwner) : TMTDataFieldVz(AOwner) {}
    ~TMTInterfaceDataFieldVz() override = default;

public:
    static void Published(TPublished<TMTInterfaceDataFieldVz>& P);
    TFieldType DataType() const override { return FInterfaceDataType == fdtInterfaceVz ? ftInterface : ftIDispatch; }
    void AssignDataType(TFieldType FieldType) override;
    void Assign(TPersistent* Source) override;

    TInterfaceDataFieldTypesVz InterfaceDataType() const { return FInterfaceDataType; }
    void SetInterfaceDataType(TInterfaceDataFieldTypesVz Value);

private:
    TInterfaceDataFieldTypesVz FInterfaceDataType = fdtInterfaceVz;
};

class TMTVariantDataFieldVz : public TMTDataFieldVz {
    SDELKA_CLASS(TMTVariantDataFieldVz, TMTDataFieldVz)
protected:
    explicit TMTVariantDataFieldVz(TComponent* AOwner) : TMTDataFieldVz(AOwner) {}
    ~TMTVariantDataFieldVz() override = default;

public:
    static void Published(TPublished<TMTVariantDataFieldVz>& P);
    int GetDefaultWidth() const override { return 15; }
    TFieldType DataType() const override;
    bool CanDinaSize() const override { return FVariantDataType != fdtVariant; }
    void AssignDataType(TFieldType FieldType) override;
    void Assign(TPersistent* Source) override;

    TVariantDataFieldTypesVz VariantDataType() const { return FVariantDataType; }
    void SetVariantDataType(TVariantDataFieldTypesVz Value);

private:
    TVariantDataFieldTypesVz FVariantDataType = fdtVariant;
};

// Values are object references kept in Variants (RefObjectToVarVz).
class TMTRefObjectFieldVz : public TMTDataFieldVz {
    SDELKA_CLASS(TMTRefObjectFieldVz, TMTDataFieldVz)
protected:
    explicit TMTRefObjectFieldVz(TComponent* AOwner) : TMTDataFieldVz(AOwner) {}
    ~TMTRefObjectFieldVz() override = default;

public:
    static void Published(TPublished<TMTRefObjectFieldVz>& P);
    TFieldType DataType() const override { return ftUnknown; }
    bool CanDinaSize() const override { return true; }
    TVarType GetVarDataType() const override { return varUnknown; }
    void AssignDataType(TFieldType FieldType) override;
};

class TMTSQLTimeStampDataFieldVz : public TMTDataFieldVz {
    SDELKA_CLASS(TMTSQLTimeStampDataFieldVz, TMTDataFieldVz)
protected:
    explicit TMTSQLTimeStampDataFieldVz(TComponent* AOwner) : TMTDataFieldVz(AOwner) {}
    ~TMTSQLTimeStampDataFieldVz() override = default;

public:
    static void Published(TPublished<TMTSQLTimeStampDataFieldVz>& P);
    TFieldType DataType() const override;
    void AssignDataType(TFieldType FieldType) override;
    void AssignProps(TField* Field) override;
    void AssignPropsTo(TField* Field) const override;
    void Assign(TPersistent* Source) override;

    TSQLTimeStampDataFieldTypesVz SQLTimeStampDataFieldType() const { return FSQLTimeStampDataFieldType; }
    void SetSQLTimeStampDataFieldType(TSQLTimeStampDataFieldTypesVz Value);
    const String& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const String& Value);

private:
    TSQLTimeStampDataFieldTypesVz FSQLTimeStampDataFieldType = fdtTimeStampVz;
    String FDisplayFormat;
};

// ---- stored records -----------------------------------------------------------------------------
using TRecDataValues = std::vector<Variant>;

enum TRecordEditStateVz { resBrowseVz, resEditVz, resInsertVz, resEditForRefresh };
enum TDataValueVersionVz {
    dvvOldValueVz, dvvCurValueVz, dvvEditValueVz, dvvValueVz, dvvOldestValue, dvvRefreshValue
};
enum TRecordsListNotification {
    rlnRecAddingVz, rlnRecAddedVz, rlnRecChangingVz, rlnRecChangedVz, rlnRecDeletingVz, rlnRecDeletedVz,
    rlnListChangingVz, rlnListChangedVz, rlnRecMarkingForDelVz, rlnRecMarkedForDelVz
};

// The error of a failed apply of one record; owns the exception object.
class TUpdateErrorVz : public TPersistent {
    SDELKA_CLASS(TUpdateErrorVz, TPersistent)
public:
    ~TUpdateErrorVz() override;
    explicit TUpdateErrorVz(std::unique_ptr<Exception> AException) : FException(std::move(AException)) {}
    // Keeps the exception being handled (std::current_exception()) as it was thrown, of its own
    // class: a server's error keeps its state, and whether the connection was lost with it.
    explicit TUpdateErrorVz(std::exception_ptr AError);
    Exception* ExceptionObject() const { return FException ? FException.get() : FThrownObject; }
    // Raises the error again: the object kept as thrown, of its own class; an error handed over
    // as an object, as a database error with its message.
    [[noreturn]] void Raise(TComponent* Component) const;

private:
    std::unique_ptr<Exception> FException;
    std::exception_ptr FThrown;
    Exception* FThrownObject = nullptr;  // the object FThrown holds, while it lives
};

// The values of a record live in one block laid out by the structure (TMTRecLayoutVz, private
// to the store): each field has a slot of its Variant kind (integers, floats and dates, currency,
// booleans and texts packed as such, every other kind as a whole Variant) and a state byte that
// tells a value, Null and Unassigned apart. Reading a value gives back a Variant of the field's
// kind. A change of the fields gives new records a new layout; the records already stored keep
// theirs (and their values) until a restructure moves them over. The old values of a changed
// record and the values saved when an edit began are blocks of the record's layout, kept with the
// update error in a side part that exists only while the record is edited or has changes.

// The numbers a view gives the items it makes, one after another, for the records of a list it
// shows whole and afresh: 1, 2, ... leaving out every multiple of 2^kViewTagChunkBitsVz (those
// numbers are no item's). A list that filled up in one update from empty hands its records these
// numbers as their view tags (TRecordsListVz::FetchedRunTagged).
inline constexpr unsigned kViewTagChunkBitsVz = 8;

// How a stored value reads without a Variant (TMemoryRecordVz::ValueClass).
enum TMTValueClassVz : unsigned char {
    mvcNullVz,      // Null
    mvcEmptyVz,     // Unassigned
    mvcIntegerVz,   // an integer kind up to Int64: IntValue
    mvcCurrencyVz,  // IntValue is the raw value, scaled by 10 000
    mvcBooleanVz,   // IntValue is -1 for True, 0 for False
    mvcFloatVz,     // Single or Double: FloatValue
    mvcDateVz,      // a date-time: FloatValue
    mvcTextVz,      // TextValue
    mvcVariantVz    // any other kind, or a value kept as a whole Variant: read Value
};

// What the typed writes of a record read of its value layout in place: the layout proper is the
// store's own (TMTRecLayoutVz) and starts with this part. Per field: the kind of the Variant the
// slot keeps, how it is kept, its class and its place in the value block; then one state byte per
// field from StatesAt on. The records list of the layout's store is read in place too.
struct TMTRecSlotVz {
    TVarType VarType;
    unsigned char Kind;
    TMTValueClassVz Class;  // of a value (not Null or Unassigned) in the slot
    unsigned Offset;
};
// A state byte as the typed writes store it (any other access reads and writes it as a byte).
enum class TMTStateByteVz : unsigned char { Value = 0, True = 3 };
struct TMTRecLayoutHeadVz {
    // The state byte of a field holding a value, and of a Boolean field holding True.
    static constexpr unsigned char ValueState = 0, TrueState = 3;
    const TMTRecSlotVz* Slots = nullptr;
    unsigned SlotCount = 0;
    unsigned StatesAt = 0;
    // The records list of the structure's store: the list of every record made with the layout
    // (the list sets it when it makes a record; one store has one list).
    mutable TRecordsListVz* List = nullptr;  // owner
};
static_assert(static_cast<unsigned char>(TMTStateByteVz::Value) == TMTRecLayoutHeadVz::ValueState &&
              static_cast<unsigned char>(TMTStateByteVz::True) == TMTRecLayoutHeadVz::TrueState);

// One value read as TMemoryRecordVz::NumberValue reads it.
struct TMTNumberVz {
    TMTValueClassVz Class;
    TVarType VarType;
    Int64 Int;
    double Float;
};

class TMemoryRecordVz : public TPersistent {
    SDELKA_CLASS(TMemoryRecordVz, TPersistent)
public:
    TMemoryRecordVz() = default;
    ~TMemoryRecordVz() override;

    // The record's position in its list (-1 when not attached).
    int Index() const;
    bool Attached() const { return FIndex != -1; }
    // The value layout the record is in (records of one layout share structure and value count).
    const TMTRecLayoutVz* Layout() const { return FLayout; }
    TMTDataStructVz* DataStruct() const;
    LongWord HashCode() const { return FHashCode; }
    // The number its list gave the record when it made it, counting on from 1 for as long as the
    // list lives (38 bits: a million records made every second would take three days to come
    // round; the HashCode is its low 32 bits). A record made later at a freed record's address
    // is told apart from it by this number, which a bookmark keeps.
    std::uint64_t Stamp() const { return (static_cast<std::uint64_t>(FStampHigh) << 32) | FHashCode; }
    // A word a view keeps in the record to find its own item for it at once (the view checks it;
    // one view over a store writes them, see TMemTableDataVz::ClaimViewTags).
    unsigned ViewTag() const { return FViewTag; }
    void SetViewTag(unsigned Value) { FViewTag = Value; }
    // The number of values (the structure's field count when the record was made or laid out).
    int ValueCount() const;
    // The current value of a field (what an edit writes); raises a list index error out of range.
    Variant Value(int FieldIndex) const;
    // The current value read in place, as Value would give it: ValueClass tells how, and VarType
    // receives the kind Value's result has (varNull, varEmpty, the field's kind, or whatever a
    // field kept as a whole Variant holds). Then IntValue,
    // FloatValue or TextValue per the class (what they give for another class means nothing).
    // All raise a list index error out of range.
    TMTValueClassVz ValueClass(int FieldIndex, TVarType& VarType) const;
    Int64 IntValue(int FieldIndex) const;
    double FloatValue(int FieldIndex) const;
    const String& TextValue(int FieldIndex) const;
    // ValueClass with the number read in the same call: Int for the integer, currency and Boolean
    // classes, Float for the float and date classes (a pass over many records reads so).
    TMTValueClassVz NumberValue(int FieldIndex, TVarType& VarType, Int64& Int, double& Float) const;
    // NumberValue of one field of Count records into Out (Int and Float as NumberValue leaves
    // them: what the class does not read is 0); the field's place is looked up once for each run
    // of records of one layout.
    static void NumberValues(TMemoryRecordVz* const* Recs, int Count, int FieldIndex, TMTNumberVz* Out);
    // The current value of a field kept as a 32-bit (VarType varInteger) or a 64-bit integer
    // (varInt64), read straight from the record's own value block: true with IsNull set for Null
    // or Unassigned, else with Value. False, reading nothing, when the record does not carry its
    // values, FieldIndex is no field of its layout or the field's slot is of another kind: then
    // NumberValue reads it.
    [[gnu::always_inline]] bool IntInPlace(int FieldIndex, TVarType VarType, Int64& Value, bool& IsNull) const {
        if (VarType != varInteger && VarType != varInt64) [[unlikely]]
            return false;
        const TMTRecSlotVz* slot = InlineSlot(FieldIndex, VarType);
        if (!slot) [[unlikely]]
            return false;
        const TMTRecSlotVz& s = *slot;
        const auto* l = LayoutHead();
        const std::byte* b = InlineValues();
        // An integer slot's state is a value, Null or Unassigned.
        if (static_cast<unsigned char>(b[l->StatesAt + static_cast<unsigned>(FieldIndex)]) != TMTRecLayoutHeadVz::ValueState) {
            IsNull = true;
            return true;
        }
        IsNull = false;
        if (VarType == varInteger) {
            int32_t n;
            std::memcpy(&n, b + s.Offset, sizeof(n));
            Value = n;
        } else {
            std::memcpy(&Value, b + s.Offset, sizeof(Value));
        }
        return true;
    }
    // The record's own block of current values, for a walk that reads many records of one layout
    // in place through the layout's head (slots, and a state byte per field that is
    // TMTRecLayoutHeadVz::ValueState for a value); nullptr when the record does not carry its
    // values (NumberValue reads them then).
    const std::byte* ValuesInPlace(const TMTRecLayoutHeadVz*& Head) const {
        Head = LayoutHead();
        return FInlineValues ? InlineValues() : nullptr;
    }
    // Ask the processor for the record (its header may span two cache lines) and for its values
    // ahead of reading them: a walk over many records calls them some records before it reaches
    // this one, PrefetchValues once the record itself has arrived.
    void Prefetch() const {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + sizeof(*this) - 1);
    }
    void PrefetchValues() const { __builtin_prefetch(InlineValues()); }
    // The old value of a field (valid while HasOldData).
    Variant OldValue(int FieldIndex) const;
    // The old values (valid while HasOldData).
    TRecDataValues OldData() const;
    bool HasOldData() const;
    // The list of the store that made the record (its layout knows it).
    TRecordsListVz* RecordsList() const { return FLayout ? reinterpret_cast<const TMTRecLayoutHeadVz*>(FLayout)->List : nullptr; }
    TUpdateErrorVz* UpdateError() const;
    // Takes ownership of the error (the previous one is freed).
    void SetUpdateError(TUpdateErrorVz* Value);
    int UpdateIndex() const;
    void SetUpdateIndex(int Value);
    TUpdateStatus UpdateStatus() const { return static_cast<TUpdateStatus>(FUpdateStatus); }
    void SetUpdateStatus(TUpdateStatus Value);
    TRecordEditStateVz EditState() const { return static_cast<TRecordEditStateVz>(FEditState); }

    void Edit();
    void EditForRefresh();
    void Post();
    // From insert state the record frees itself.
    void Cancel();
    void MergeChanges();
    void RevertRecord();
    void RefreshRecord(TMemoryRecordVz* FromRec);

    Variant GetDataValue(int FieldIndex, TDataValueVersionVz DataValueVersion) const;
    void SetDataValue(int FieldIndex, TDataValueVersionVz DataValueVersion, const Variant& Value);
    // The same from a value about to go (a fetch's fresh Variant): its text is moved in, not copied.
    void SetDataValue(int FieldIndex, TDataValueVersionVz DataValueVersion, Variant&& Value);
    // Typed writes of the current values, for a driver that knows the kinds of its values: each
    // stores what SetDataValue(FieldIndex, dvvValueVz, <the Variant named>) stores, with the same
    // casts and errors, and makes no Variant when the field keeps that kind.
    // A value into a slot of its own kind is written in place here; any other write goes the
    // general way (the out-of-line Store...Value).
    void SetIntegerValue(int FieldIndex, int Value) {  // Variant(int): varInteger
        if (!PutInPlace<int32_t>(FieldIndex, varInteger, Value)) StoreIntegerValue(FieldIndex, Value);
    }
    void SetLargeIntValue(int FieldIndex, Int64 Value) {  // Variant(Int64): varInt64
        if (!PutInPlace<Int64>(FieldIndex, varInt64, Value)) StoreLargeIntValue(FieldIndex, Value);
    }
    void SetFloatValue(int FieldIndex, double Value) {  // Variant(double): varDouble
        if (!PutInPlace<double>(FieldIndex, varDouble, Value)) StoreFloatValue(FieldIndex, Value);
    }
    void SetDateTimeValue(int FieldIndex, TDateTime Value) {  // VarFromDateTime: varDate
        if (!PutInPlace<TDateTime>(FieldIndex, varDate, Value)) StoreDateTimeValue(FieldIndex, Value);
    }
    void SetCurrencyValue(int FieldIndex, Currency Value) {  // varCurrency
        Int64 raw = Value.Raw();
        if (!PutInPlace<Int64>(FieldIndex, varCurrency, raw)) StoreCurrencyValue(FieldIndex, Value);
    }
    void SetBooleanValue(int FieldIndex, bool Value) {  // varBoolean
        if (!PutInPlace<bool>(FieldIndex, varBoolean, Value)) StoreBooleanValue(FieldIndex, Value);
    }
    void SetTextValue(int FieldIndex, String Value) {  // varUString; the text is moved in
        if (!PutInPlace<String>(FieldIndex, varUString, Value)) StoreTextValue(FieldIndex, std::move(Value));
    }
    void SetNullValue(int FieldIndex);  // Null()
    // The value of Field (a field of another dataset, on its current record) into the current
    // values: what SetDataValue(FieldIndex, dvvValueVz, Field->AsVariant()) stores. The framework's
    // own number, text, Boolean and date fields are read once and written by their kind; any
    // other field through its AsVariant.
    void SetFieldValue(int FieldIndex, const TField* Field);
    Variant GetDataValues(const String& FieldNames, TDataValueVersionVz DataValueVersion) const;
    void SetDataValues(const String& FieldNames, TDataValueVersionVz DataValueVersion, const Variant& VarValue);
    Variant GetDataIndexValues(const TIntArrayVz& FieldIndexes, TDataValueVersionVz DataValueVersion) const;
    void SetDataIndexValues(const TIntArrayVz& FieldIndexes, TDataValueVersionVz DataValueVersion,
                            const Variant& VarValue);

private:
    friend class TRecordsListVz;
    friend class TMTDataStructVz;
    struct TSideVz;
    // The merge step of a whole change log: a deleted record leaves its list slot as nil.
    void MergeChangesDeferred();
    void DoMergeChanges(bool Immediate);
    void LeaveChangeLog();
    void SetLayout(const TMTRecLayoutVz* Layout);
    const std::byte* ReadValues(TDataValueVersionVz Version) const;
    void CheckValueIndex(int FieldIndex) const;
    // Stores a value in the current values, cast to the field's kind.
    void StoreValue(int FieldIndex, const Variant& Value);
    // The current values for a typed write of FieldIndex (a list index error out of range).
    std::byte* WriteValues(int FieldIndex) const;
    const TMTRecLayoutHeadVz* LayoutHead() const { return reinterpret_cast<const TMTRecLayoutHeadVz*>(FLayout); }
    // The slot of FieldIndex in the record's own value block when it is of VarType; nullptr when
    // the record does not carry its values (a record carries them only in a layout, and they go
    // before the layout does), FieldIndex is no field of its layout or the slot is of another kind.
    [[gnu::always_inline]] const TMTRecSlotVz* InlineSlot(int FieldIndex, TVarType VarType) const {
        if (!FInlineValues) [[unlikely]]
            return nullptr;
        const TMTRecLayoutHeadVz* l = LayoutHead();
        if (static_cast<unsigned>(FieldIndex) >= l->SlotCount) [[unlikely]]
            return nullptr;
        const TMTRecSlotVz* s = &l->Slots[FieldIndex];
        return s->VarType == VarType ? s : nullptr;
    }
    // A typed write in place: true when the record carries its values and FieldIndex is a slot of
    // VarType (T the slot's number type, bool for a Boolean, whose state byte is its value, or
    // String, moved in). Otherwise nothing is done and the answer is false.
    template <class T>
    [[gnu::always_inline]] bool PutInPlace(int FieldIndex, TVarType VarType, T& Value) {
        const TMTRecSlotVz* slot = InlineSlot(FieldIndex, VarType);
        if (!slot) [[unlikely]]
            return false;
        const TMTRecSlotVz& s = *slot;
        const auto* l = LayoutHead();
        std::byte* b = InlineValues();
        using V = std::remove_cv_t<T>;
        // Stored by their own types (not as bytes): the compiler then knows that a write leaves
        // the record's header and the layout alone, and a run of writes reads them once.
        TMTStateByteVz state = TMTStateByteVz::Value;
        if constexpr (std::is_same_v<V, bool>) {
            if (Value) state = TMTStateByteVz::True;
        } else if constexpr (std::is_same_v<V, String>) {
            *reinterpret_cast<String*>(b + s.Offset) = std::move(Value);
        } else {
            *reinterpret_cast<V*>(b + s.Offset) = Value;
        }
        *reinterpret_cast<TMTStateByteVz*>(b + l->StatesAt + static_cast<unsigned>(FieldIndex)) = state;
        return true;
    }
    void StoreIntegerValue(int FieldIndex, int Value);
    void StoreLargeIntValue(int FieldIndex, Int64 Value);
    void StoreFloatValue(int FieldIndex, double Value);
    void StoreDateTimeValue(int FieldIndex, TDateTime Value);
    void StoreCurrencyValue(int FieldIndex, Currency Value);
    void StoreBooleanValue(int FieldIndex, bool Value);
    void StoreTextValue(int FieldIndex, String Value);
    // A typed write the field's slot does not keep: the value's Variant the general way (V is
    // the value's Variant kind: Variant, or a date made through VarFromDateTime).
    template <class V, class T>
    void StoreAsVariant(int FieldIndex, T Value);
    TSideVz& Side();
    // Drops the side part once it holds nothing.
    void TrimSide();
    // The old values become a copy of the current ones.
    void KeepOldData();
    // The current values go back to the old ones (if any); the old ones are dropped.
    void RestoreOldData();
    void DropOldData();
    void DropTmpOldData();
    // Frees a block of old values and sets B to nil.
    void FreeValues(std::byte*& B);
    // The current values (nil when the record has no layout or its layout no values).
    std::byte* Values() const { return FInlineValues ? InlineValues() : SideValues(); }
    std::byte* SideValues() const;
    // Ends the current values' lives; the record then holds none.
    void DropValues();

    // A record its list makes carries its value block right after itself: one piece from the
    // pool of its layout (FPooled). After a restructure the values are a block of their own that
    // the side part holds. A record made otherwise comes from the heap.
    struct TInlineValuesVz {};
    static void* operator new(std::size_t Size) { return ::operator new(Size); }
    static void* operator new(std::size_t Size, TInlineValuesVz, const TMTRecLayoutVz* Layout);
    // Frees the record: its piece goes back where it came from, which the record tells.
    static void operator delete(TMemoryRecordVz* P, std::destroying_delete_t);
    static void operator delete(void* P) { ::operator delete(P); }
    static void operator delete(void* P, TInlineValuesVz, const TMTRecLayoutVz* Layout);
    std::byte* InlineValues() const {
        return const_cast<std::byte*>(reinterpret_cast<const std::byte*>(this)) + sizeof(TMemoryRecordVz);
    }

    // The small fields first: they fill the space after the object's header.
    unsigned char FEditState = resInsertVz;
    unsigned char FUpdateStatus = usUnmodified;
    bool FInlineValues : 1 = false;  // the current values are the block carried after the record
    bool FPooled : 1 = false;        // the record's piece is from its first layout's pool
    unsigned char FStampHigh : 6 = 0;  // the bits of the stamp above the HashCode (see Stamp)
    LongWord FHashCode = 0;
    mutable int FIndex = -1;  // the position, or where it was before the list's pending shifts
    unsigned FViewTag = 0;    // fills the space before the pointers
    const TMTRecLayoutVz* FLayout = nullptr;
    TBlockVz* FListBlock = nullptr;  // the block of the records list that holds the record
    friend struct TRecordsListTrackerVz;
    TSideVz* FSide = nullptr;
};

// ---- record list --------------------------------------------------------------------------------
// ParamSort is the caller's sort description, handed through to Compare untouched.
using TCompareRecords = TEvent<int(TMemoryRecordVz* Rec1, TMemoryRecordVz* Rec2, TObject* ParamSort)>;
// Pairs of first and last position, both inclusive.
using TRecordsRangesVz = std::vector<std::pair<int, int>>;

struct TRecordsListTrackerVz {
    static constexpr bool Tracks = true;
    static void Placed(TMemoryRecordVz* Rec, TBlockVz* Block) { Rec->FListBlock = Block; }
    static TBlockVz* Block(const TMemoryRecordVz* Rec) { return Rec->FListBlock; }
};

class TRecordsListVz : public TComponent {
    SDELKA_CLASS(TRecordsListVz, TComponent)
protected:
    // AOwner: the store or nothing; any other owner raises an exception naming its class.
    explicit TRecordsListVz(TComponent* AOwner);
    ~TRecordsListVz() override;

public:
    void BeforeDestruction() override;

    bool CachedUpdates() const { return FCachedUpdates; }
    void SetCachedUpdates(bool Value) { FCachedUpdates = Value; }
    int Count() const { return FRecList->Count(); }
    TMTDataStructVz* DataStruct() const;
    TObjectListVz* DeltaList() { return FDeltaList.get(); }
    TObjectListVz* DeletedList() { return FDeletedList.get(); }
    // The indexes kept over the records (memtableindexesvz.h).
    TMTIndexesVz* Indexes() const { return FIndexes.get(); }
    TMemTableDataVz* MemTableData() const { return FMemTableData; }
    int RecValCount() const;

    TMemoryRecordVz* NewRecord();
    int AddRecord(TMemoryRecordVz* Rec);
    void InsertRecord(int Index, TMemoryRecordVz* Rec);
    // Appends a record made by NewRecord as fetched: unmodified, in browse state. Inside
    // BeginUpdate nobody is told of the record and a fetched one takes no auto-increment value,
    // so what is left of attaching it is the append and its states (a driver filling the list
    // comes this way for every record).
    int FetchRecord(TMemoryRecordVz* Rec) {
        if (FUpdateCount > 0 && Rec->RecordsList() == this && !Rec->Attached()) [[likely]] {
            const int pos = FRecList->Add(Rec);
            Rec->FIndex = pos;
            Rec->FUpdateStatus = usUnmodified;
            Rec->FEditState = resBrowseVz;
            if (Rec->FSide) [[unlikely]] Rec->DropTmpOldData();
            // While the list fills from empty, the record gets the number the view will give
            // its item, as its header is at hand (see FetchedRunTagged).
            if (pos == FRunCount) [[likely]] {
                unsigned tag = FRunTag++;
                if ((tag & ((1u << kViewTagChunkBitsVz) - 1)) == 0) tag = FRunTag++;
                Rec->FViewTag = tag;
                ++FRunCount;
            }
            return pos;
        }
        return AttachFetched(Rec);
    }
    // True while an update that began on an empty list ends, when every record was fetched in it
    // and nothing else happened to the list or to its records' states (no notification, move,
    // delete, status change): each record is then unmodified and carries as its view tag the
    // number a view making its items afresh gives it (kViewTagChunkBitsVz), so such a view need
    // not write them. False at any other time.
    bool FetchedRunTagged() const { return FUpdateCount == 0 && FRunCount >= 0 && FRunCount == FRecList->Count(); }
    void DeleteRecord(int Index);
    void DeleteRecords(const TRecordsRangesVz& RecordsRanges);
    void PersistDeleteRecord(int Index);
    void PersistDeleteRecords(const TRecordsRangesVz& RecordsRanges);
    void PersistRemoveRecord(int Index);
    Variant GetValue(int RecNo, int ValNo) const;
    void SetValue(int RecNo, int ValNo, const Variant& Value);
    void Clear();
    [[gnu::always_inline]] TMemoryRecordVz* Rec(int Index) const { return FRecList->Items(Index); }
    // Calls Fn(record, ahead) for every slot in order, ahead being the record Distance slots on
    // (slots may be nil; ahead is nil near the end).
    template <class F>
    void ForEachRecAhead(int Distance, F&& Fn) const { FRecList->ForEachAhead(Distance, std::forward<F>(Fn)); }
    // Calls Fn(Slots, Count) for each run of slots in order, each slot a TMemoryRecordVz* or nil
    // (static_cast it).
    template <class F>
    void ForEachRecRun(F&& Fn) const { FRecList->ForEachRun(std::forward<F>(Fn)); }
    TMemoryRecordVz* operator[](int Index) const { return Rec(Index); }
    void SetRec(int Index, TMemoryRecordVz* Value) {
        BreakRun();
        FRecList->SetItems(Index, Value);
    }
    int IndexOf(TMemoryRecordVz* Item) const {
        return Item && Item->FIndex >= 0 && Item->RecordsList() == this ? FRecList->IndexOf(Item) : -1;
    }
    // Whether Item is one of the list's records, found by its address alone: a record that may
    // have been freed is not read (a new record may since stand at the address: its HashCode
    // tells the two apart).
    bool Holds(const TMemoryRecordVz* Item) const;
    // How many records of the list were freed so far: a holder of record pointers sees whether
    // any may have gone without a word to it (a bulk change tells only that the list changed).
    unsigned FreedCount() const { return FFreedCount; }
    void Move(int CurIndex, int NewIndex);
    virtual void QuickSort(int L, int R, TObject* ParamSort, const TCompareRecords& Compare);
    void SortData(TObject* ParamSort, const TCompareRecords& Compare);
    void RevertRecord(int Index);
    void RefreshRecord(int Index, TMemoryRecordVz* FromRec);
    bool HasCachedChanges() const { return FDeltaList->Count() > 0; }
    void CancelUpdates();
    void MergeChangeLog();
    void CleanupChangedRecs();
    virtual void BeginUpdate() {
        if (FUpdateCount++ == 0) {
            FRunCount = FRecList->Count() == 0 ? 0 : -1;
            FRunTag = 1;
        }
    }
    virtual void EndUpdate();
    // Asks the store to number a record about to be attached.
    void SetAutoIncValue(TMemoryRecordVz* Rec);
    // Brings every record's position up to date at once (before walks that read many of them).
    void SettlePositions() {
        if (FStaleFrom != INT_MAX) RenumberFrom(FStaleFrom);
    }
    // Moves every record of Source (same structure) to the end of this list as fetched records.
    void TakeRecordsFrom(TRecordsListVz* Source);
    // The records as the stream property "Data": a list of records, each a list of values.
    void DefineProperties(TFiler* Filer) override;
    void ReadData(TReader* Reader);
    void WriteData(TWriter* Writer);

    virtual void Notify(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action);
    virtual void NotifyRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex);

private:
    friend class TMemoryRecordVz;
    friend class TMTDataStructVz;
    void AttachRecord(int Index, TMemoryRecordVz* Rec, bool Append, bool Fetched);
    // Notify's second half: the indexes, then the store's receivers.
    void TellReceivers(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action);
    // A record without a layout (a store without fields).
    [[gnu::noinline]] static TMemoryRecordVz* NewBareRecord();
    // FetchRecord outside an update (or of a record it cannot take): attached as a record that
    // is no change to apply, everyone told.
    int AttachFetched(TMemoryRecordVz* Rec);
    void AppendToChangeLog(TMemoryRecordVz* Rec);
    // Sets every record's position from Index on (and from wherever positions are pending).
    void RenumberFrom(int Index);
    // A record came or went at Index: the positions of the records after it are found through
    // their block from now on.
    void Shifted(int Index);
    int PositionOf(const TMemoryRecordVz* Rec) const;
    void FreeDeletedRecords();

    bool FCachedUpdates = false;
    TOwned<TObjectListVz> FDeletedList = NewOwned<TObjectListVz>();
    TOwned<TObjectListVz> FDeltaList = NewOwned<TObjectListVz>();
    TOwned<TMTIndexesVz> FIndexes;
    TMemTableDataVz* FMemTableData = nullptr;  // owner
    // The next record's stamp (TMemoryRecordVz::Stamp): 38 bits, never reset for the list.
    std::uint64_t FNewStamp = 1;
    unsigned FFreedCount = 0;
    // The records in blocks: an insert or delete in the middle moves one block's slots only, and
    // a record knows its block, so its position is found in O(log n).
    std::unique_ptr<TBlockListVz<TMemoryRecordVz, TRecordsListTrackerVz>> FRecList =
        std::make_unique<TBlockListVz<TMemoryRecordVz, TRecordsListTrackerVz>>();
    int FUpdateCount = 0;
    // The records fetched into the list, from empty, in the current update, each tagged as its
    // position's item will be numbered (-1: the run is broken or there is none); the next tag.
    int FRunCount = -1;
    unsigned FRunTag = 1;
    void BreakRun() { FRunCount = -1; }
    // Positions from FStaleFrom on may be off since a record came or went there: they are then
    // found through the record's block (and numbered again before walks over many of them).
    // a record's position is then searched for in that window around its old one.
    int FStaleFrom = INT_MAX;
    // Lookups through blocks since the last numbering: after many, the list is numbered again
    // (a walk that reads every position then pays O(1) a record again).
    mutable int FBlockLookups = 0;
    friend int TMemoryRecordVz::Index() const;
};

inline int TMemoryRecordVz::Index() const {
    if (FIndex < 0) return FIndex;
    const TRecordsListVz* list = RecordsList();
    if (!list || FIndex < list->FStaleFrom) return FIndex;
    return list->PositionOf(this);
}

// ---- change receivers ---------------------------------------------------------------------------
using TRecordsListNotificatorDataEventVz =
    TEvent<void(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action)>;
using TRecordsListApplyUpdatesEventVz = TEvent<void(TMemTableDataVz* AMemTableData)>;
using TRecordsListRecordMovedEventVz = TEvent<void(TMemoryRecordVz* Item, int OldIndex, int NewIndex)>;
using TRecordsListFetchRecordsEventVz = TEvent<int(int Count)>;

// A receiver of the changes of a store's records (or of a records view's visible rows): attach it
// by setting DataObject. Attaching and detaching send the receiver itself list-changing and
// list-changed events without a record.
class TRecordsListNotificatorVz : public TComponent {
    SDELKA_CLASS(TRecordsListNotificatorVz, TComponent)
protected:
    explicit TRecordsListNotificatorVz(TComponent* AOwner) : TComponent(AOwner) {}
    ~TRecordsListNotificatorVz() override = default;

public:
    void BeforeDestruction() override;

    // Held on the stack across a call into the receiver's handler (which may free the receiver):
    // reads false from the moment the receiver is freed, and the call ends there.
    class TAliveVz : public TStackMark {
    public:
        explicit TAliveVz(TRecordsListNotificatorVz* Receiver) : TStackMark(Receiver->FAlive) {}
    };

    TComponent* DataObject() const { return FDataObject; }
    void SetDataObject(TComponent* Value);

    TRecordsListNotificatorDataEventVz OnAfterDataEvent;
    TRecordsListNotificatorDataEventVz OnDataEvent;
    TRecordsListRecordMovedEventVz OnRecordMoved;
    TRecordsListApplyUpdatesEventVz OnStructChanged;
    TRecordsListFetchRecordsEventVz OnFetchRecords;
    // Writes the changes logged in the given store (a temporary one holding a single change made
    // without cached updates) where they belong: the dataset with a data driver hands them to it.
    TRecordsListApplyUpdatesEventVz OnApplyUpdates;

    void DoApplyUpdates(TMemTableDataVz* AMemTableData) {
        if (OnApplyUpdates.Assigned()) OnApplyUpdates(AMemTableData);
    }

    // The handler's answer, 0 without one.
    virtual int DoFetchRecords(int Count) { return OnFetchRecords.Assigned() ? OnFetchRecords(Count) : 0; }

    virtual void DoAfterDataEvent(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action);
    virtual void DoDataEvent(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action);
    virtual void RecordAdded(TMemoryRecordVz* /*MemRec*/, int /*Index*/) {}
    virtual void RecordChanged(TMemoryRecordVz* /*MemRec*/, int /*Index*/) {}
    virtual void RecordDeleted(TMemoryRecordVz* /*MemRec*/, int /*Index*/) {}
    virtual void ListChanged() {}
    virtual void DoRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex);
    virtual void DoStructChanged(TMemTableDataVz* AMemTableData);

    // A receiver that other receivers can attach to (the records view) keeps them here; a plain
    // receiver keeps none, so one set as another's DataObject is stored but not attached.
    virtual bool RegisterNotificator(TRecordsListNotificatorVz* /*Receiver*/) { return false; }
    virtual void UnregisterNotificator(TRecordsListNotificatorVz* /*Receiver*/) {}

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void Detach();
    void Attach(TComponent* Value);

    TWeakRef<TComponent> FDataObject;
    TStackMark* FAlive = nullptr;
};

// Tells every receiver attached when the call starts, in attach order (the store and the records
// view fan their changes out this way): one that an earlier receiver's handler detached or freed
// is passed over without the next one being missed, and a receiver that fails does not keep the
// others from hearing; the first failure is raised after all of them.
template <class Fn>
void NotifyReceiversVz(const TObjectListVz& Receivers, Fn&& Call) {
    if (Receivers.Count() == 1) {
        Call(static_cast<TRecordsListNotificatorVz*>(Receivers.Items(0)));
        return;
    }
    std::exception_ptr failure;
    std::vector<TRecordsListNotificatorVz*> list;
    list.reserve(static_cast<size_t>(Receivers.Count()));
    for (int i = 0; i < Receivers.Count(); ++i) list.push_back(static_cast<TRecordsListNotificatorVz*>(Receivers.Items(i)));
    for (TRecordsListNotificatorVz* r : list) {
        if (Receivers.IndexOf(r) < 0) continue;
        try {
            Call(r);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// ---- auto-increment counter ---------------------------------------------------------------------
// Numbers new records: the next value is CurValue, then CurValue moves by Step (-1, -2, ... by
// default).
class TAutoIncrementVz : public TPersistent {
    SDELKA_CLASS(TAutoIncrementVz, TPersistent)
public:
    TAutoIncrementVz() = default;
    static void Published(TPublished<TAutoIncrementVz>& P);

    int InitValue() const { return FInitValue; }
    // CurValue follows while it still equals the old InitValue.
    void SetInitValue(int Value);
    int Step() const { return FStep; }
    void SetStep(int Value) { FStep = Value; }
    int CurValue() const { return FCurValue; }
    void SetCurValue(int Value) { FCurValue = Value; }
    // True once a number was handed out since the last Reset.
    bool Used() const { return FCurValue != FInitValue; }
    void Reset() { FCurValue = FInitValue; }
    // The current value; CurValue moves on by Step.
    int Promote();
    void Assign(TPersistent* Source) override;

private:
    int FStep = -1;
    int FInitValue = -1;
    int FCurValue = -1;
};

// ---- store --------------------------------------------------------------------------------------
// The record store: the structure and the record list of one in-memory dataset. This is the part
// the structure and the record list lean on (change signals, notifications, auto-increment
// values, dropping the table); receivers, indexes and streaming build on it.
class TMemTableDataVz : public TComponent {
    SDELKA_CLASS(TMemTableDataVz, TComponent)
protected:
    explicit TMemTableDataVz(TComponent* AOwner) : TComponent(AOwner) {}
    ~TMemTableDataVz() override;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;

    TMTDataStructVz* DataStruct() const { return FDataStruct.get(); }
    TRecordsListVz* RecordsList() const { return FRecordsList.get(); }

    TAutoIncrementVz* AutoIncrement() const { return FAutoIncrement.get(); }
    void SetAutoIncrement(TAutoIncrementVz* Value) { FAutoIncrement->Assign(Value); }
    // The structure has no fields.
    bool IsEmpty() const { return !FDataStruct || FDataStruct->Count() == 0; }
    bool StoreStructInStream() const { return FStoreStructInStream; }
    void SetStoreStructInStream(bool Value) { FStoreStructInStream = Value; }
    bool StoreRecordsInStream() const { return FStoreRecordsInStream; }
    void SetStoreRecordsInStream(bool Value) { FStoreRecordsInStream = Value; }

    // Drops the records and the structure (and resets the counter).
    void DestroyTable();
    // Drops the records and resets the counter; the structure stays.
    void ResetRecords();
    // The restructure mode: BeginRestruct hands out a working copy of the structure for the
    // caller to change ("MemTableData already in RestructMode." when the mode is on);
    // CommitRestruct gives the store that structure, the stored records keeping their values
    // field by field (as EndRestructure does); CancelRestruct drops the copy.
    TMTDataStructVz* BeginRestruct();
    void CancelRestruct();
    void CommitRestruct();
    bool RestructMode() const { return FRestructStruct != nullptr; }
    // The store's indexes outlive its structure: one naming a field the structure no longer has
    // could key no record and goes.
    void DropIndexesOverGoneFields();
    // The same after the structure was replaced with the records laid out anew, and the other
    // indexes key the records again (a field of another kind orders by its new values). A
    // unique index whose keys now repeat is left inactive, as activating it would leave it.
    void IndexesFollowStructure();
    // The sum of what every receiver's DoFetchRecords answers.
    virtual int FetchRecords(int Count);
    // Each of these tells every attached receiver, in attach order.
    virtual void DataStructChanged();
    virtual void NotifyDataEvent(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action);
    virtual void NotifyRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex);
    // Hands a store of changes to every receiver that applies updates; HandlesApplyUpdates
    // answers whether any does (a change made without cached updates is then written through).
    virtual void NotifyApplyUpdates(TMemTableDataVz* AMemTableData);
    bool HandlesApplyUpdates() const;
    // Used by TRecordsListNotificatorVz::SetDataObject only.
    virtual void RegisterNotificator(TRecordsListNotificatorVz* Receiver);
    virtual void UnregisterNotificator(TRecordsListNotificatorVz* Receiver);
    int NotificatorCount() const { return FNotificators->Count(); }
    // Fills the auto-increment fields of a record about to be attached: every such field gets
    // the same number, drawn once.
    virtual void SetAutoIncValues(TMemoryRecordVz* Rec);
    // Makes the store's record list (a store of a subclass may keep a list of its own class).
    virtual TOwned<TRecordsListVz> CreateRecordsList();

    // Computes the internal-calculated fields (those whose Calculated is set): given a record and
    // one empty value per field, it fills the calculated ones (an element left empty stores
    // Null). It runs before anyone hears of a record added or changed, and over every record
    // when a bulk update ends and when the handler is set, so the values are stored values that
    // filters, sorts and indexes read.
    using TMemoryRecordEventVz = TEvent<void(TMemoryRecordVz* MemRec, std::vector<Variant>& FieldValues)>;
    const TMemoryRecordEventVz& OnFieldCalculation() const { return FOnFieldCalculation; }
    void SetOnFieldCalculation(const TMemoryRecordEventVz& Value);
    void CalcRecordFields(TMemoryRecordVz* MemRec);
    void CalcAllRecordFields();

    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

    void DefineProperties(TFiler* Filer) override;

    // The records' view tags (TMemoryRecordVz::ViewTag) belong to one view: the first that asks.
    // Answers whether they are View's; ReleaseViewTags gives them up (a view going away).
    bool ClaimViewTags(const void* View) {
        if (!FViewTagOwner) FViewTagOwner = View;
        return FViewTagOwner == View;
    }
    void ReleaseViewTags(const void* View) {
        if (FViewTagOwner == View) FViewTagOwner = nullptr;
    }

private:
    TMemoryRecordEventVz FOnFieldCalculation;
    TMTDataStructVz* FRestructStruct = nullptr;  // owned: the working structure of the restructure mode
    const void* FViewTagOwner = nullptr;  // only compared, never read through
    TOwned<TAutoIncrementVz> FAutoIncrement = NewOwned<TAutoIncrementVz>();
    bool FStoreStructInStream = false;
    bool FStoreRecordsInStream = false;
    TOwned<TMTDataStructVz> FDataStruct;
    TOwned<TObjectListVz> FNotificators = NewOwned<TObjectListVz>();
    TOwned<TRecordsListVz> FRecordsList;
};

// A temporary store with another store's structure that carries one change to the receivers that
// apply updates; it numbers nothing (the record keeps the numbers its own store gave it).
class TMemTableDataShadowVz : public TMemTableDataVz {
    SDELKA_CLASS(TMemTableDataShadowVz, TMemTableDataVz)
protected:
    explicit TMemTableDataShadowVz(TMemTableDataVz* AMasterTable) : TMemTableDataVz(nullptr), FMasterTable(AMasterTable) {}
    ~TMemTableDataShadowVz() override = default;

public:
    void AfterConstruction() override;
    TMemTableDataVz* MasterTable() const { return FMasterTable; }
    void SetAutoIncValues(TMemoryRecordVz* /*Rec*/) override {}

private:
    TMemTableDataVz* FMasterTable;  // for the call: the shadow lives for the one write it carries
};
