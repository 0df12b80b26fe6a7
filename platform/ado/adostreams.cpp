// An ADO command's parameters in a component stream: each parameter's settings, and its value
// once it has one.
#include "platform/ado/adodb.h"
#include "platform/rtl/filer.h"

void TParameter::Published(TPublished<TParameter>& P) {
    using C = TParameter;
    P.String("Name", &C::Name, &C::SetName);
    P.Enum("DataType", &C::DataType, &C::SetDataType, FieldTypeIdentNames()).Default(ftUnknown);
    P.Enum("Direction", &C::Direction, &C::SetDirection,
           {"pdUnknown", "pdInput", "pdOutput", "pdInputOutput", "pdReturnValue"})
        .Default(pdInput);
    P.Integer("NumericScale", &C::NumericScale, &C::SetNumericScale).Default(0);
    P.Integer("Precision", &C::Precision, &C::SetPrecision).Default(0);
    P.Integer("Size", &C::Size, &C::SetSize).Default(-1);
}

// The value travels beside the published settings as one variant. Reading goes through SetValue,
// while writing takes FValue as it stands. The last argument is the condition for writing: a
// parameter whose FValue is empty puts no Value in the stream, but a Null counts as a value and is
// written.
void TParameter::DefineProperties(TFiler* Filer) {
    TCollectionItem::DefineProperties(Filer);
    Filer->DefineProperty(
        u"Value"_S, [this](TReader* R) { SetValue(R->ReadVariant()); }, [this](TWriter* W) { W->WriteVariant(FValue); },
        !VarIsEmpty(FValue));
}
