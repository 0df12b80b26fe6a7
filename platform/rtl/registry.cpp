/*
 * Answers registry calls from sections of an INI text file. A method turns a key path into a
 * section name, loads the file afresh, works on the loaded lines and saves them if something
 * changed. The object itself keeps just the root, the open key's path, an open flag and the access
 * mode. Typed reads and writes meet in ReadRaw and WriteRaw, which need an open key and exchange
 * encoded text whose prefix carries the type. TRegIniFile adds section-based calls by moving the
 * open key for the length of one operation and then moving it back.
 */
#include "platform/rtl/registry.h"

#include "platform/rtl/inifiles.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/sysutils.h"

#include <QStandardPaths>
#include <mutex>

namespace {

// Recursive because the methods that hold it reach StorageFileName, which takes it again; with a
// plain mutex OpenKey would block on itself. The local static is built on first use, so the order
// of static initialisation does not matter.
std::recursive_mutex& StoreLock() {
    static std::recursive_mutex m;
    return m;
}

// An empty string means that no override is set. Read and change it only with StoreLock held.
String& StorageOverride() {
    static String s;
    return s;
}

String RootName(HKEY k) {
    switch (k) {
        case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
        case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
        case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
        case HKEY_USERS: return QStringLiteral("HKEY_USERS");
        case HKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG");
        // A root without a name of its own still gets a distinct section prefix: 0x80000004
        // becomes HKEY_80000004.
        default: return QStringLiteral("HKEY_%1").arg(k, 8, 16, QChar(u'0'));
    }
}

String NormalisePath(const String& path) {
    QStringList parts;
    for (const String& p : path.split(u'\\', Qt::SkipEmptyParts)) parts << p.trimmed();
    return parts.join(u'\\');
}

// One section lookup over the file; every call loads it (another instance may have written).
TIniLines LoadStore() {
    TIniLines l;
    l.LoadFromFile(TRegistry::StorageFileName());
    return l;
}

// True for keys below key, not for key itself. The test for a backslash right after the prefix
// keeps "Software" from counting as a child of "Soft", and the size test before it keeps the index
// in range.
bool StartsWithKey(const String& section, const String& key) {
    return section.size() > key.size() && section[key.size()] == u'\\' &&
           section.left(key.size()).compare(key, Qt::CaseInsensitive) == 0;
}

bool KeyExistsIn(const TIniLines& l, const String& section) {
    // A root needs no section in the file, so opening one never writes anything.
    if (!section.contains(u'\\')) return true;  // a root key
    for (const String& s : l.Sections())
        if (s.compare(section, Qt::CaseInsensitive) == 0 || StartsWithKey(s, section)) return true;
    return false;
}

// GetValueNames does the reverse and lists this entry under an empty name.
String StoredName(const String& name) { return name.isEmpty() ? QStringLiteral("@") : name; }

// Value text encoding (see the header).
String EncodeString(const String& v) {
    // The prefix tests match those in TypeOf, so a text like "dword:10" is quoted and stays a
    // string. A backslash alone does not call for quotes: C:\Temp is stored as it is, and
    // DecodeString leaves unquoted text untouched.
    bool plain = !v.isEmpty() && v.trimmed() == v && !v.startsWith(u'"') && !v.contains(u'\n') && !v.contains(u'\r') &&
                 !v.contains(u'\t') && !v.startsWith(QStringLiteral("dword:")) && !v.startsWith(QStringLiteral("hex:"));
    if (v.isEmpty() || plain) return v;
    String out = QStringLiteral("\"");
    for (QChar c : v) {
        switch (c.unicode()) {
            case u'\\': out += QStringLiteral("\\\\"); break;
            case u'"': out += QStringLiteral("\\\""); break;
            case u'\n': out += QStringLiteral("\\n"); break;
            case u'\r': out += QStringLiteral("\\r"); break;
            case u'\t': out += QStringLiteral("\\t"); break;
            default: out += c;
        }
    }
    return out + u'"';
}

// Undoes EncodeString. Text that is not enclosed in quotes on both sides is returned unchanged,
// backslashes included.
String DecodeString(const String& raw) {
    if (raw.size() < 2 || !raw.startsWith(u'"') || !raw.endsWith(u'"')) return raw;
    String out;
    for (int i = 1; i < raw.size() - 1; ++i) {
        QChar c = raw[i];
        // The bound keeps the closing quote from being taken as an escaped character; a backslash
        // directly before it is kept as a plain backslash.
        if (c == u'\\' && i + 1 < raw.size() - 1) {
            QChar n = raw[++i];
            // A character other than n, r or t stands for itself, which covers the escaped
            // backslash and the escaped quote.
            out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n == u't' ? QChar(u'\t') : n;
        } else {
            out += c;
        }
    }
    return out;
}

// Works on the raw text, before any unquoting. Since no prefix marks an expandable string, a value
// from WriteExpandString reports rdString.
TRegDataType TypeOf(const String& raw) {
    if (raw.startsWith(QStringLiteral("dword:"))) return rdInteger;
    if (raw.startsWith(QStringLiteral("hex:"))) return rdBinary;
    return rdString;
}

QByteArray DecodeBinary(const String& raw) {
    // Skips the four characters of "hex:" and drops the commas: "hex:0a,ff" becomes "0aff", which
    // gives the two bytes 0A and FF.
    QByteArray hex = raw.mid(4).remove(u',').trimmed().toLatin1();
    return QByteArray::fromHex(hex);
}

}  // namespace

// Objects with an open key are not reset: they keep their path and look it up in the new file on
// their next call.
void TRegistry::SetStorageFileName(const String& FileName) {
    std::lock_guard g(StoreLock());
    StorageOverride() = FileName;
}

String TRegistry::StorageFileName() {
    std::lock_guard g(StoreLock());
    if (!StorageOverride().isEmpty()) return StorageOverride();
    QByteArray env = qgetenv("SDELKA_REGISTRY_FILE");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/sdelka/registry.ini");
}

void TRegistry::SetRootKey(HKEY Value) {
    // The open path is relative to the old root; kept open, it would silently point to the same
    // path below the new one.
    CloseKey();
    FRootKey = Value;
}

String TRegistry::FullPath(const String& Key) const {
    // With "Software" open, "X" leads to Software\X and "\X" to X directly below the root. An
    // empty key means the open key itself, or the root when none is open.
    String path = Key.startsWith(u'\\') ? Key : (FOpen && !FCurrentPath.isEmpty() ? FCurrentPath + u'\\' + Key : Key);
    path = NormalisePath(path);
    return path.isEmpty() ? RootName(FRootKey) : RootName(FRootKey) + u'\\' + path;
}

// On failure the key that was open before stays open. The lock spans the load and the save, so
// another thread cannot write in between and have its change overwritten.
bool TRegistry::OpenKey(const String& Key, bool CanCreate) {
    std::lock_guard g(StoreLock());
    String section = FullPath(Key);
    TIniLines l = LoadStore();
    if (!KeyExistsIn(l, section)) {
        if (!CanCreate) return false;
        // A bare section header is enough to make the key exist. Its parents need no sections of
        // their own, because KeyExistsIn also accepts a key that merely has sub-keys.
        l.Lines.push_back(u'[' + section + u']');
        l.SaveToFile(StorageFileName());
    }
    String root = RootName(FRootKey);
    // Cuts off the root name and the backslash after it: HKEY_CURRENT_USER has 17 characters, so
    // the path starts at index 18.
    FCurrentPath = section.size() > root.size() ? section.mid(root.size() + 1) : String();
    FOpen = true;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const String& Key) {
    if (!OpenKey(Key, false)) return false;
    // Set only after a successful open. CloseKey does not reset it, so WriteRaw keeps refusing
    // until SetAccess changes the mode.
    FAccess = KEY_READ;
    return true;
}

void TRegistry::CloseKey() {
    FOpen = false;
    FCurrentPath.clear();
}

// Unlike OpenKey, this leaves the object's open key where it was. A key that already exists counts
// as success.
bool TRegistry::CreateKey(const String& Key) {
    std::lock_guard g(StoreLock());
    String section = FullPath(Key);
    TIniLines l = LoadStore();
    if (KeyExistsIn(l, section)) return true;
    l.Lines.push_back(u'[' + section + u']');
    l.SaveToFile(StorageFileName());
    return true;
}

bool TRegistry::DeleteKey(const String& Key) {
    std::lock_guard g(StoreLock());
    String section = FullPath(Key);
    // A name without a backslash is a root, which cannot be deleted.
    if (!section.contains(u'\\')) return false;
    TIniLines l = LoadStore();
    bool any = false;
    // Removes the key together with everything below it. The |= calls EraseSection for each match;
    // a short-circuiting || would stop erasing after the first success.
    for (const String& s : l.Sections())
        if (s.compare(section, Qt::CaseInsensitive) == 0 || StartsWithKey(s, section)) any |= l.EraseSection(s);
    if (any) l.SaveToFile(StorageFileName());
    return any;
}

bool TRegistry::KeyExists(const String& Key) {
    std::lock_guard g(StoreLock());
    return KeyExistsIn(LoadStore(), FullPath(Key));
}

void TRegistry::GetKeyNames(TStrings* Strings) {
    std::lock_guard g(StoreLock());
    String cur = CurrentSection();
    QStringList names;
    for (const String& s : LoadStore().Sections())
        if (StartsWithKey(s, cur)) {
            // Keeps just the first step below the open key: with Software open, the section for
            // Software\A\B yields "A", even if A has no section itself.
            String child = s.mid(cur.size() + 1).section(u'\\', 0, 0);
            bool seen = false;
            // Several sections can share one child, so names are compared without regard to case
            // and the first spelling found is kept.
            for (const String& n : names) seen |= n.compare(child, Qt::CaseInsensitive) == 0;
            if (!seen) names << child;
        }
    Strings->BeginUpdate();
    Strings->Clear();
    for (const String& n : names) Strings->Add(n);
    Strings->EndUpdate();
}

bool TRegistry::HasSubKeys() {
    TStringList names;
    GetKeyNames(&names);
    return names.Count() > 0;
}

// Answers false both for a missing value and when no key is open; callers cannot tell the two
// apart.
bool TRegistry::ReadRaw(const String& Name, String& Raw) {
    if (!FOpen) return false;
    std::lock_guard g(StoreLock());
    return LoadStore().Read(CurrentSection(), StoredName(Name), Raw);
}

// The typed write methods all end here, so this is where read-only access is enforced. Loading
// again under the lock keeps entries that others have saved since the last call.
void TRegistry::WriteRaw(const String& Name, const String& Raw) {
    if (!FOpen || FAccess == KEY_READ) throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(Name));
    std::lock_guard g(StoreLock());
    TIniLines l = LoadStore();
    l.Write(CurrentSection(), StoredName(Name), Raw);
    l.SaveToFile(StorageFileName());
}

bool TRegistry::ValueExists(const String& Name) {
    String raw;
    return ReadRaw(Name, raw);
}

bool TRegistry::DeleteValue(const String& Name) {
    if (!FOpen) return false;
    std::lock_guard g(StoreLock());
    TIniLines l = LoadStore();
    if (!l.DeleteKey(CurrentSection(), StoredName(Name))) return false;
    l.SaveToFile(StorageFileName());
    return true;
}

void TRegistry::GetValueNames(TStrings* Strings) {
    Strings->BeginUpdate();
    // Cleared before the test for an open key, so a closed registry gives an empty list rather
    // than leftovers.
    Strings->Clear();
    if (FOpen) {
        std::lock_guard g(StoreLock());
        for (auto& [k, v] : LoadStore().Entries(CurrentSection())) Strings->Add(k == u"@" ? String() : k);
    }
    Strings->EndUpdate();
}

TRegDataType TRegistry::GetDataType(const String& ValueName) {
    String raw;
    return ReadRaw(ValueName, raw) ? TypeOf(raw) : rdUnknown;
}

Integer TRegistry::GetDataSize(const String& ValueName) {
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

bool TRegistry::GetDataInfo(const String& ValueName, TRegDataInfo& Value) {
    String raw;
    // Reset first, so that on failure the caller sees rdUnknown and size 0.
    Value = TRegDataInfo();
    if (!ReadRaw(ValueName, raw)) return false;
    Value.RegData = TypeOf(raw);
    switch (Value.RegData) {
        case rdInteger: Value.DataSize = 4; break;
        case rdBinary: Value.DataSize = static_cast<Integer>(DecodeBinary(raw).size()); break;
        // Measured on the decoded text, without quotes and escapes: "abc" gives (3 + 1) * 2 = 8.
        default: Value.DataSize = static_cast<Integer>((DecodeString(raw).size() + 1) * 2); break;  // UTF-16 with the zero
    }
    return true;
}

String TRegistry::ReadString(const String& Name) {
    String raw;
    if (!ReadRaw(Name, raw)) return String();
    if (TypeOf(raw) != rdString) throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
    return DecodeString(raw);
}

void TRegistry::WriteString(const String& Name, const String& Value) { WriteRaw(Name, EncodeString(Value)); }
void TRegistry::WriteExpandString(const String& Name, const String& Value) { WriteString(Name, Value); }

Integer TRegistry::ReadInteger(const String& Name) {
    String raw;
    if (!ReadRaw(Name, raw)) throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(Name));
    if (TypeOf(raw) != rdInteger) throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
    bool ok = false;
    // Parsed as unsigned because "ffffffff" does not fit a signed parse; the cast then turns it
    // back into the -1 that WriteInteger stored.
    uint v = raw.mid(6).trimmed().toUInt(&ok, 16);
    if (!ok) throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
    return static_cast<Integer>(v);
}

void TRegistry::WriteInteger(const String& Name, Integer Value) {
    WriteRaw(Name, QStringLiteral("dword:%1").arg(static_cast<uint>(Value), 8, 16, QChar(u'0')));
}

bool TRegistry::ReadBool(const String& Name) { return ReadInteger(Name) != 0; }
void TRegistry::WriteBool(const String& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

QByteArray TRegistry::ReadBinary(const String& Name) {
    String raw;
    if (!ReadRaw(Name, raw)) throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(Name));
    if (TypeOf(raw) != rdBinary) throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
    return DecodeBinary(raw);
}

Integer TRegistry::ReadBinaryData(const String& Name, void* Buffer, Integer BufSize) {
    QByteArray d = ReadBinary(Name);
    // Checked before copying, so a buffer that is too small is left untouched.
    if (d.size() > BufSize) throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(Name));
    if (!d.isEmpty()) std::memcpy(Buffer, d.constData(), static_cast<size_t>(d.size()));
    return static_cast<Integer>(d.size());
}

void TRegistry::WriteBinaryData(const String& Name, const void* Buffer, Integer BufSize) {
    QByteArray d(static_cast<const char*>(Buffer), BufSize);
    WriteRaw(Name, QStringLiteral("hex:") + QString::fromLatin1(d.toHex(',')));
}

// ---- TRegIniFile -------------------------------------------------------------------------------

TRegIniFile::TRegIniFile(const String& FileName, LongWord AAccess) : TRegistry(AAccess), FFileName(FileName) {
    // No key is open yet, so the name is resolved from the root, and the key is created if it is
    // absent.
    OpenKey(FileName, true);
}

String TRegIniFile::SectionPath(const String& Section) const {
    // The leading backslash makes the path absolute. It builds on the key that is open now, not on
    // FFileName, so opening another key moves the sections with it.
    String base = u'\\' + CurrentPath();
    return Section.isEmpty() ? base : base + u'\\' + Section;
}

namespace {
// Runs f with the registry's open key moved to Path, then back.
template <class F>
auto WithKey(TRegistry& r, const String& path, bool create, F f) {
    String saved = u'\\' + r.CurrentPath();
    bool opened = r.OpenKey(path, create);
    // The destructor runs after f has produced its result, and also when f throws, for instance on
    // a value of the wrong type. So the caller gets the open key back either way.
    struct Back {
        TRegistry& R;
        String P;
        ~Back() { R.OpenKey(P, false); }
    } back{r, saved};
    return f(opened);
}
}  // namespace

String TRegIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
    return WithKey(*this, SectionPath(Section), false, [&](bool opened) -> String {
        // Test opened first: after a failed open the previous key is still current, and the lookup
        // would search the wrong key. The TRegistry:: prefix on the reads is needed because the
        // overloads of this class hide the inherited ones.
        if (!opened || !TRegistry::ValueExists(Ident)) return Default;
        // A stored "dword:0000000a" is returned as the decimal text "10". A binary value gets past
        // this test and makes the inherited ReadString raise instead of giving Default.
        if (GetDataType(Ident) == rdInteger) return IntToStr(TRegistry::ReadInteger(Ident));
        return TRegistry::ReadString(Ident);
    });
}

void TRegIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
    WithKey(*this, SectionPath(Section), true, [&](bool) {
        TRegistry::WriteString(Ident, Value);
        return 0;
    });
}

Integer TRegIniFile::ReadInteger(const String& Section, const String& Ident, Integer Default) {
    return WithKey(*this, SectionPath(Section), false, [&](bool opened) -> Integer {
        if (!opened || !TRegistry::ValueExists(Ident)) return Default;
        if (GetDataType(Ident) == rdInteger) return TRegistry::ReadInteger(Ident);
        // Text that is not a number gives Default, as a missing value does.
        return StrToIntDef(TRegistry::ReadString(Ident), Default);
    });
}

void TRegIniFile::WriteInteger(const String& Section, const String& Ident, Integer Value) {
    WriteString(Section, Ident, IntToStr(Value));
}

bool TRegIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
    // Any non-zero number counts as true; a word such as "true" is not a number and so gives
    // Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
    WriteInteger(Section, Ident, Value ? 1 : 0);
}

void TRegIniFile::ReadSection(const String& Section, TStrings* Strings) {
    WithKey(*this, SectionPath(Section), false, [&](bool opened) {
        if (opened) GetValueNames(Strings);
        else Strings->Clear();
        return 0;
    });
}

void TRegIniFile::ReadSections(TStrings* Strings) { GetKeyNames(Strings); }

void TRegIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
    TStringList names;
    ReadSection(Section, &names);
    Strings->BeginUpdate();
    Strings->Clear();
    // Each ReadString moves the key there and back and loads the file at every step, five loads
    // for a text value, so large sections are slow to list.
    for (int i = 0; i < names.Count(); ++i)
        Strings->Add(names.Strings(i) + u'=' + ReadString(Section, names.Strings(i), String()));
    Strings->EndUpdate();
}

// An empty Section means the open key itself, which is then deleted with all its sub-keys.
void TRegIniFile::EraseSection(const String& Section) { TRegistry::DeleteKey(SectionPath(Section)); }

void TRegIniFile::DeleteKey(const String& Section, const String& Ident) {
    // Opened without creating, so deleting from a missing section does not leave an empty one
    // behind.
    WithKey(*this, SectionPath(Section), false, [&](bool opened) {
        if (opened) DeleteValue(Ident);
        return 0;
    });
}

bool TRegIniFile::SectionExists(const String& Section) { return KeyExists(SectionPath(Section)); }

bool TRegIniFile::ValueExists(const String& Section, const String& Ident) {
    return WithKey(*this, SectionPath(Section), false,
                   [&](bool opened) { return opened && TRegistry::ValueExists(Ident); });
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TRegIniFile::~TRegIniFile() = default;
TRegistry::~TRegistry() = default;

SDELKA_EXCEPTION_DEFINE(ERegistryException)
