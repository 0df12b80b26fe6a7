// The data layer's definitions in a component stream: field and index definitions as collection
// items, and parameters with their settings and, once bound, their value.
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/db/params.h"
#include "platform/rtl/filer.h"

// The identifiers stand in the same order as TypeNames in fields.cpp, which is indexed by the
// type's value: ftUnknown at 0, ftString at 1, ftSingle at 51. A new type goes into both tables at
// the same place. The list is static because it is returned by reference.
const std::initializer_list<const char*>& FieldTypeIdentNames() {
    static const std::initializer_list<const char*> idents{
        "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency", "ftBCD",
        "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic",
        "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString",
        "ftLargeint", "ftADT", "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
        "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo",
        "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte", "ftExtended", "ftConnection",
        "ftParams", "ftStream", "ftTimeStampOffset", "ftObject", "ftSingle"};
    return idents;
}

// DataType stands before Size because SetDataType changes the size: it puts 38 into an ftGuid
// definition and turns 0 into 4 for ftBCD or 8 for ftFMTBcd. A Size applied after it is the one
// that stays.
void TFieldDef::Published(TPublished<TFieldDef>& P) {
    using C = TFieldDef;
    P.String("Name", &C::Name, &C::SetName);
    // Required has no property of its own here; TFieldDef::SetRequired keeps it as faRequired in
    // this set.
    P.Set("Attributes", &C::Attributes, &C::SetAttributes,
          {"faHiddenCol", "faReadonly", "faRequired", "faLink", "faUnNamed", "faFixed"})
        .Default(0);
    P.Enum("DataType", &C::DataType, &C::SetDataType, FieldTypeIdentNames()).Default(ftUnknown);
    P.Boolean("InternalCalcField", &C::InternalCalcField, &C::SetInternalCalcField).Default(false);
    P.Integer("Precision", &C::Precision, &C::SetPrecision).Default(0);
    P.Integer("Size", &C::Size, &C::SetSize).Default(0);
}

void TIndexDef::Published(TPublished<TIndexDef>& P) {
    using C = TIndexDef;
    P.String("Name", &C::Name, &C::SetName);
    P.String("CaseInsFields", &C::CaseInsFields, &C::SetCaseInsFields);
    P.String("DescFields", &C::DescFields, &C::SetDescFields);
    P.String("Expression", &C::Expression, &C::SetExpression);
    P.String("Fields", &C::Fields, &C::SetFields);
    P.Set("Options", &C::Options, &C::SetOptions,
          {"ixPrimary", "ixUnique", "ixDescending", "ixCaseInsensitive", "ixExpression", "ixNonMaintained"})
        .Default(0);
    P.String("Source", &C::Source, &C::SetSource);
    P.Integer("GroupingLevel", &C::GroupingLevel, &C::SetGroupingLevel).Default(0);
}

void TParam::Published(TPublished<TParam>& P) {
    using C = TParam;
    P.Enum("DataType", &C::DataType, &C::SetDataType, FieldTypeIdentNames()).Default(ftUnknown);
    P.String("Name", &C::Name, &C::SetName);
    P.Integer("NumericScale", &C::NumericScale, &C::SetNumericScale).Default(0);
    P.Enum("ParamType", &C::ParamType, &C::SetParamType, {"ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult"})
        .Default(ptUnknown);
    P.Integer("Precision", &C::Precision, &C::SetPrecision).Default(0);
    P.Integer("Size", &C::Size, &C::SetSize).Default(0);
}

// Value is a Variant and goes through its own reader and writer. FBound decides whether it is
// written, so a parameter bound to Null still writes a Value, while one that was never bound
// writes none.
void TParam::DefineProperties(TFiler* Filer) {
    TCollectionItem::DefineProperties(Filer);
    // After the type, so the value read keeps the type written.
    Filer->DefineProperty(
        u"Value"_S,
        [this](TReader* R) { SetValue(R->ReadVariant()); },
        [this](TWriter* W) { W->WriteVariant(FData); }, FBound);
}

void TDataSource::Published(TPublished<TDataSource>& P) {
    // The default is true here and for Enabled, unlike the false of InternalCalcField above, so
    // false is the value that differs from the default.
    P.Boolean("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).Default(1);
    P.Component("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
    P.Boolean("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(1);
    P.Event("OnDataChange", &TDataSource::OnDataChange);
    P.Event("OnStateChange", &TDataSource::OnStateChange);
    P.Event("OnUpdateData", &TDataSource::OnUpdateData);
}

namespace {
// Made by name when a form stream names it.
const bool DataSourceRegistered = [] {
    // Runs during static initialization, as the initializer of the constant. The GetClass test
    // keeps a class that is already registered from being registered twice; the returned true only
    // gives the constant a value.
    if (!GetClass(u"TDataSource"_S)) RegisterClass(TDataSource::StaticClass());
    return true;
}();
}  // namespace
