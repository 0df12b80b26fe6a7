/*
 * Saves component trees to a tagged binary stream, loads them back, and converts that stream to
 * and from an editable text form. A value is a one-byte tag with its data, if it has some, behind
 * it in little-endian order; lists end with vaNull. TWriter walks properties and children
 * recursively. TReader rebuilds them, keeps component references in FFixups until the tree exists,
 * then sets them and calls Loaded. TBinaryToText and TTextToBinary reuse the value methods of
 * reader and writer but create no components. Nesting guards bound the recursion while reading and
 * parsing.
 */
#include "platform/rtl/filer.h"

#include "platform/rtl/codepages.h"
#include "platform/rtl/collections.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <mutex>

namespace {

// Being [[noreturn]], it can close a switch branch or a function that returns a value with no
// return after it, as ReadInt64 and ReadBoolean do.
[[noreturn]] void InvalidValue() { throw EReadError(QStringLiteral("Invalid property value")); }

}  // namespace

// One level of nesting for as long as it lives; past the limit the stream is refused before the
// stack is.
class TNestingGuard {
public:
    // Refers to the reader's own counter, so nested calls of ReadComponent, ReadCollection,
    // SkipValue and ReadVariant add up to one depth.
    explicit TNestingGuard(TReader& R) : FCount(R.FNesting) { Enter(FCount); }
    // For code that recurses outside the reader's nested methods: TBinaryToText counts its
    // objects, lists and collections in a field of its own.
    explicit TNestingGuard(int& Count) : FCount(Count) { Enter(FCount); }
    ~TNestingGuard() { --FCount; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
    // The test comes before the increment. When it throws, the constructor has not finished, so
    // the destructor does not run, and the count must still be as it was found.
    static void Enter(int& Count) {
        if (Count >= TReader::MaxNesting) throw EReadError(QStringLiteral("Stream nested too deeply"));
        ++Count;
    }
    int& FCount;
};

namespace {

// Works on the unsigned type and by shifts, so neither the sign nor the byte order of the host
// matters. As int16_t, -2 becomes 0xFFFE and is stored as FE FF. The buffer must have room for
// sizeof(T) bytes.
template <class T>
void PutLE(Byte* out, T v) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<Byte>(u >> (8 * i));
}

// The inverse of PutLE. The bytes are joined as an unsigned number and the whole is then turned
// into T, so FE FF read as int16_t gives -2 and not 65534.
template <class T>
T GetLE(const Byte* in) {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(in[i]) << (8 * i);
    return static_cast<T>(u);
}

// True for an empty array as well. WriteString uses it to choose a tag: bytes below 0x80 mean the
// same in UTF-8 and in an 8-bit code page, higher ones do not.
bool IsAsciiOnly(const QByteArray& b) {
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// UTF-8 bytes of a name, cut at a character boundary within 255 bytes.
QByteArray ShortUtf8(const String& s) {
    QByteArray b = s.toUtf8();
    if (b.size() <= 255) return b;
    // b[n] is the first byte that would be dropped. While it is a continuation byte (10xxxxxx) the
    // cut would split a character, so n moves back to where that character starts. With a two-byte
    // character at bytes 254 and 255, n goes from 255 to 254 and the name keeps 254 bytes.
    int n = 255;
    while (n > 0 && (static_cast<unsigned char>(b[n]) & 0xC0) == 0x80) --n;
    return b.left(n);
}

}  // namespace

// ---- 80-bit extended ---------------------------------------------------------------------------

void ExtendedToBytes(Extended Value, Byte Out[10]) {
    // The format is a 64-bit mantissa whose leading 1 is stored, then 16 bits with the sign on top
    // and a 15-bit exponent biased by 16383. Zero leaves both at 0, and signbit keeps the sign of
    // minus zero.
    std::uint64_t mant = 0;
    int exp = 0;
    bool neg = std::signbit(Value);
    if (std::isnan(Value)) {
        // An exponent of all ones marks both NaN and infinity. Infinity has just the top mantissa
        // bit set, a NaN has one more, and BytesToExtended tells them apart by shifting that top
        // bit out.
        exp = 0x7FFF;
        mant = 0xC000000000000000ull;
    } else if (std::isinf(Value)) {
        exp = 0x7FFF;
        mant = 0x8000000000000000ull;
    } else if (Value != 0) {
        int e = 0;
        Extended frac = std::frexp(std::fabs(Value), &e);  // [0.5, 1) * 2^e
        // frexp gives a fraction in [0.5, 1), while the format counts from [1, 2), hence e - 1.
        // For 1.0 the fraction is 0.5 and e is 1, so biased is 16383 and the mantissa
        // 0x8000000000000000.
        int biased = e - 1 + 16383;
        // The mantissa is taken in two halves of 32 bits: the whole part of hi, then what is left
        // of it scaled up again. Anything past the 64th bit is cut off, not rounded.
        Extended hi = std::ldexp(frac, 32);  // [2^31, 2^32)
        auto h = static_cast<std::uint64_t>(hi);
        auto l = static_cast<std::uint64_t>(std::ldexp(hi - static_cast<Extended>(h), 32));
        mant = h << 32 | l;
        if (biased <= 0) {  // a subnormal of the 80-bit format
            // A subnormal has an exponent field of 0 but is scaled as if it were 1, so the
            // mantissa moves right by 1 - biased: one place for 0, eleven for -10. Shifting a
            // 64-bit value by 64 or more is undefined in C++, so that case gives 0 by a test.
            int shift = 1 - biased;
            mant = shift >= 64 ? 0 : mant >> shift;
            biased = 0;
        }
        exp = biased;
    }
    PutLE<std::uint64_t>(Out, mant);
    PutLE<std::uint16_t>(Out + 8, static_cast<std::uint16_t>(exp | (neg ? 0x8000 : 0)));
}

// The inverse of ExtendedToBytes. The mantissa is taken as a whole number, which is why 63 is
// subtracted besides the bias: 0x8000000000000000 with exponent 16383 is 2^63 * 2^-63 = 1. An
// exponent field of 0 is scaled as 1, matching the subnormal case on writing.
Extended BytesToExtended(const Byte In[10]) {
    auto mant = GetLE<std::uint64_t>(In);
    auto se = GetLE<std::uint16_t>(In + 8);
    bool neg = se & 0x8000;
    int exp = se & 0x7FFF;
    Extended v;
    if (exp == 0x7FFF)
        v = (mant << 1) == 0 ? std::numeric_limits<Extended>::infinity() : std::numeric_limits<Extended>::quiet_NaN();
    else if (exp == 0 && mant == 0)
        v = 0;
    else
        v = std::ldexp(static_cast<Extended>(mant), (exp == 0 ? 1 : exp) - 16383 - 63);
    return neg ? -v : v;
}

// ---- TFiler ------------------------------------------------------------------------------------

TFiler::TFiler(TStream* Stream) : FStream(Stream) {}

// ---- global roots ------------------------------------------------------------------------------

namespace {
std::mutex GlobalFindLock;
// A static inside the function is built on first use, so a registration made while other sources
// are still initialising their globals finds a ready list.
std::vector<TFindGlobalComponent>& GlobalFinders() {
    static std::vector<TFindGlobalComponent> v;
    return v;
}
}  // namespace

void RegisterFindGlobalComponentProc(const TFindGlobalComponent& Proc) {
    std::lock_guard g(GlobalFindLock);
    GlobalFinders().push_back(Proc);
}

void ClearFindGlobalComponentProcs() {
    std::lock_guard g(GlobalFindLock);
    GlobalFinders().clear();
}

TComponent* FindGlobalComponent(const String& Name) {
    // The list is copied under the lock and the finders run without it. A finder that registers
    // another or searches again would otherwise block on a mutex its own thread holds. The first
    // non-null answer, in order of registration, wins.
    std::vector<TFindGlobalComponent> finders;
    {
        std::lock_guard g(GlobalFindLock);
        finders = GlobalFinders();
    }
    for (auto& f : finders)
        if (TComponent* c = f(Name)) return c;
    return nullptr;
}

// Resolves a dotted path part by part. For Form2.Edit1 the first part is looked up in Root and
// then among the global roots, and Edit1 just inside what was found. A part that is not found ends
// the search with nullptr; with a null Root the first part goes straight to the global lookup.
TComponent* FindNestedComponent(TComponent* Root, const String& NamePath) {
    const QStringList parts = NamePath.split(u'.');
    TComponent* cur = nullptr;
    for (int i = 0; i < parts.size(); ++i) {
        const String& p = parts[i];
        if (i == 0) {
            // A leading Owner stands for Root itself; ComponentRefName writes that word for the
            // lookup root.
            if (Root && p.compare(u"Owner", Qt::CaseInsensitive) == 0)
                cur = Root;
            else {
                cur = Root ? Root->FindComponent(p) : nullptr;
                if (!cur) cur = FindGlobalComponent(p);
            }
        } else {
            // cur is not null here, because the test below returns as soon as a part fails.
            cur = cur->FindComponent(p);
        }
        if (!cur) return nullptr;
    }
    return cur;
}

// ---- TWriter -----------------------------------------------------------------------------------

TWriter::TWriter(TStream* Stream) : TFiler(Stream) {}

void TWriter::Write(const void* Buf, Integer Count) { FStream->WriteBuffer(Buf, Count); }
void TWriter::WriteByte(Byte b) { Write(&b, 1); }
void TWriter::WriteValue(TValueType Value) { WriteByte(Value); }
void TWriter::WriteListBegin() { WriteValue(vaList); }
void TWriter::WriteListEnd() { WriteValue(vaNull); }

// Takes the smallest tag that holds the value: 127 goes out as vaInt8 with one byte, 128 as
// vaInt16 with two, 40000 as vaInt32 with four. The stored size therefore says nothing about the
// property's type, and ReadInt64 accepts each of them.
void TWriter::WriteInteger(Int64 Value) {
    Byte b[8];
    if (Value >= -128 && Value <= 127) {
        WriteValue(vaInt8);
        WriteByte(static_cast<Byte>(static_cast<std::int8_t>(Value)));
    } else if (Value >= -32768 && Value <= 32767) {
        WriteValue(vaInt16);
        PutLE<std::int16_t>(b, static_cast<std::int16_t>(Value));
        Write(b, 2);
    } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
        WriteValue(vaInt32);
        PutLE<std::int32_t>(b, static_cast<std::int32_t>(Value));
        Write(b, 4);
    } else {
        WriteValue(vaInt64);
        PutLE<std::int64_t>(b, Value);
        Write(b, 8);
    }
}

void TWriter::WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }

// A character has no tag of its own. It is stored as a string of length one, and ReadChar checks
// that length.
void TWriter::WriteChar(QChar Value) { WriteString(String(Value)); }

// The value takes ten bytes in the stream whatever the size of Extended on the platform, as
// ExtendedToBytes builds the format by arithmetic and not by copying memory.
void TWriter::WriteFloat(Extended Value) {
    Byte b[10];
    ExtendedToBytes(Value, b);
    WriteValue(vaExtended);
    Write(b, 10);
}

// memcpy moves the bits of the float unchanged into an integer of the same size, which PutLE can
// lay out; a cast would convert the number instead.
void TWriter::WriteSingle(Single Value) {
    Byte b[4];
    std::uint32_t u;
    std::memcpy(&u, &Value, 4);
    PutLE<std::uint32_t>(b, u);
    WriteValue(vaSingle);
    Write(b, 4);
}

void TWriter::WriteDouble(double Value) {
    Byte b[8];
    std::uint64_t u;
    std::memcpy(&u, &Value, 8);
    PutLE<std::uint64_t>(b, u);
    WriteValue(vaDouble);
    Write(b, 8);
}

// Stores the raw integer, which counts ten-thousandths, so nothing is rounded: 1.2345 is stored as
// 12345.
void TWriter::WriteCurrency(Currency Value) {
    Byte b[8];
    PutLE<std::int64_t>(b, Value.Raw());
    WriteValue(vaCurrency);
    Write(b, 8);
}

// Copies the eight bytes of the date as ReadDate expects them, the bits of a double. TDateTime has
// to keep that size and form for old streams to load.
void TWriter::WriteDate(TDateTime Value) {
    Byte b[8];
    std::uint64_t u;
    std::memcpy(&u, &Value, 8);
    PutLE<std::uint64_t>(b, u);
    WriteValue(vaDate);
    Write(b, 8);
}

// Uses UTF-8 when it is shorter than two bytes per UTF-16 unit. The text abc takes 3 bytes against
// 6 and goes out as vaString; six Cyrillic letters take 12 against 12 and go out as vaWString. So
// does the empty string, 0 against 0, with a count of 0.
void TWriter::WriteString(const String& Value) {
    QByteArray u8 = Value.toUtf8();
    if (u8.size() < 2 * Value.size()) {
        Byte b[4];
        // ReadStringOf passes vaString and vaLString through DecodeTextFile, so these two tags are
        // kept for ASCII. A Latin letter followed by a Cyrillic one, 3 bytes against 4, needs the
        // tag that names UTF-8. For ASCII the length decides: up to 255 fits the one-byte count of
        // vaString.
        if (!IsAsciiOnly(u8)) {
            WriteValue(vaUTF8String);
            PutLE<std::int32_t>(b, static_cast<std::int32_t>(u8.size()));
            Write(b, 4);
        } else if (u8.size() <= 255) {
            WriteValue(vaString);
            WriteByte(static_cast<Byte>(u8.size()));
        } else {
            WriteValue(vaLString);
            PutLE<std::int32_t>(b, static_cast<std::int32_t>(u8.size()));
            Write(b, 4);
        }
        Write(u8.constData(), static_cast<Integer>(u8.size()));
        return;
    }
    WriteWideString(Value);
}

void TWriter::WriteWideString(const String& Value) {
    Byte b[4];
    WriteValue(vaWString);
    // The count is in UTF-16 units, not bytes: two letters store 2 and four bytes follow. A
    // character that needs a surrogate pair counts as two.
    PutLE<std::int32_t>(b, static_cast<std::int32_t>(Value.size()));
    Write(b, 4);
    QByteArray data(Value.size() * 2, '\0');
    for (int i = 0; i < Value.size(); ++i) PutLE<std::uint16_t>(reinterpret_cast<Byte*>(data.data()) + 2 * i, Value[i].unicode());
    Write(data.constData(), static_cast<Integer>(data.size()));
}

void TWriter::WriteUTF8Str(const String& Value) {
    QByteArray u8 = Value.toUtf8();
    Byte b[4];
    WriteValue(vaUTF8String);
    PutLE<std::int32_t>(b, static_cast<std::int32_t>(u8.size()));
    Write(b, 4);
    Write(u8.constData(), static_cast<Integer>(u8.size()));
}

// Writes no tag, because class names, component names, property names and set members stand where
// the reader already expects a name. The length is a single byte; ShortUtf8 cuts the text to 255
// bytes so that the count and the bytes agree.
void TWriter::WriteStr(const String& Value) {
    QByteArray b = ShortUtf8(Value);
    WriteByte(static_cast<Byte>(b.size()));
    Write(b.constData(), static_cast<Integer>(b.size()));
}

// Four words have tags of their own and are matched without regard to case, so true is stored as
// vaTrue and comes back from ReadIdent as True. Other identifiers keep their spelling.
void TWriter::WriteIdent(const String& Ident) {
    if (Ident.compare(u"False", Qt::CaseInsensitive) == 0) WriteValue(vaFalse);
    else if (Ident.compare(u"True", Qt::CaseInsensitive) == 0) WriteValue(vaTrue);
    else if (Ident.compare(u"Null", Qt::CaseInsensitive) == 0) WriteValue(vaNull);
    else if (Ident.compare(u"nil", Qt::CaseInsensitive) == 0) WriteValue(vaNil);
    else {
        WriteValue(vaIdent);
        WriteStr(Ident);
    }
}

void TWriter::WriteBinary(const QByteArray& Data) {
    Byte b[4];
    WriteValue(vaBinary);
    PutLE<std::int32_t>(b, static_cast<std::int32_t>(Data.size()));
    Write(b, 4);
    Write(Data.constData(), static_cast<Integer>(Data.size()));
}

// The members carry no count, and an empty name ends them. An empty name among the members would
// thus cut the set short on reading.
void TWriter::WriteSet(const std::vector<String>& Names) {
    WriteValue(vaSet);
    for (const String& n : Names) WriteStr(n);
    WriteStr(String());
}

void TWriter::WriteVariant(const Variant& Value) {
    if (VarIsArray(Value)) {
        // A byte array becomes one binary block, which ReadVariant turns back into a byte array.
        // Arrays of other element types are refused with EWriteError.
        if (VarType(Value) == (varArray | varByte)) {
            WriteBinary(VarByteArrayToBytes(Value));
            return;
        }
        throw EWriteError(QStringLiteral("Stream write error"));
    }
    switch (VarType(Value) & varTypeMask) {
        // Empty and Null stay distinct in the stream: vaNil reads back as an empty variant, vaNull
        // as Null.
        case varEmpty: WriteValue(vaNil); break;
        case varNull: WriteValue(vaNull); break;
        case varShortInt: case varByte: case varSmallint: case varWord: case varInteger:
        case varLongWord: case varInt64:
            // The variant's integer type is not kept, since WriteInteger goes by the value: a
            // varInteger holding 5 is stored as vaInt8 and ReadVariant returns it as a signed
            // 8-bit variant.
            WriteInteger(Value.AsInt64());
            break;
        case varUInt64: WriteInteger(static_cast<Int64>(Value.AsUInt64())); break;
        case varSingle: WriteSingle(static_cast<Single>(Value.AsDouble())); break;
        case varDouble: WriteFloat(Value.AsExtended()); break;
        case varCurrency: WriteCurrency(Value.AsCurrency()); break;
        case varDate: WriteDate(Value.AsDateTime()); break;
        case varBoolean: WriteBoolean(Value.AsBoolean()); break;
        default: WriteString(Value.AsString()); break;
    }
}

void TWriter::WriteSignature() { Write("TPF0", 4); }

// Without flags nothing is written. Otherwise the high four bits are all ones and the low four
// hold the flags; by those high bits ReadPrefix tells this byte from the length byte of the class
// name. The child position follows when ffChildPos is among the flags.
void TWriter::WritePrefix(TFilerFlags Flags, Integer AChildPos) {
    if (Flags.Empty()) return;
    WriteByte(static_cast<Byte>(0xF0 | (Flags.ToBits() & 0x0F)));
    if (Flags.Contains(ffChildPos)) WriteInteger(AChildPos);
}

// FPropPath is the path to the sub-object being written, with its closing dot. While it is "Font."
// the property Size goes out as Font.Size, and ReadProperty splits the name again.
void TWriter::WritePropName(const String& Name) { WriteStr(FPropPath + Name); }

// A class declares its extra data once, in DefineProperties, for reading and writing alike; the
// writer uses WriteData and HasData. WriteData has to write exactly one value (a list counts as
// one), because the reader expects the next name or the list end behind it.
void TWriter::DefineProperty(const String& Name, const TReaderProc& /*ReadData*/, const TWriterProc& WriteData,
                             bool HasData) {
    if (!HasData || !WriteData) return;
    WritePropName(Name);
    WriteData(this);
}

void TWriter::DefineBinaryProperty(const String& Name, const TStreamProc& /*ReadData*/, const TStreamProc& WriteData,
                                   bool HasData) {
    if (!HasData || !WriteData) return;
    WritePropName(Name);
    // The data is gathered in memory first, since WriteBinary puts the length in front of the
    // bytes.
    TMemoryStream m;
    WriteData(&m);
    QByteArray bytes(static_cast<const char*>(m.Memory()), static_cast<qsizetype>(m.Size()));
    WriteBinary(bytes);
}

// Writes no list end. The properties of a sub-object run on into the list of the object that holds
// it, so WriteData and WriteCollection close the list when the whole object is done.
void TWriter::WriteProperties(TPersistent* Instance) {
    for (PPropInfo p : GetPropList(Instance))
        if (p->IsStored(Instance)) WriteProperty(Instance, p);
    Instance->DefineProperties(this);
}

namespace {
// Names a component as seen from the lookup root: its own components by their bare name, the root
// itself as Owner, and a component of another named owner in two parts, such as Form2.Edit1. An
// empty result means that no name can be formed, and the callers then leave the property out.
String ComponentRefName(TComponent* c, TComponent* lookupRoot) {
    if (c->Owner() == lookupRoot) return c->Name();
    if (c == lookupRoot) return QStringLiteral("Owner");
    if (c->Owner() && !c->Owner()->Name().isEmpty() && !c->Name().isEmpty())
        return c->Owner()->Name() + u'.' + c->Name();
    if (!c->Name().isEmpty()) return c->Name() + QStringLiteral(".Owner");
    return String();
}
}  // namespace

void TWriter::WriteProperty(TPersistent* Instance, PPropInfo Prop) {
    // Object properties pass both tests below. One without a setter still has properties of its
    // own to save, and whether those are at their defaults is decided for each of them further
    // down.
    const bool isObject = Prop->Kind == pkClass;
    if (!isObject && !Prop->IsWritable()) return;
    if (!isObject && Prop->IsDefaultValue(Instance)) return;
    switch (Prop->Kind) {
        case pkInteger: case pkInt64: {
            Int64 v = Prop->GetOrd(Instance);
            WritePropName(Prop->Name);
            String ident;
            // A number that has a name is stored as that name, and ReadPropValue turns it back
            // with IdentToInt. The two functions of a property must know the same names, or the
            // stream will not load.
            if (Prop->IntToIdent && Prop->IntToIdent(v, ident)) WriteIdent(ident);
            else WriteInteger(v);
            break;
        }
        case pkChar:
            WritePropName(Prop->Name);
            WriteChar(QChar(static_cast<char16_t>(Prop->GetOrd(Instance))));
            break;
        case pkBoolean:
            WritePropName(Prop->Name);
            WriteBoolean(Prop->GetOrd(Instance) != 0);
            break;
        case pkEnum:
            WritePropName(Prop->Name);
            WriteIdent(GetEnumName(Prop, Prop->GetOrd(Instance)));
            break;
        case pkSet: {
            auto bits = static_cast<std::uint64_t>(Prop->GetOrd(Instance));
            std::vector<String> names;
            // Bit i stands for the member with value i: bits equal to 5 (binary 101) give the
            // names of the values 0 and 2. The 64-bit word limits a set to values 0 to 63.
            for (int i = 0; i < 64; ++i)
                if (bits >> i & 1u) names.push_back(GetEnumName(Prop, i));
            WritePropName(Prop->Name);
            WriteSet(names);
            break;
        }
        case pkCurrency:
            WritePropName(Prop->Name);
            // GetOrd delivers the raw ten-thousandths here, so a currency property is saved
            // without passing through a floating-point number.
            WriteCurrency(Currency::FromRaw(Prop->GetOrd(Instance)));
            break;
        case pkSingle:
            WritePropName(Prop->Name);
            WriteSingle(static_cast<Single>(Prop->GetFloat(Instance)));
            break;
        case pkDouble: case pkExtended:
            WritePropName(Prop->Name);
            WriteFloat(Prop->GetFloat(Instance));
            break;
        case pkDate:
            WritePropName(Prop->Name);
            WriteDate(static_cast<TDateTime>(Prop->GetFloat(Instance)));
            break;
        case pkString:
            WritePropName(Prop->Name);
            WriteString(Prop->GetStr(Instance));
            break;
        case pkEvent: {
            // A typed event goes by the name its handler has among the root's declared methods;
            // a handler without one is not written.
            String name = Prop->GetMethod ? Prop->GetMethod(Instance, FLookupRoot ? FLookupRoot : FRoot)
                                          : Prop->GetStr(Instance);
            if (name.isEmpty()) return;
            WritePropName(Prop->Name);
            WriteIdent(name);
            break;
        }
        case pkComponent: {
            auto* c = static_cast<TComponent*>(Prop->GetObj(Instance));
            String name = ComponentRefName(c, FLookupRoot ? FLookupRoot : FRoot);
            if (name.isEmpty()) return;
            WritePropName(Prop->Name);
            WriteIdent(name);
            break;
        }
        case pkClass: {
            TObject* o = Prop->GetObj(Instance);
            if (!o) return;
            if (o->InheritsFrom(TCollection::StaticClass())) {
                if (static_cast<TCollection*>(o)->Count() == 0) return;  // an empty collection is the default
                WritePropName(Prop->Name);
                WriteCollection(static_cast<TCollection*>(o));
            } else if (o->InheritsFrom(TComponent::StaticClass()) &&
                       (!static_cast<TComponent*>(o)->Owner() || static_cast<TComponent*>(o)->Owner() == Instance)) {
                // A sub-component (owned by the object whose property it is, or kept by it
                // outside any owner, where no name could find it): its properties are written
                // under the property's name, as those of any owned object.
                WriteObjectProps(static_cast<TPersistent*>(o), Prop->Name);
            } else if (o->InheritsFrom(TComponent::StaticClass())) {
                // A reference to a component through a class-typed property.
                String name = ComponentRefName(static_cast<TComponent*>(o), FLookupRoot ? FLookupRoot : FRoot);
                if (name.isEmpty()) return;
                WritePropName(Prop->Name);
                WriteIdent(name);
            } else if (o->InheritsFrom(TPersistent::StaticClass())) {
                WriteObjectProps(static_cast<TPersistent*>(o), Prop->Name);
            }
            break;
        }
    }
}

void TWriter::WriteObjectProps(TPersistent* Value, const String& Prefix) {
    // Paths nest: a sub-object B inside "A." gives "A.B.". The old path is put back whether
    // WriteProperties returns or throws, or the properties written later would carry this prefix.
    String saved = FPropPath;
    FPropPath = FPropPath + Prefix + u'.';
    try {
        WriteProperties(Value);
    } catch (...) {
        FPropPath = saved;
        throw;
    }
    FPropPath = saved;
}

void TWriter::WriteCollection(TCollection* Value) {
    WriteValue(vaCollection);
    String saved = FPropPath;
    // Names inside an item are relative to the item, as ReadCollection hands each item to
    // ReadProperty as the starting object. The path of the collection itself must therefore not be
    // put in front of them.
    FPropPath.clear();
    for (int i = 0; i < Value->Count(); ++i) {
        WriteListBegin();
        WriteProperties(Value->Items(i));
        WriteListEnd();
    }
    FPropPath = saved;
    // Ends the collection. The ends written in the loop belong to the single items, so a
    // collection of two items holds three end marks at this level of the format.
    WriteListEnd();
}

// The writing state is set while the component's WriteState runs and is taken back on failure too,
// so a component that could not be saved is not left marked as writing.
void TWriter::WriteComponent(TComponent* Component) {
    Component->SetWriting(true);
    try {
        Component->WriteState(this);
    } catch (...) {
        Component->SetWriting(false);
        throw;
    }
    Component->SetWriting(false);
}

// Lays out one record: an optional prefix, the class name, the component name, the properties up
// to a list end, then the records of the children up to a second list end. ReadPrefix,
// ReadComponent and ReadData take it apart in the same order.
void TWriter::WriteData(TComponent* Instance) {
    TFilerFlags flags;
    if (Instance->ComponentState().Contains(csInline)) flags.Include(ffInline);
    WritePrefix(flags, 0);
    WriteStr(Instance->ClassName());
    WriteStr(Instance->Name());
    // A component starts a new record, so its property names begin without the path of the object
    // being written around it.
    String saved = FPropPath;
    FPropPath.clear();
    WriteProperties(Instance);
    FPropPath = saved;
    WriteListEnd();
    if (!FIgnoreChildren) {
        TComponent* savedLookup = FLookupRoot;
        // References written by the children of an inline component are named from that component,
        // not from the outer root. Its own properties were written above with the outer lookup
        // root still in force.
        if (Instance != FRoot && Instance->ComponentState().Contains(csInline)) FLookupRoot = Instance;
        Instance->GetChildren([this](TComponent* c) { WriteComponent(c); }, FRoot);
        FLookupRoot = savedLookup;
    }
    // Written even when the children are left out, because ReadData expects two list ends in each
    // record.
    WriteListEnd();
}

void TWriter::WriteRootComponent(TComponent* Root) { WriteDescendent(Root, nullptr); }

void TWriter::WriteDescendent(TComponent* Root, TComponent* AAncestor) {
    // Both roots are set before the first component is written: the names of references and of
    // event handlers are worked out from them.
    FRoot = Root;
    FLookupRoot = Root;
    FAncestor = AAncestor;
    WriteSignature();
    WriteComponent(Root);
}

// ---- TReader -----------------------------------------------------------------------------------

TReader::TReader(TStream* Stream) : TFiler(Stream) {}
TReader::~TReader() = default;

void TReader::Read(void* Buf, Integer Count) { FStream->ReadBuffer(Buf, Count); }

Byte TReader::ReadByte() {
    Byte b;
    Read(&b, 1);
    return b;
}

TValueType TReader::ReadValue() {
    Byte b = ReadByte();
    // Tags above vaDouble are unknown to this reader. Refusing them here lets SkipValue switch
    // over the known tags without a default branch.
    if (b > vaDouble) throw EReadError(QStringLiteral("Invalid property value"));
    return static_cast<TValueType>(b);
}

TValueType TReader::NextValue() {
    // Not checked: a component record's prefix byte (0xF0 and up) is seen here too.
    Byte b = ReadByte();
    // Peeking is done by reading a byte and stepping back over it, so the stream must be able to
    // seek backwards.
    FStream->Seek(-1, soCurrent);
    return static_cast<TValueType>(b);
}

// On a mismatch it steps back onto the tag and skips the whole value before raising, which leaves
// the stream behind the value and not in the middle of it.
void TReader::CheckValue(TValueType Value) {
    if (ReadValue() != Value) {
        FStream->Seek(-1, soCurrent);
        SkipValue();
        InvalidValue();
    }
}

// Looks without consuming; ReadListEnd takes the mark. A vaNull cannot be an element of a list for
// this reason, as it would be taken for the end.
bool TReader::EndOfList() { return NextValue() == vaNull; }
void TReader::ReadListBegin() { CheckValue(vaList); }
void TReader::ReadListEnd() { CheckValue(vaNull); }

void TReader::SkipBytes(Int64 Count) {
    if (Count < 0) throw EReadError(QStringLiteral("Stream read error"));
    Int64 pos = FStream->Position();
    // Tested before the seek, so that a damaged length raises here, at the value it belongs to,
    // and not at some later read.
    if (pos + Count > FStream->Size()) throw EReadError(QStringLiteral("Stream read error"));
    FStream->Seek(Count, soCurrent);
}

// Called with the vaSet tag already consumed. A set stores no total length to jump over, so its
// names are read one by one up to the empty one.
void TReader::SkipSetBody() {
    for (;;)
        if (ReadStr().isEmpty()) break;
}

void TReader::SkipValue() {
    Byte b[4];
    // The stream does not give a size for each value, so this switch has to know how much data
    // follows each tag. A new tag needs a case here, or properties holding it could not be passed
    // over.
    switch (ReadValue()) {
        case vaNull: case vaFalse: case vaTrue: case vaNil: break;
        case vaList: {
            TNestingGuard nest(*this);
            while (!EndOfList()) SkipValue();
            ReadListEnd();
            break;
        }
        case vaInt8: SkipBytes(1); break;
        case vaInt16: SkipBytes(2); break;
        case vaInt32: case vaSingle: SkipBytes(4); break;
        case vaExtended: SkipBytes(10); break;
        case vaString: case vaIdent: SkipBytes(ReadByte()); break;
        case vaBinary: case vaLString: case vaUTF8String:
            Read(b, 4);
            SkipBytes(GetLE<std::int32_t>(b));
            break;
        case vaWString:
            Read(b, 4);
            // The count is in two-byte units and is widened before doubling: 0x40000000 units
            // would overflow a 32-bit integer when doubled.
            SkipBytes(2 * static_cast<Int64>(GetLE<std::int32_t>(b)));
            break;
        case vaSet: SkipSetBody(); break;
        case vaCollection: {
            TNestingGuard nest(*this);
            while (!EndOfList()) {
                TValueType n = NextValue();
                // An item may carry its order number in front of its list. Inside the list come
                // pairs of an untagged name and a value.
                if (n == vaInt8 || n == vaInt16 || n == vaInt32) SkipValue();
                CheckValue(vaList);
                while (!EndOfList()) {
                    ReadStr();
                    SkipValue();
                }
                ReadListEnd();
            }
            ReadListEnd();
            break;
        }
        case vaCurrency: case vaDate: case vaInt64: case vaDouble: SkipBytes(8); break;
    }
}

Int64 TReader::ReadInt64() {
    Byte b[8];
    // Smaller sizes are widened with their sign: a stored byte of 0xFF is read as -1. Any other
    // tag is skipped as a whole before the error is raised.
    switch (ReadValue()) {
        case vaInt8: return static_cast<std::int8_t>(ReadByte());
        case vaInt16: Read(b, 2); return GetLE<std::int16_t>(b);
        case vaInt32: Read(b, 4); return GetLE<std::int32_t>(b);
        case vaInt64: Read(b, 8); return GetLE<std::int64_t>(b);
        default:
            FStream->Seek(-1, soCurrent);
            SkipValue();
            InvalidValue();
    }
}

Integer TReader::ReadInteger() {
    TValueType t = NextValue();
    // Refused by its tag, without looking at the number. WriteInteger uses vaInt64 just for values
    // outside 32 bits, so the cast below does not cut off digits.
    if (t == vaInt64) InvalidValue();
    return static_cast<Integer>(ReadInt64());
}

bool TReader::ReadBoolean() {
    TValueType t = ReadValue();
    if (t == vaTrue) return true;
    if (t == vaFalse) return false;
    FStream->Seek(-1, soCurrent);
    SkipValue();
    InvalidValue();
}

QChar TReader::ReadChar() {
    String s = ReadString();
    // Exactly one UTF-16 unit is accepted. An empty string is refused, and so is a character that
    // needs a surrogate pair.
    if (s.size() != 1) InvalidValue();
    return s[0];
}

Extended TReader::ReadFloat() {
    Byte b[10];
    // Accepts integers, currency and dates besides the floating-point tags, so a property whose
    // type was changed from integer to float still loads. It peeks because the other readers
    // consume the tag themselves.
    switch (NextValue()) {
        case vaExtended: ReadValue(); Read(b, 10); return BytesToExtended(b);
        case vaDouble: return ReadDouble();
        case vaSingle: return ReadSingle();
        // Raw counts ten-thousandths, so 12345 gives 1.2345.
        case vaCurrency: return static_cast<Extended>(ReadCurrency().Raw()) / 10000;
        case vaDate: return ReadDate();
        case vaInt8: case vaInt16: case vaInt32: case vaInt64: return static_cast<Extended>(ReadInt64());
        default: SkipValue(); InvalidValue();
    }
}

Single TReader::ReadSingle() {
    // ReadSingle and ReadFloat call each other but cannot loop: ReadFloat comes here when the next
    // tag is vaSingle, and with that tag this test does not send it back. ReadDouble, ReadCurrency
    // and ReadDate work the same way.
    if (NextValue() != vaSingle) return static_cast<Single>(ReadFloat());
    ReadValue();
    Byte b[4];
    Read(b, 4);
    auto u = GetLE<std::uint32_t>(b);
    Single f;
    std::memcpy(&f, &u, 4);
    return f;
}

double TReader::ReadDouble() {
    if (NextValue() != vaDouble) return static_cast<double>(ReadFloat());
    ReadValue();
    Byte b[8];
    Read(b, 8);
    auto u = GetLE<std::uint64_t>(b);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

Currency TReader::ReadCurrency() {
    if (NextValue() != vaCurrency) return Currency(static_cast<long double>(ReadFloat()));
    ReadValue();
    Byte b[8];
    Read(b, 8);
    return Currency::FromRaw(GetLE<std::int64_t>(b));
}

TDateTime TReader::ReadDate() {
    if (NextValue() != vaDate) return static_cast<TDateTime>(ReadFloat());
    ReadValue();
    Byte b[8];
    Read(b, 8);
    auto u = GetLE<std::uint64_t>(b);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

String TReader::ReadStringOf(TValueType t) {
    Byte b[4];
    // The tag has been consumed by the caller and is passed in. That lets ReadStr read a name,
    // which has no tag in the stream, by passing vaString.
    switch (t) {
        case vaString: case vaIdent: {
            int n = ReadByte();
            QByteArray d(n, '\0');
            Read(d.data(), n);
            // 8-bit strings of the Windows client's streams are in its code page 1251.
            return DecodeTextFile(d);
        }
        case vaLString: case vaUTF8String: {
            Read(b, 4);
            auto n = GetLE<std::int32_t>(b);
            // The length is compared with what is left in the stream before the buffer is
            // allocated, so a damaged length raises EReadError instead of requesting up to 2 GB.
            if (n < 0 || FStream->Position() + n > FStream->Size()) throw EReadError(QStringLiteral("Stream read error"));
            QByteArray d(n, '\0');
            Read(d.data(), n);
            return t == vaUTF8String ? QString::fromUtf8(d) : DecodeTextFile(d);
        }
        case vaWString: {
            Read(b, 4);
            auto n = GetLE<std::int32_t>(b);
            // n counts two-byte units here; the product is worked out in 64 bits so that the
            // comparison itself cannot overflow.
            if (n < 0 || FStream->Position() + 2 * static_cast<Int64>(n) > FStream->Size())
                throw EReadError(QStringLiteral("Stream read error"));
            QByteArray d(2 * n, '\0');
            Read(d.data(), 2 * n);
            String s(n, QChar());
            // The units are put together byte by byte, so the text comes out right on a host of
            // either byte order.
            for (int i = 0; i < n; ++i) s[i] = QChar(GetLE<std::uint16_t>(reinterpret_cast<const Byte*>(d.constData()) + 2 * i));
            return s;
        }
        default: return String();
    }
}

String TReader::ReadString() {
    TValueType t = ReadValue();
    // An identifier is not accepted as a string, although ReadStringOf could decode it; ReadIdent
    // is the method for those.
    if (t != vaString && t != vaLString && t != vaWString && t != vaUTF8String) {
        FStream->Seek(-1, soCurrent);
        SkipValue();
        InvalidValue();
    }
    return ReadStringOf(t);
}

String TReader::ReadIdent() {
    // Turns the tags that WriteIdent uses for four words back into the words, so callers such as
    // the enumeration case of ReadPropValue see a name in either case.
    switch (TValueType t = ReadValue()) {
        case vaIdent: return ReadStringOf(t);
        case vaFalse: return QStringLiteral("False");
        case vaTrue: return QStringLiteral("True");
        case vaNull: return QStringLiteral("Null");
        case vaNil: return QStringLiteral("nil");
        default:
            FStream->Seek(-1, soCurrent);
            SkipValue();
            InvalidValue();
    }
}

String TReader::ReadStr() { return ReadStringOf(vaString); }

QByteArray TReader::ReadBinary() {
    CheckValue(vaBinary);
    Byte b[4];
    Read(b, 4);
    auto n = GetLE<std::int32_t>(b);
    // As in ReadStringOf, the length must fit what is left of the stream before memory is taken
    // for it.
    if (n < 0 || FStream->Position() + n > FStream->Size()) throw EReadError(QStringLiteral("Stream read error"));
    QByteArray d(n, '\0');
    if (n) Read(d.data(), n);
    return d;
}

std::vector<String> TReader::ReadSetNames() {
    CheckValue(vaSet);
    std::vector<String> names;
    for (;;) {
        String s = ReadStr();
        if (s.isEmpty()) break;
        names.push_back(s);
    }
    return names;
}

Variant TReader::ReadVariant() {
    switch (NextValue()) {
        case vaNil: ReadValue(); return Variant();
        case vaNull: ReadValue(); return Variant::Null();
        case vaInt8: return Variant(static_cast<signed char>(ReadInt64()));
        case vaInt16: return Variant(static_cast<short>(ReadInt64()));
        case vaInt32: return Variant(static_cast<int>(ReadInt64()));
        case vaInt64: return Variant(static_cast<long long>(ReadInt64()));
        // Both sizes end as a double, the type WriteVariant started from when it stored a double
        // in the extended format.
        case vaExtended: case vaDouble: return Variant(static_cast<double>(ReadFloat()));
        case vaSingle: return Variant(ReadSingle());
        case vaCurrency: return Variant(ReadCurrency());
        case vaDate: return VarFromDateTime(ReadDate());
        case vaFalse: case vaTrue: return Variant(ReadBoolean());
        case vaString: case vaLString: case vaWString: case vaUTF8String: return Variant(ReadString());
        case vaIdent: return Variant(ReadIdent());
        case vaBinary: return VarByteArrayOf(ReadBinary());
        // A list becomes an array of variants with the bounds 0 to n - 1. The items are collected
        // first because the stream does not say how many there are. An empty list gives the bounds
        // 0 and -1.
        case vaList: {
            TNestingGuard nest(*this);
            ReadListBegin();
            std::vector<Variant> items;
            while (!EndOfList()) items.push_back(ReadVariant());
            ReadListEnd();
            Variant a = VarArrayCreate({0, static_cast<int>(items.size()) - 1}, varVariant);
            for (size_t i = 0; i < items.size(); ++i) a.PutElement(static_cast<int>(i), items[i]);
            return a;
        }
        default: SkipValue(); InvalidValue();
    }
}

void TReader::ReadSignature() {
    char sig[4];
    Read(sig, 4);
    if (std::memcmp(sig, "TPF0", 4) != 0) throw EReadError(QStringLiteral("Invalid stream format"));
}

void TReader::ReadPrefix(TFilerFlags& Flags, Integer& AChildPos) {
    Flags = TFilerFlags();
    AChildPos = 0;
    Byte b = ReadByte();
    // High bits that are not all ones mean there is no prefix: the byte is then the length of the
    // class name and goes back to the stream. The flags and the position keep the empty values set
    // above.
    if ((b & 0xF0) == 0xF0) {
        Flags = TFilerFlags::FromBits(b & 0x0F);
        if (Flags.Contains(ffChildPos)) AChildPos = ReadInteger();
    } else {
        FStream->Seek(-1, soCurrent);
    }
}

bool TReader::Error(const String& Message) {
    // Stays false when there is no handler, and the caller then raises. Reading goes on just when
    // a handler sets it to true.
    bool handled = false;
    if (OnError) OnError(this, Message, handled);
    return handled;
}

void TReader::PropertyError(const String& Name) {
    // The value is skipped before the handler is asked, so that if the error is accepted the next
    // read starts at the following property.
    SkipValue();
    String msg = QStringLiteral("Property %1 does not exist").arg(Name);
    if (!Error(msg)) throw EReadError(msg);
}

void TReader::DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc& /*WriteData*/,
                             bool /*HasData*/) {
    // FPropName is the name ReadProperty could not find among the declared properties.
    // DefineProperties calls this for the extras a class knows, and the call with the matching
    // name reads the value. Clearing FPropName marks it as taken: calls that follow drop out here,
    // and ReadProperty reports no unknown property.
    if (FPropName.isEmpty() || !ReadData || Name.compare(FPropName, Qt::CaseInsensitive) != 0) return;
    FPropName.clear();
    ReadData(this);
}

void TReader::DefineBinaryProperty(const String& Name, const TStreamProc& ReadData, const TStreamProc& /*WriteData*/,
                                   bool /*HasData*/) {
    if (FPropName.isEmpty() || !ReadData || Name.compare(FPropName, Qt::CaseInsensitive) != 0) return;
    FPropName.clear();
    QByteArray bytes = ReadBinary();
    // The block is handed over as a stream of its own, set to its start, so ReadData cannot run
    // past the end of its data into the rest of the component.
    TMemoryStream m;
    if (!bytes.isEmpty()) m.WriteBuffer(bytes.constData(), static_cast<Integer>(bytes.size()));
    m.SetPosition(0);
    ReadData(&m);
}

void TReader::ReadProperty(TPersistent* AInstance) {
    String full = ReadStr();
    FPropName = full;
    TPersistent* instance = AInstance;
    const QStringList parts = full.split(u'.');
    try {
        // Each part but the last must lead to an existing TPersistent object. For Font.Size the
        // loop moves instance to the object behind Font and leaves Size to be set on it. A name
        // without a dot does not enter the loop.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            PPropInfo p = GetPropInfo(instance, parts[i]);
            TObject* o = p && p->Kind == pkClass ? p->GetObj(instance) : nullptr;
            if (!o || !o->InheritsFrom(TPersistent::StaticClass())) {
                PropertyError(full);
                return;
            }
            instance = static_cast<TPersistent*>(o);
        }
        // DefineProperty compares the last part alone, since the instance it is called for has
        // already been reached.
        FPropName = parts.last();
        PPropInfo p = GetPropInfo(instance, FPropName);
        if (p) {
            ReadPropValue(instance, p);
            FPropName.clear();
            return;
        }
        // Names that are not declared properties are offered to the object's own extras. If
        // FPropName is still set afterwards, nobody took the value, and it is reported and
        // skipped.
        instance->DefineProperties(this);
        if (!FPropName.isEmpty()) PropertyError(full);
    } catch (const EReadError&) {
        // EReadError derives from Exception, so this clause must stay first. The one below would
        // otherwise offer a damaged stream to the error handler and read on from an uncertain
        // place.
        FPropName.clear();
        throw;
    } catch (const Exception& e) {
        // A setter refused the value: the value has been consumed; the error handler decides.
        FPropName.clear();
        if (!Error(e.Message())) throw;
    }
}

void TReader::ReadPropValue(TPersistent* Instance, PPropInfo Prop) {
    // Object properties without a setter are let through, because a collection is filled in place
    // and needs none.
    if (!Prop->IsWritable() && Prop->Kind != pkClass) {
        SkipValue();
        String msg = QStringLiteral("Property %1 is read-only").arg(Prop->Name);
        if (!Error(msg)) throw EReadError(msg);
        return;
    }
    switch (Prop->Kind) {
        case pkInteger: case pkInt64: {
            // An identifier in place of a number is one of the property's named values. It is an
            // error if the property has no IdentToInt or the function does not know the name.
            if (NextValue() == vaIdent) {
                String ident = ReadIdent();
                Int64 v = 0;
                if (!Prop->IdentToInt || !Prop->IdentToInt(ident, v)) InvalidValue();
                Prop->SetOrd(Instance, v);
            } else {
                Prop->SetOrd(Instance, ReadInt64());
            }
            break;
        }
        case pkChar: Prop->SetOrd(Instance, ReadChar().unicode()); break;
        case pkBoolean: {
            TValueType t = NextValue();
            if (t == vaTrue || t == vaFalse) {
                Prop->SetOrd(Instance, ReadBoolean() ? 1 : 0);
                break;
            }
            // A boolean may also be stored as an identifier from the property's own list of names;
            // a name that is not in it is refused.
            int v = GetEnumValue(Prop, ReadIdent());
            if (v < 0) InvalidValue();
            Prop->SetOrd(Instance, v);
            break;
        }
        case pkEnum: {
            int v = GetEnumValue(Prop, ReadIdent());
            if (v < 0) InvalidValue();
            Prop->SetOrd(Instance, v);
            break;
        }
        case pkSet: {
            std::uint64_t bits = 0;
            for (const String& n : ReadSetNames()) {
                int v = GetEnumValue(Prop, n);
                // v is used as a shift count in a 64-bit word, so an unknown name (negative) and
                // values from 64 up must be stopped first. Names with the values 0 and 2 give bits
                // equal to 5.
                if (v < 0 || v >= 64) InvalidValue();
                bits |= std::uint64_t(1) << v;
            }
            Prop->SetOrd(Instance, static_cast<Int64>(bits));
            break;
        }
        case pkCurrency: Prop->SetOrd(Instance, ReadCurrency().Raw()); break;
        case pkSingle: Prop->SetFloat(Instance, ReadSingle()); break;
        case pkDouble: case pkExtended: Prop->SetFloat(Instance, ReadFloat()); break;
        case pkDate: Prop->SetFloat(Instance, ReadDate()); break;
        case pkString: Prop->SetStr(Instance, ReadString()); break;
        case pkEvent: {
            String name;
            if (NextValue() == vaNil) ReadValue();
            else name = ReadIdent();
            if (!Prop->SetMethod) {
                Prop->SetStr(Instance, name);
            } else if (!Prop->SetMethod(Instance, FRoot, name)) {
                // The root being read declares no such method: the event stays unassigned, the
                // rest of the stream reads, and the error is raised once everything is read
                // (unless OnFindMethod or OnError takes it).
                bool found = false;
                // Starts as true, so without a handler the missing method is reported. A handler
                // that clears it lets the name pass.
                bool error = true;
                if (OnFindMethod) OnFindMethod(this, name, found, error);
                if (error) {
                    String msg = QStringLiteral("Error reading %1.%2: method %3 not found in %4")
                                     .arg(Instance->GetNamePath(), Prop->Name, name,
                                          FRoot ? FRoot->Name() : String());
                    if (!Error(msg)) FMethodErrors.push_back(msg);
                }
            }
            break;
        }
        case pkComponent: case pkClass: {
            TValueType t = NextValue();
            if (t == vaNil) {
                ReadValue();
                if (Prop->SetObj) Prop->SetObj(Instance, nullptr);
            } else if (t == vaCollection) {
                // The collection is filled in place, not replaced, so the property must already
                // hold a TCollection. If it does not, the whole stored collection is skipped
                // before the error is raised.
                TObject* o = Prop->GetObj ? Prop->GetObj(Instance) : nullptr;
                if (!o || !o->InheritsFrom(TCollection::StaticClass())) {
                    SkipValue();
                    InvalidValue();
                }
                ReadValue();
                ReadCollection(static_cast<TCollection*>(o));
            } else {
                String name = ReadIdent();
                if (!Prop->SetObj) InvalidValue();
                if (OnReferenceName) OnReferenceName(this, name);
                // The target may come later in the stream, so just its name is kept. The component
                // being read is held by a weak reference, with a note of whether there was one:
                // DoFixupReferences can then tell a component freed since from a reference read
                // outside a component.
                FFixups.push_back({FRoot, TWeakRef<TComponent>(FReading), FReading != nullptr, Instance, Prop, name});
            }
            break;
        }
    }
}

void TReader::ReadCollection(TCollection* Collection) {
    TNestingGuard nest(*this);
    // Each way out below, the normal one and the failing one, calls EndUpdate, or the collection
    // would be left in the middle of an update.
    Collection->BeginUpdate();
    try {
        // A stored collection without items leaves the present items alone. With at least one item
        // the present ones are removed first, so that the loaded items replace them and are not
        // added behind.
        if (!EndOfList()) Collection->Clear();
        while (!EndOfList()) {
            TValueType n = NextValue();
            if (n == vaInt8 || n == vaInt16 || n == vaInt32) ReadInteger();  // item order (ancestors)
            TCollectionItem* item = Collection->Add();
            ReadListBegin();
            while (!EndOfList()) ReadProperty(item);
            ReadListEnd();
        }
        ReadListEnd();
    } catch (...) {
        Collection->EndUpdate();
        throw;
    }
    Collection->EndUpdate();
}

void TReader::SetName(TComponent* Component, String& Name) {
    // The handler gets the name by reference and may change it before it is set, for example to
    // avoid a clash with a name in use.
    if (OnSetName) OnSetName(this, Component, Name);
    Component->SetName(Name);
}

TComponent* TReader::FindAncestorComponent(const String& Name, TClass ComponentClass) {
    // For a record marked as inherited the component should already exist in the current owner.
    // The handler is asked when it does not, and may supply one through c.
    TComponent* c = FOwner ? FOwner->FindComponent(Name) : nullptr;
    if (!c && OnAncestorNotFound) OnAncestorNotFound(this, Name, ComponentClass, c);
    return c;
}

TClass TReader::FindComponentClass(const String& ClassName) {
    TClass c = nullptr;
    // The handler comes first and can so put another class in place of a registered one. Callers
    // need no null test, as a class found nowhere raises EClassNotFound.
    if (OnFindComponentClass) OnFindComponentClass(this, ClassName, c);
    if (!c) c = GetClass(ClassName);
    if (!c) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(ClassName));
    return c;
}

TComponent* TReader::ReadComponent(TComponent* Component) {
    TNestingGuard nest(*this);
    TFilerFlags flags;
    Integer pos = 0;
    ReadPrefix(flags, pos);
    String className = ReadStr();
    String name = ReadStr();
    TComponent* result = Component;
    bool created = false;
    // Without a component from the caller there are two ways: an inherited record looks up one
    // that exists already, the others create one. An inherited record that finds nothing is an
    // error, not a reason to create.
    if (!result) {
        if (flags.Contains(ffInherited)) {
            TClass cls = GetClass(className);
            result = FindAncestorComponent(name, cls);
            if (!result) throw EReadError(QStringLiteral("Ancestor for '%1' not found").arg(name));
        } else {
            TClass cls = FindComponentClass(className);
            if (!cls->InheritsFrom(TComponent::StaticClass()))
                throw EReadError(QStringLiteral("Invalid class type: %1").arg(className));
            // A component supplied by the handler leaves created false, so a failure further down
            // does not free it.
            if (OnCreateComponent) OnCreateComponent(this, cls, result);
            if (!result) {
                // Ctor is called with FOwner, which fits just those classes whose constructor
                // takes an owner.
                if (cls->CtorKind != TCtorKind::Owner)
                    throw EReadError(QStringLiteral("Class %1 cannot be created").arg(className));
                result = static_cast<TComponent*>(cls->Ctor(FOwner, true));
                created = true;
            }
        }
    }
    // Records nest, since ReadState reads the children, so the component read around this one has
    // to be put back when this one is done.
    TComponent* const reading = FReading;
    // A weak reference, because the component may already be gone when the failure is handled
    // below; a plain pointer would then be freed twice.
    TWeakRef<TComponent> made(created ? result : nullptr);
    try {
        FReading = result;
        result->SetLoading(true);
        result->SetReading(true);
        if (flags.Contains(ffInline)) result->SetInline(true);
        // An inherited component was found by its name and keeps it.
        if (!flags.Contains(ffInherited)) SetName(result, name);
        if (flags.Contains(ffChildPos) && FParent) FParent->SetChildOrder(result, pos);
        result->ReadState(this);
        result->SetReading(false);
        FReading = reading;
        // The test for duplicates keeps Loaded from being called twice on a component that is met
        // again. Entries are added after ReadState has returned, so children stand before the
        // component that holds them.
        if (std::none_of(FLoaded.begin(), FLoaded.end(), [result](const TWeakRef<TComponent>& c) { return c == result; }))
            FLoaded.emplace_back(result);
    } catch (...) {
        FReading = reading;
        if (created) {
            // Once, and with it what it frees: its own components, and those the root owns that
            // it holds (a menu's items, a structure's fields); their fix-ups and Loaded go too.
            if (made) made->Free();
            ForgetFreed();
        } else {
            result->SetReading(false);
        }
        throw;
    }
    return result;
}

void TReader::ReadComponents(TComponent* AOwner, TComponent* AParent, const std::function<void(TComponent*)>& Proc) {
    TComponent* savedOwner = FOwner;
    TComponent* savedParent = FParent;
    TComponent* savedRoot = FRoot;
    FOwner = AOwner;
    FParent = AParent;
    FRoot = AOwner;
    try {
        // The input is a list of complete streams, each with its own signature, closed by a list
        // end.
        while (!EndOfList()) {
            ReadSignature();
            TComponent* c = ReadComponent(nullptr);
            if (Proc) Proc(c);
        }
        ReadListEnd();
        // The order matters: references are set first so that Loaded finds them in place, and
        // missing event methods are raised last, when the components are otherwise complete.
        DoFixupReferences();
        std::vector<TWeakRef<TComponent>> loaded;
        loaded.swap(FLoaded);
        for (const TWeakRef<TComponent>& c : loaded)
            if (c) c->Loaded();
        RaiseMethodErrors();
    } catch (...) {
        // Entries left from a failed run would be acted on by the next one, so the three lists are
        // emptied before the exception goes on.
        FFixups.clear();
        FLoaded.clear();
        FMethodErrors.clear();
        FOwner = savedOwner;
        FParent = savedParent;
        FRoot = savedRoot;
        throw;
    }
    FOwner = savedOwner;
    FParent = savedParent;
    FRoot = savedRoot;
}

void TReader::ReadData(TComponent* Instance) {
    while (!EndOfList()) ReadProperty(Instance);
    ReadListEnd();
    TComponent* savedOwner = FOwner;
    TComponent* savedParent = FParent;
    // Children are created with the parent and owner that Instance names, or with the root as
    // owner when it names none. The previous pair is restored afterwards, because the records that
    // follow Instance belong to its own level.
    FParent = Instance->GetChildParent();
    FOwner = Instance->GetChildOwner();
    if (!FOwner) FOwner = FRoot;
    try {
        while (!EndOfList()) ReadComponent(nullptr);
        ReadListEnd();
    } catch (...) {
        FOwner = savedOwner;
        FParent = savedParent;
        throw;
    }
    FOwner = savedOwner;
    FParent = savedParent;
}

void TReader::RaiseMethodErrors() {
    if (FMethodErrors.empty()) return;
    // The collected messages are joined, one to a line, into a single exception. The list is
    // emptied before the throw so that they are not raised again.
    String msg = FMethodErrors.front();
    for (size_t i = 1; i < FMethodErrors.size(); ++i) msg += u'\n' + FMethodErrors[i];
    FMethodErrors.clear();
    throw EReadError(msg);
}

void TReader::ForgetFreed() {
    // A weak reference that has become null marks a freed component. A fix-up read outside a
    // component has a null Reading from the start, which is why InRecord is tested too.
    std::erase_if(FFixups, [](const Fixup& f) { return f.InRecord && !f.Reading; });
    std::erase_if(FLoaded, [](const TWeakRef<TComponent>& c) { return !c; });
}

void TReader::DoFixupReferences() {
    std::vector<Fixup> fixups;
    // Taken into a local list, which leaves FFixups empty even if a setter or the error handler
    // raises halfway.
    fixups.swap(FFixups);
    for (const Fixup& f : fixups) {
        if (f.InRecord && !f.Reading) continue;  // its component was freed since
        TComponent* target = FindNestedComponent(f.Root, f.Name);
        // The name may lead to a component of the wrong class; without PropClass there is nothing
        // to compare. If the handler accepts the error, the property keeps its present value.
        if (target && f.Prop->PropClass && !target->InheritsFrom(f.Prop->PropClass)) {
            String msg = QStringLiteral("Invalid property value");
            if (!Error(msg)) throw EReadError(msg);
            continue;
        }
        // Unresolved names (a root not loaded) leave the reference nil.
        if (target) f.Prop->SetObj(f.Instance, target);
    }
}

TComponent* TReader::ReadRootComponent(TComponent* Root) {
    ReadSignature();
    TFilerFlags flags;
    Integer pos = 0;
    ReadPrefix(flags, pos);
    String className = ReadStr();
    String name = ReadStr();
    TComponent* result = Root;
    bool created = false;
    // With a Root from the caller the stream's properties are read into it and the class name is
    // not compared. Otherwise the class is looked up and built without an owner, so the result
    // belongs to the caller.
    if (!result) {
        TClass cls = FindComponentClass(className);
        if (cls->CtorKind != TCtorKind::Owner)
            throw EReadError(QStringLiteral("Class %1 cannot be created").arg(className));
        result = static_cast<TComponent*>(cls->Ctor(nullptr, true));
        created = true;
    }
    try {
        // Listed among the loaded at once: a name the owner already has raises, and the root
        // must not be left loading.
        FLoaded.clear();
        FLoaded.emplace_back(result);
        result->SetLoading(true);
        result->SetReading(true);
        result->SetName(name);
        // Set before ReadState: children take the owner from FOwner, and references and event
        // methods are resolved against FRoot.
        FRoot = result;
        FLookupRoot = result;
        FOwner = result;
        FReading = result;
        result->ReadState(this);
        result->SetReading(false);
        FReading = nullptr;
        DoFixupReferences();
        std::vector<TWeakRef<TComponent>> loaded;
        // The root was listed first, so its Loaded runs before those of its components. References
        // whose component has been freed meanwhile test as null and are passed over.
        loaded.swap(FLoaded);
        for (const TWeakRef<TComponent>& c : loaded)
            if (c) c->Loaded();
        RaiseMethodErrors();
    } catch (...) {
        FReading = nullptr;
        FFixups.clear();
        FMethodErrors.clear();
        std::vector<TWeakRef<TComponent>> loaded;
        loaded.swap(FLoaded);
        // A root built here is freed on failure. One passed in belongs to the caller and stays
        // alive, with the reading and loading states taken back below.
        if (created) {
            result->Free();
        } else {
            // Components read before the failure keep their properties; they are no longer
            // loading. One freed since (by its menu or structure) is not touched.
            for (const TWeakRef<TComponent>& c : loaded) {
                if (!c) continue;
                c->SetReading(false);
                c->SetLoading(false);
            }
        }
        throw;
    }
    return result;
}

// ---- one-call helpers ----------------------------------------------------------------------------

void WriteComponentToStream(TStream* Stream, TComponent* Instance) {
    TWriter w(Stream);
    w.WriteDescendent(Instance, nullptr);
}

TComponent* ReadComponentFromStream(TStream* Stream, TComponent* Instance) {
    TReader r(Stream);
    return r.ReadRootComponent(Instance);
}

// ---- text form ---------------------------------------------------------------------------------

namespace {

// Shortest text that reads back as the same value ("." decimal separator).
template <class F>
String FloatText(F v) {
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buf[64];
    // Tries more and more significant digits until the text parses back to the same value; 21 are
    // enough for a 64-bit mantissa. 0.1 as a double needs one digit, 15 needs two, because one
    // digit gives 2e+01.
    for (int prec = 1; prec <= 21; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*Lg", prec, static_cast<long double>(v));
        if (static_cast<F>(std::strtold(buf, nullptr)) == v) break;
    }
    // The text may have an exponent: 100 comes out as 1e+02, which the parser takes for a float as
    // it stands. 15 has neither point nor exponent and becomes 15.0.
    String s = QString::fromLatin1(buf);
    // Integral values keep a decimal point so the text reads back as a float.
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'E')) s += QStringLiteral(".0");
    return s;
}

// Prints records directly from a TReader's value methods without creating components, so the
// classes in the stream need not be registered. The text collects in Buf and is written once at
// the end; if the input is damaged, the output stream receives nothing.
class TBinaryToText {
public:
    TBinaryToText(TStream* in, TStream* out) : R(in), Out(out) {}

    void Run() {
        R.ReadSignature();
        ConvertObject();
        Flush();
    }

private:
    void W(const String& s) { Buf += s.toUtf8(); }
    void NewLine() { Buf += "\r\n"; }
    // Indentation stops growing past a depth no real form reaches, so the text stays linear in
    // the size of the stream however deep it nests.
    void Indent() { Buf += QByteArray(2 * std::min(Level, 32), ' '); }
    void Flush() { Out->WriteBuffer(Buf.constData(), static_cast<Integer>(Buf.size())); }

    void ConvertObject() {
        // The reader's ReadComponent is not used here, so the depth is counted in this class's own
        // Nesting.
        TNestingGuard nest(Nesting);
        TFilerFlags flags;
        Integer pos = 0;
        R.ReadPrefix(flags, pos);
        String cls = R.ReadStr();
        String name = R.ReadStr();
        Indent();
        W(flags.Contains(ffInherited) ? u"inherited "_S : flags.Contains(ffInline) ? u"inline "_S : u"object "_S);
        // A component without a name is printed as its class alone; the parser takes a single
        // identifier, with no colon behind it, for the class.
        if (!name.isEmpty()) W(name + QStringLiteral(": "));
        W(cls);
        if (flags.Contains(ffChildPos)) W(QStringLiteral(" [%1]").arg(pos));
        NewLine();
        ++Level;
        while (!R.EndOfList()) ConvertProperty();
        R.ReadListEnd();
        while (!R.EndOfList()) ConvertObject();
        R.ReadListEnd();
        --Level;
        Indent();
        W(u"end"_S);
        NewLine();
    }

    void ConvertProperty() {
        Indent();
        W(R.ReadStr() + QStringLiteral(" = "));
        ConvertValue();
        NewLine();
    }

    void ConvertString(const String& s) {
        // Pieces of at most 64 characters joined by " +" across lines.
        const int chunk = 64;
        if (s.isEmpty()) {
            W(u"''"_S);
            return;
        }
        // Raised so that continuation lines are indented further than the property they belong to.
        ++Level;
        for (int start = 0; start < s.size(); start += chunk) {
            if (start > 0) {
                W(u" +"_S);
                NewLine();
                Indent();
            }
            String piece = s.mid(start, chunk);
            String t;
            bool inQuote = false;
            for (QChar c : piece) {
                // Codes 32 to 126 stand in quotes, with a quote doubled, and others are written as
                // # and their number, which keeps the string in ASCII. The letter A, a line feed
                // and B become 'A'#10'B'. A character outside the basic plane gives two numbers,
                // one for each half of its pair.
                bool plain = c.unicode() >= 32 && c.unicode() < 127;
                if (plain) {
                    if (!inQuote) { t += u'\''; inQuote = true; }
                    if (c == u'\'') t += u'\'';
                    t += c;
                } else {
                    if (inQuote) { t += u'\''; inQuote = false; }
                    t += u'#' + QString::number(c.unicode());
                }
            }
            if (inQuote) t += u'\'';
            W(t);
        }
        --Level;
    }

    void ConvertBinary() {
        QByteArray d = R.ReadBinary();
        W(u"{"_S);
        ++Level;
        // Each line holds 32 bytes as 64 hex digits. An empty block is printed as {}.
        for (qsizetype i = 0; i < d.size(); i += 32) {
            NewLine();
            Indent();
            W(QString::fromLatin1(d.mid(i, 32).toHex().toUpper()));
        }
        --Level;
        W(u"}"_S);
    }

    void ConvertValue() {
        // The text does not keep the exact tag for integers and strings. Converting back lets
        // WriteInteger and WriteString choose again by value, so the binary result can differ in
        // its tags while the values agree.
        switch (R.NextValue()) {
            case vaList: {
                TNestingGuard nest(Nesting);
                R.ReadListBegin();
                W(u"("_S);
                ++Level;
                while (!R.EndOfList()) {
                    NewLine();
                    Indent();
                    ConvertValue();
                }
                R.ReadListEnd();
                --Level;
                W(u")"_S);
                break;
            }
            case vaInt8: case vaInt16: case vaInt32: case vaInt64: W(QString::number(R.ReadInt64())); break;
            case vaExtended: case vaDouble: W(FloatText(R.ReadFloat())); break;
            case vaSingle: W(FloatText(R.ReadSingle()) + u's'); break;
            // Printed as the raw integer and not as a decimal amount: 1.2345 comes out as 12345c,
            // and nothing is rounded.
            case vaCurrency: W(QString::number(R.ReadCurrency().Raw()) + u'c'); break;
            case vaDate: W(FloatText(R.ReadDate()) + u'd'); break;
            case vaString: case vaLString: case vaWString: case vaUTF8String: ConvertString(R.ReadString()); break;
            case vaIdent: case vaFalse: case vaTrue: case vaNil: case vaNull: W(R.ReadIdent()); break;
            case vaBinary: ConvertBinary(); break;
            case vaSet: {
                QStringList names;
                for (const String& n : R.ReadSetNames()) names << n;
                W(u'[' + names.join(u", ") + u']');
                break;
            }
            case vaCollection: {
                TNestingGuard nest(Nesting);
                R.ReadValue();
                W(u"<"_S);
                ++Level;
                while (!R.EndOfList()) {
                    NewLine();
                    Indent();
                    TValueType n = R.NextValue();
                    // The order number is printed just when the stream has one, in brackets before
                    // the word item, where the parser looks for it.
                    if (n == vaInt8 || n == vaInt16 || n == vaInt32) W(QStringLiteral("[%1] ").arg(R.ReadInteger()));
                    R.ReadListBegin();
                    W(u"item"_S);
                    NewLine();
                    ++Level;
                    while (!R.EndOfList()) ConvertProperty();
                    R.ReadListEnd();
                    --Level;
                    Indent();
                    W(u"end"_S);
                }
                R.ReadListEnd();
                --Level;
                W(u">"_S);
                break;
            }
            default: R.SkipValue();  // an unknown tag: EReadError
        }
    }

    TReader R;
    TStream* Out;
    QByteArray Buf;
    // Depth of indentation. It also rises for the continuation lines of strings and for binary
    // blocks, so it cannot serve as the nesting count below.
    int Level = 0;
    int Nesting = 0;
};

// The object text parser: tokens and the grammar of the text form.
class TTextToBinary {
public:
    TTextToBinary(const String& text, TStream* out) : S(text), Wr(out) {}

    void Run() {
        // Loads the first token. The Convert methods all rely on this: each starts with its first
        // token already in Kind and TokText and leaves the token that follows it there.
        Next();
        Wr.WriteSignature();
        ConvertObject();
    }

private:
    enum TokKind { tkEOF, tkSymbol, tkIdent, tkString, tkInteger, tkFloat };

    [[noreturn]] void Fail(const String& what) {
        throw EParserError(QStringLiteral("%1 on line %2").arg(what).arg(Line));
    }

    static bool IdentStart(QChar c) { return c.isLetter() || c == u'_'; }
    // A dot belongs to the identifier, so Font.Size is one token and goes out as one property
    // name.
    static bool IdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

    void SkipBlanks() {
        while (P < S.size()) {
            QChar c = S[P];
            // Line breaks are counted here and in the binary block of ConvertValue, which reads
            // its characters without tokens. A quoted string cannot contain one.
            if (c == u'\n') ++Line;
            if (c.unicode() > 32) break;
            ++P;
        }
    }

    void Next() {
        SkipBlanks();
        TokText.clear();
        if (P >= S.size()) {
            Kind = tkEOF;
            return;
        }
        QChar c = S[P];
        if (IdentStart(c)) {
            int b = P;
            while (P < S.size() && IdentChar(S[P])) ++P;
            TokText = S.mid(b, P - b);
            Kind = tkIdent;
        } else if (c == u'\'' || c == u'#') {
            String v;
            // Quoted parts and # codes that touch one another make a single token: 'A'#10'B'
            // yields three characters. Inside quotes, two quotes in a row stand for one.
            while (P < S.size() && (S[P] == u'\'' || S[P] == u'#')) {
                if (S[P] == u'\'') {
                    ++P;
                    for (;;) {
                        if (P >= S.size() || S[P] == u'\n' || S[P] == u'\r') Fail(u"Unterminated string"_S);
                        if (S[P] == u'\'') {
                            if (P + 1 < S.size() && S[P + 1] == u'\'') {
                                v += u'\'';
                                P += 2;
                                continue;
                            }
                            ++P;
                            break;
                        }
                        v += S[P++];
                    }
                } else {
                    ++P;
                    int b = P;
                    while (P < S.size() && S[P].isDigit()) ++P;
                    bool ok = false;
                    uint code = S.mid(b, P - b).toUInt(&ok);
                    // A code is one UTF-16 unit, hence the limit of 0xFFFF; larger characters are
                    // written as two codes.
                    if (!ok || code > 0xFFFF) Fail(u"Invalid character code"_S);
                    v += QChar(static_cast<char16_t>(code));
                }
            }
            TokText = v;
            Kind = tkString;
        } else if (c.isDigit() || ((c == u'-' || c == u'+') && P + 1 < S.size() && S[P + 1].isDigit())) {
            // A sign gets here just with a digit behind it. A lone minus becomes a symbol, which
            // ConvertValue accepts before INF, and a lone plus joins strings.
            int b = P++;
            bool isFloat = false;
            while (P < S.size()) {
                QChar d = S[P];
                if (d.isDigit()) ++P;
                else if (d == u'.' || ((d == u'e' || d == u'E') && P + 1 < S.size() &&
                                       (S[P + 1].isDigit() || S[P + 1] == u'-' || S[P + 1] == u'+'))) {
                    isFloat = true;
                    // The exponent letter is stepped over together with the sign or digit after
                    // it; the plus in 1e+02 would otherwise end the number.
                    P += (d == u'.') ? 1 : 2;
                } else break;
            }
            TokText = S.mid(b, P - b);
            // Reset for each number so that the suffix of an earlier one does not carry over. In
            // the text 5s is a single, 5d a date and 5c a raw currency; the letter makes the token
            // a float and is not part of TokText.
            FloatType = QChar();
            if (P < S.size() && (S[P] == u's' || S[P] == u'S' || S[P] == u'c' || S[P] == u'C' || S[P] == u'd' || S[P] == u'D')) {
                FloatType = S[P].toLower();
                ++P;
                isFloat = true;
            }
            Kind = isFloat ? tkFloat : tkInteger;
        } else if (c == u'$') {
            int b = ++P;
            while (P < S.size() && isxdigit(S[P].toLatin1())) ++P;
            bool ok = false;
            // Hexadecimal is turned into decimal digits at once, so $FF becomes the token 255 and
            // the integer case of ConvertValue needs no second form.
            TokText = QString::number(S.mid(b, P - b).toLongLong(&ok, 16));
            if (!ok) Fail(u"Invalid hexadecimal number"_S);
            Kind = tkInteger;
        } else {
            TokText = String(c);
            ++P;
            Kind = tkSymbol;
        }
    }

    bool IsSym(char16_t c) const { return Kind == tkSymbol && TokText.size() == 1 && TokText[0] == c; }
    bool IsIdent(const char16_t* w) const { return Kind == tkIdent && TokText.compare(QString::fromUtf16(w), Qt::CaseInsensitive) == 0; }
    void ExpectSym(char16_t c) {
        if (!IsSym(c)) Fail(QStringLiteral("'%1' expected").arg(QChar(c)));
        Next();
    }
    String ExpectIdent() {
        if (Kind != tkIdent) Fail(u"Identifier expected"_S);
        String s = TokText;
        Next();
        return s;
    }

    // Nesting of objects, lists and collections, with the reader's limit.
    class TNest {
    public:
        explicit TNest(TTextToBinary& P) : FP(P) {
            // Raises through Fail, so the message names the line in the text, where TNestingGuard
            // would raise a plain read error. The count is not raised in that case.
            if (FP.Nesting >= TReader::MaxNesting) FP.Fail(u"Nested too deeply"_S);
            ++FP.Nesting;
        }
        ~TNest() { --FP.Nesting; }

    private:
        TTextToBinary& FP;
    };

    void ConvertObject() {
        TNest nest(*this);
        TFilerFlags flags;
        if (IsIdent(u"inherited")) flags.Include(ffInherited);
        else if (IsIdent(u"inline")) flags.Include(ffInline);
        else if (!IsIdent(u"object")) Fail(u"'object' expected"_S);
        Next();
        // The first identifier is taken for the class. If a colon follows, as in Button1: TButton,
        // it was the name, and the class comes next.
        String name, cls = ExpectIdent();
        if (IsSym(u':')) {
            Next();
            name = cls;
            cls = ExpectIdent();
        }
        Integer pos = 0;
        if (IsSym(u'[')) {
            Next();
            if (Kind != tkInteger) Fail(u"Integer expected"_S);
            pos = TokText.toInt();
            Next();
            ExpectSym(u']');
            flags.Include(ffChildPos);
        }
        Wr.WritePrefix(flags, pos);
        // The record has the class before the name, the reverse of the text.
        Wr.WriteStr(cls);
        Wr.WriteStr(name);
        // These four words end the properties, so none of them can be a property name. Properties
        // must come before child objects, because the record stores them in that order.
        while (!IsIdent(u"end") && !IsIdent(u"object") && !IsIdent(u"inherited") && !IsIdent(u"inline")) {
            if (Kind == tkEOF) Fail(u"'end' expected"_S);
            ConvertProperty();
        }
        Wr.WriteListEnd();
        while (!IsIdent(u"end")) {
            if (Kind == tkEOF) Fail(u"'end' expected"_S);
            ConvertObject();
        }
        Wr.WriteListEnd();
        Next();  // end
    }

    void ConvertProperty() {
        String name = ExpectIdent();
        Wr.WriteStr(name);
        ExpectSym(u'=');
        ConvertValue();
    }

    void ConvertValue() {
        switch (Kind) {
            case tkInteger: {
                bool ok = false;
                qlonglong v = TokText.toLongLong(&ok);
                if (!ok) Fail(u"Integer out of range"_S);
                Wr.WriteInteger(v);
                Next();
                return;
            }
            case tkFloat: {
                QByteArray num = TokText.toLatin1();
                if (FloatType == u'c') {
                    bool ok = false;
                    // Digits alone are raw ten-thousandths and are taken exactly. A text with a
                    // point or exponent is rounded to a whole raw number: 1e4c gives 10000, which
                    // is the amount 1.
                    qlonglong raw = TokText.toLongLong(&ok);
                    if (!ok) raw = std::llround(std::strtold(num.constData(), nullptr));
                    Wr.WriteCurrency(Currency::FromRaw(raw));
                } else if (FloatType == u's') {
                    Wr.WriteSingle(std::strtof(num.constData(), nullptr));
                } else if (FloatType == u'd') {
                    Wr.WriteDate(std::strtod(num.constData(), nullptr));
                } else {
                    Wr.WriteFloat(std::strtold(num.constData(), nullptr));
                }
                Next();
                return;
            }
            case tkString: {
                String v = TokText;
                Next();
                // Undoes the splitting done by ConvertString. The pieces are joined before
                // writing, so that WriteString chooses one tag for the whole text.
                while (IsSym(u'+')) {
                    Next();
                    if (Kind != tkString) Fail(u"String expected"_S);
                    v += TokText;
                    Next();
                }
                Wr.WriteString(v);
                return;
            }
            case tkIdent:
                // Matched in capitals, the way FloatText prints them. Other identifiers go to
                // WriteIdent, which picks out True, False, Null and nil.
                if (TokText == u"NAN" || TokText == u"INF") {
                    Wr.WriteFloat(TokText == u"NAN" ? std::numeric_limits<Extended>::quiet_NaN()
                                                    : std::numeric_limits<Extended>::infinity());
                } else {
                    Wr.WriteIdent(TokText);
                }
                Next();
                return;
            case tkSymbol: break;
            case tkEOF: Fail(u"Value expected"_S);
        }
        if (IsSym(u'-') ) {  // -INF
            Next();
            if (!IsIdent(u"INF")) Fail(u"Number expected"_S);
            Wr.WriteFloat(-std::numeric_limits<Extended>::infinity());
            Next();
        } else if (IsSym(u'[')) {
            Next();
            std::vector<String> names;
            // A set without members, [], writes just the tag and the empty name that ends it.
            while (!IsSym(u']')) {
                names.push_back(ExpectIdent());
                if (IsSym(u',')) Next();
                else if (!IsSym(u']')) Fail(u"']' expected"_S);
            }
            Next();
            Wr.WriteSet(names);
        } else if (IsSym(u'(')) {
            TNest nest(*this);
            Next();
            Wr.WriteListBegin();
            while (!IsSym(u')')) {
                if (Kind == tkEOF) Fail(u"')' expected"_S);
                ConvertValue();
            }
            Next();
            Wr.WriteListEnd();
        } else if (IsSym(u'{')) {
            // Hex digits up to the closing brace, blanks and line breaks ignored.
            QByteArray hex;
            // Reads characters straight from S, starting right behind the brace, because Next
            // would split digits such as 0A1B into a number and an identifier.
            while (P < S.size() && S[P] != u'}') {
                QChar c = S[P++];
                if (c == u'\n') ++Line;
                if (c.unicode() <= 32) continue;
                if (!isxdigit(c.toLatin1())) Fail(u"Invalid binary value"_S);
                hex += static_cast<char>(c.toLatin1());
            }
            // Two digits make one byte, so an odd number of them is refused, as is text that ends
            // before the closing brace.
            if (P >= S.size() || hex.size() % 2) Fail(u"Invalid binary value"_S);
            ++P;
            Wr.WriteBinary(QByteArray::fromHex(hex));
            Next();
        } else if (IsSym(u'<')) {
            TNest nest(*this);
            Next();
            Wr.WriteValue(vaCollection);
            while (!IsSym(u'>')) {
                if (IsSym(u'[')) {
                    Next();
                    if (Kind != tkInteger) Fail(u"Integer expected"_S);
                    // Goes in front of the item's list, where ReadCollection and SkipValue look
                    // for an order number.
                    Wr.WriteInteger(TokText.toLongLong());
                    Next();
                    ExpectSym(u']');
                }
                if (!IsIdent(u"item")) Fail(u"'item' expected"_S);
                Next();
                Wr.WriteListBegin();
                while (!IsIdent(u"end")) {
                    if (Kind == tkEOF) Fail(u"'end' expected"_S);
                    ConvertProperty();
                }
                Next();
                Wr.WriteListEnd();
            }
            Next();
            Wr.WriteListEnd();
        } else {
            Fail(QStringLiteral("Invalid property value '%1'").arg(TokText));
        }
    }

    String S;
    // Index of the next character to read; the current token lies wholly before it.
    int P = 0;
    int Line = 1;
    int Nesting = 0;
    TokKind Kind = tkEOF;
    String TokText;
    // Lower-case suffix letter of the number read last, or a null character if it had none.
    QChar FloatType;
    TWriter Wr;
};

QByteArray ReadRest(TStream* s) {
    // Counts from the current position, not from the start of the stream. A position at or past
    // the end gives an empty array.
    Int64 n = s->Size() - s->Position();
    QByteArray b(static_cast<qsizetype>(std::max<Int64>(n, 0)), '\0');
    if (n > 0) s->ReadBuffer(b.data(), static_cast<Integer>(n));
    return b;
}

}  // namespace

TStreamOriginalFormat TestStreamFormat(TStream* Stream) {
    // The position is put back after the look, so the caller can hand the same stream straight to
    // a converter. Just the first 64 bytes are examined; a text whose keyword comes later counts
    // as unknown.
    Int64 pos = Stream->Position();
    char buf[64] = {};
    Integer n = Stream->Read(buf, sizeof buf);
    Stream->SetPosition(pos);
    QByteArray b(buf, n);
    if (b.startsWith("TPF0")) return sofBinary;
    bool utf8 = false;
    // The UTF-8 byte-order mark is removed before the keyword is compared, and separates
    // sofUTF8Text from sofText.
    if (b.startsWith("\xEF\xBB\xBF")) {
        utf8 = true;
        b = b.mid(3);
    }
    // Blanks before the keyword are allowed and its case does not matter.
    QByteArray t = b.trimmed().toLower();
    if (t.startsWith("object") || t.startsWith("inherited") || t.startsWith("inline")) return utf8 ? sofUTF8Text : sofText;
    return sofUnknown;
}

void ObjectBinaryToText(TStream* Input, TStream* Output) { TBinaryToText(Input, Output).Run(); }

void ObjectTextToBinary(TStream* Input, TStream* Output) {
    // A text form without a byte-order mark written by the Windows client is in its code page.
    TTextToBinary(DecodeTextFile(ReadRest(Input)), Output).Run();
}

String ComponentToText(TComponent* Component) {
    TMemoryStream bin, text;
    WriteComponentToStream(&bin, Component);
    // Writing leaves the position at the end of the data, and the converter reads from the current
    // position.
    bin.SetPosition(0);
    ObjectBinaryToText(&bin, &text);
    return QString::fromUtf8(static_cast<const char*>(text.Memory()), static_cast<qsizetype>(text.Size()));
}

TComponent* TextToComponent(const String& Text, TComponent* Instance) {
    TStringStream text(Text);
    TMemoryStream bin;
    ObjectTextToBinary(&text, &bin);
    bin.SetPosition(0);
    // The text has been parsed completely into binary form by now, so a syntax error is raised
    // before Instance is touched. Without an Instance the caller receives a new root that has no
    // owner.
    return ReadComponentFromStream(&bin, Instance);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TFiler::~TFiler() = default;

SDELKA_EXCEPTION_DEFINE(EParserError)
