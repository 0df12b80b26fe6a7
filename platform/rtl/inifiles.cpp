/*
 * Reads and edits INI text as a list of lines, which are parsed again on each lookup and changed
 * in place, so untouched lines survive a save. The typed reads and writes of TCustomIniFile
 * convert to and from text and go through the virtual ReadString and WriteString. TMemIniFile
 * keeps one line store for its lifetime, while TIniFile loads a new one for each call and saves it
 * after a change. Loading also records encoding and line breaks, which saving needs to write the
 * file back in its own form.
 */
#include "platform/rtl/inifiles.h"

#include "platform/rtl/dateutils.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// ---- TIniLines ---------------------------------------------------------------------------------

bool TIniLines::ParseHeader(const String& Line, String& Section) {
    String s = Line.trimmed();
    // The closing bracket must be the last character: "[A] ; note" is no header and ParseEntry
    // takes it for a key. "[]" passes with an empty name. Section is left alone on failure.
    if (s.size() < 2 || s.front() != u'[' || s.back() != u']') return false;
    Section = s.mid(1, s.size() - 2).trimmed();
    return true;
}

bool TIniLines::ParseEntry(const String& Line, String& Key, String& Value) {
    String s = Line.trimmed();
    if (s.isEmpty() || s.front() == u';') return false;
    String dummy;
    if (ParseHeader(s, dummy)) return false;
    // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c".
    int eq = s.indexOf(u'=');
    if (eq < 0) {
        Key = s;
        Value.clear();
    } else {
        Key = s.left(eq).trimmed();
        Value = s.mid(eq + 1).trimmed();
    }
    return true;
}

int TIniLines::FindSection(const String& Section) const {
    String name;
    for (size_t i = 0; i < Lines.size(); ++i)
        if (ParseHeader(Lines[i], name) && name.compare(Section.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int TIniLines::SectionEnd(int Header) const {
    String name;
    // The scan starts below the header itself, which would otherwise end its own section at once.
    for (size_t i = static_cast<size_t>(Header) + 1; i < Lines.size(); ++i)
        if (ParseHeader(Lines[i], name)) return static_cast<int>(i);
    return static_cast<int>(Lines.size());
}

int TIniLines::FindKey(int Header, const String& Ident) const {
    String key, value;
    // The result is an index into Lines, not an offset in the section, so callers can use it
    // directly. The search stops at the next header, so a key in a later section of the same name
    // is not found.
    int end = SectionEnd(Header);
    for (int i = Header + 1; i < end; ++i)
        if (ParseEntry(Lines[static_cast<size_t>(i)], key, value) && key.compare(Ident.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TIniLines::Read(const String& Section, const String& Ident, String& Value) const {
    int h = FindSection(Section);
    if (h < 0) return false;
    int k = FindKey(h, Ident);
    if (k < 0) return false;
    String key;
    // Value is written only here, so it keeps its content when the section or key is missing. The
    // return value alone tells a missing key from an empty one.
    ParseEntry(Lines[static_cast<size_t>(k)], key, Value);
    return true;
}

void TIniLines::Write(const String& Section, const String& Ident, const String& Value) {
    // A line break would turn the rest of the value into other keys or sections.
    if (Value.contains(u'\n') || Value.contains(u'\r') || Ident.contains(u'\n') || Ident.contains(u'\r') ||
        Section.contains(u'\n') || Section.contains(u'\r'))
        throw EIniFileException(QStringLiteral("Line breaks are not allowed in INI values ([%1] %2)").arg(Section, Ident));
    // The value is stored as given; spaces around it disappear when the line is parsed on reading.
    String line = Ident.trimmed() + u'=' + Value;
    int h = FindSection(Section);
    if (h < 0) {
        // Sets a new section off with one blank line, unless the store is empty or already ends
        // with one.
        if (!Lines.empty() && !Lines.back().trimmed().isEmpty()) Lines.emplace_back();
        Lines.push_back(u'[' + Section.trimmed() + u']');
        Lines.push_back(line);
        return;
    }
    int k = FindKey(h, Ident);
    if (k >= 0) {
        // The key keeps its place among the lines, but its old spelling and the spacing around "="
        // are replaced.
        Lines[static_cast<size_t>(k)] = line;
        return;
    }
    // After the section's last non-blank line.
    int pos = SectionEnd(h);
    while (pos > h + 1 && Lines[static_cast<size_t>(pos) - 1].trimmed().isEmpty()) --pos;
    // With "[A]", "x=1", "", "[B]" the section ends at 3 and pos steps back to 2, so the new key
    // follows "x=1" and the blank line still separates "[B]".
    Lines.insert(Lines.begin() + pos, line);
}

bool TIniLines::DeleteKey(const String& Section, const String& Ident) {
    int h = FindSection(Section);
    if (h < 0) return false;
    int k = FindKey(h, Ident);
    if (k < 0) return false;
    // Removes the first match only; a second line with the same key becomes the one that Read
    // finds.
    Lines.erase(Lines.begin() + k);
    return true;
}

bool TIniLines::EraseSection(const String& Section) {
    bool any = false;
    for (int h; (h = FindSection(Section)) >= 0;) {  // every section of that name
        // The end is exclusive, so the next header stays; comments inside the section go with it.
        // Erasing shifts the indexes, so the loop searches again from the top.
        Lines.erase(Lines.begin() + h, Lines.begin() + SectionEnd(h));
        any = true;
    }
    return any;
}

std::vector<String> TIniLines::Sections() const {
    std::vector<String> out;
    String name;
    for (const String& l : Lines)
        if (ParseHeader(l, name)) {
            // Names differing only in case count as one section, listed once in its first spelling
            // and at its first position.
            bool seen = false;
            for (const String& o : out) seen |= o.compare(name, Qt::CaseInsensitive) == 0;
            if (!seen) out.push_back(name);
        }
    return out;
}

std::vector<std::pair<String, String>> TIniLines::Entries(const String& Section) const {
    std::vector<std::pair<String, String>> out;
    int h = FindSection(Section);
    if (h < 0) return out;
    int end = SectionEnd(h);
    String key, value;
    // Repeated keys are all returned, in file order, though Read sees just the first. Sections of
    // the same name further down are not included.
    for (int i = h + 1; i < end; ++i)
        if (ParseEntry(Lines[static_cast<size_t>(i)], key, value)) out.emplace_back(key, value);
    return out;
}

void TIniLines::LoadFromFile(const String& FileName) {
    // Everything is reset first, so a missing file leaves an empty store with the defaults for a
    // new one, and nothing remains from an earlier load.
    Lines.clear();
    Encoding = tfeUtf8;
    LineBreak = "\r\n";
    FinalLineBreak = true;
    // A name that holds no file yet reads as empty; so does a symbolic link to a file not made yet,
    // which the first save creates (QFile::exists would see the link itself).
    if (!QFileInfo::exists(FileName)) return;
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    String text = DecodeTextFile(f.readAll(), &Encoding);
    // The first line break of the file is the file's own.
    qsizetype br = 0;
    while (br < text.size() && text.at(br) != u'\r' && text.at(br) != u'\n') ++br;
    // A CR counts as "\r\n" only when LF follows, else as a lone "\r". A file without breaks keeps
    // the default. Since one break is kept per file, mixed breaks become uniform on saving.
    if (br < text.size())
        LineBreak = text.at(br) == u'\n' ? "\n" : (br + 1 < text.size() && text.at(br + 1) == u'\n' ? "\r\n" : "\r");
    FinalLineBreak = text.isEmpty() || text.endsWith(u'\n') || text.endsWith(u'\r');
    // CR LF has to go first; replacing single CRs before it would turn each pair into two breaks
    // and add blank lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QStringList parts = text.split(u'\n');
    Lines.assign(parts.begin(), parts.end());
    // Splitting "a\n" gives "a" and "", and the empty part is no line of its own. Empty text
    // splits into one empty part, which is dropped too.
    if (!Lines.empty() && Lines.back().isEmpty()) Lines.pop_back();  // the final line break
}

void TIniLines::SaveToFile(const String& FileName) const {
    QFileInfo info(FileName);
    QDir().mkpath(info.absolutePath());
    const String br = QString::fromLatin1(LineBreak);
    String text;
    for (size_t i = 0; i < Lines.size(); ++i) {
        text += Lines[i];
        // Breaks go between lines, and after the last only if the file had one there: "a" and "b"
        // without it give "a", break, "b".
        if (i + 1 < Lines.size() || FinalLineBreak) text += br;
    }
    // A copy, because this method is const and the field must stay as loaded.
    TTextFileEncoding encoding = Encoding;
    const QByteArray bytes = EncodeTextFile(text, encoding);
    SaveBytesToFileSafely(FileName, bytes.constData(), bytes.size());
}

// ---- TCustomIniFile ----------------------------------------------------------------------------

bool TCustomIniFile::SectionExists(const String& Section) {
    TStringList keys;
    ReadSection(Section, &keys);
    // Keys prove the section at once. A header with nothing under it has none, so the section
    // names are searched as well.
    if (keys.Count() > 0) return true;
    TStringList sections;
    ReadSections(&sections);
    for (int i = 0; i < sections.Count(); ++i)
        if (sections.Strings(i).compare(Section.trimmed(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool TCustomIniFile::ValueExists(const String& Section, const String& Ident) {
    TStringList keys;
    ReadSection(Section, &keys);
    for (int i = 0; i < keys.Count(); ++i)
        if (keys.Strings(i).compare(Ident.trimmed(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

Integer TCustomIniFile::ReadInteger(const String& Section, const String& Ident, Integer Default) {
    String s = ReadString(Section, Ident, String());
    // StrToIntDef gets the Pascal form of hexadecimal: "0x1F" becomes "$1F", which is 31. A bare
    // "0x" has no digits and is passed on unchanged.
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) s = u'$' + s.mid(2);
    return StrToIntDef(s, Default);
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, Integer Value) {
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
    // Any number other than 0 is true; a word such as "yes" is not a number and gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const String& Section, const String& Name, double Default) {
    String s = ReadString(Section, Name, String());
    Extended v = 0;
    // An empty value counts as absent. The result is used only when the conversion reports
    // success, so a stored zero is not mistaken for a failure.
    if (!s.isEmpty() && TryStrToFloat(s, v)) return static_cast<double>(v);
    return Default;
}

void TCustomIniFile::WriteFloat(const String& Section, const String& Name, double Value) {
    // The text follows the current FormatSettings, so reading it back needs the same decimal
    // separator as at the time of writing. Dates and times below depend on their formats in the
    // same way.
    WriteString(Section, Name, FloatToStr(Value));
}

TDateTime TCustomIniFile::ReadDate(const String& Section, const String& Name, TDateTime Default) {
    String s = ReadString(Section, Name, String());
    TDateTime v = 0;
    return !s.isEmpty() && TryStrToDate(s, v) ? v : Default;
}

TDateTime TCustomIniFile::ReadDateTime(const String& Section, const String& Name, TDateTime Default) {
    String s = ReadString(Section, Name, String());
    TDateTime v = 0;
    return !s.isEmpty() && TryStrToDateTime(s, v) ? v : Default;
}

TDateTime TCustomIniFile::ReadTime(const String& Section, const String& Name, TDateTime Default) {
    String s = ReadString(Section, Name, String());
    TDateTime v = 0;
    return !s.isEmpty() && TryStrToTime(s, v) ? v : Default;
}

void TCustomIniFile::WriteDate(const String& Section, const String& Name, TDateTime Value) {
    WriteString(Section, Name, DateToStr(Value));
}

void TCustomIniFile::WriteDateTime(const String& Section, const String& Name, TDateTime Value) {
    WriteString(Section, Name, DateTimeToStr(Value));
}

void TCustomIniFile::WriteTime(const String& Section, const String& Name, TDateTime Value) {
    WriteString(Section, Name, TimeToStr(Value));
}

Integer TCustomIniFile::ReadBinaryStream(const String& Section, const String& Name, TStream* Value) {
    String s = ReadString(Section, Name, String());
    if (s.isEmpty()) return 0;
    // Characters outside Latin-1 become "?" here and so fail the digit test below.
    QByteArray hex = s.toLatin1();
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || hex.size() % 2)
            throw EIniFileException(QStringLiteral("Invalid binary value in [%1] %2").arg(Section, Name));
    // fromHex skips characters that are not hex digits, so the text is checked beforehand; the
    // stream is not touched unless the whole text is valid.
    QByteArray bytes = QByteArray::fromHex(hex);
    if (!bytes.isEmpty()) Value->WriteBuffer(bytes.constData(), static_cast<Integer>(bytes.size()));
    return static_cast<Integer>(bytes.size());
}

void TCustomIniFile::WriteBinaryStream(const String& Section, const String& Name, TStream* Value) {
    // Takes the bytes from the current position to the end, so a caller that wants the whole
    // stream must rewind it first. With nothing left the key is written with an empty value, which
    // ReadBinaryStream reads as 0 bytes.
    Int64 n = Value->Size() - Value->Position();
    QByteArray bytes(static_cast<qsizetype>(std::max<Int64>(n, 0)), '\0');
    if (n > 0) Value->ReadBuffer(bytes.data(), static_cast<Integer>(n));
    WriteString(Section, Name, QString::fromLatin1(bytes.toHex().toUpper()));
}

namespace {
void FillKeys(const TIniLines& l, const String& Section, TStrings* Strings) {
    Strings->BeginUpdate();
    // The list is emptied even if the section does not exist, so the caller never sees old
    // entries.
    Strings->Clear();
    for (auto& [k, v] : l.Entries(Section)) Strings->Add(k);
    Strings->EndUpdate();
}
void FillSections(const TIniLines& l, TStrings* Strings) {
    Strings->BeginUpdate();
    Strings->Clear();
    for (const String& s : l.Sections()) Strings->Add(s);
    Strings->EndUpdate();
}
void FillValues(const TIniLines& l, const String& Section, TStrings* Strings) {
    Strings->BeginUpdate();
    Strings->Clear();
    // Lines are rebuilt from their parsed parts: "a = b" comes out as "a=b", and a bare "a" as
    // "a=".
    for (auto& [k, v] : l.Entries(Section)) Strings->Add(k + u'=' + v);
    Strings->EndUpdate();
}
}  // namespace

// ---- TMemIniFile -------------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const String& FileName) : TCustomIniFile(FileName), FLines(std::make_unique<TIniLines>()) {
    if (!FileName.isEmpty()) FLines->LoadFromFile(FileName);
}

// Does not save: changes made since the last UpdateFile are lost with the object.
TMemIniFile::~TMemIniFile() = default;

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
    String v;
    // Quotes around a value are kept here, unlike in TIniFile::ReadString.
    return FLines->Read(Section, Ident, v) ? v : Default;
}

void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
    FLines->Write(Section, Ident, Value);
}

void TMemIniFile::ReadSection(const String& Section, TStrings* Strings) { FillKeys(*FLines, Section, Strings); }
void TMemIniFile::ReadSections(TStrings* Strings) { FillSections(*FLines, Strings); }
void TMemIniFile::ReadSectionValues(const String& Section, TStrings* Strings) { FillValues(*FLines, Section, Strings); }
void TMemIniFile::EraseSection(const String& Section) { FLines->EraseSection(Section); }
void TMemIniFile::DeleteKey(const String& Section, const String& Ident) { FLines->DeleteKey(Section, Ident); }
// Replaces the whole file with the lines in memory; changes made on disk since loading are not
// merged.
void TMemIniFile::UpdateFile() { FLines->SaveToFile(FFileName); }
// Encoding and line break settings stay, so a later save still uses the form of the loaded file.
void TMemIniFile::Clear() { FLines->Lines.clear(); }

void TMemIniFile::GetStrings(TStrings* List) {
    List->BeginUpdate();
    List->Clear();
    // Raw lines, comments and blanks included, so that SetStrings can restore the same text.
    for (const String& l : FLines->Lines) List->Add(l);
    List->EndUpdate();
}

void TMemIniFile::SetStrings(TStrings* List) {
    FLines->Lines.clear();
    for (int i = 0; i < List->Count(); ++i) FLines->Lines.push_back(List->Strings(i));
}

void TMemIniFile::Rename(const String& FileName, bool Reload) {
    // No file is renamed on disk. Without Reload the lines in memory stay and the next UpdateFile
    // writes them under the new name; with it, unsaved changes are dropped.
    FFileName = FileName;
    if (Reload) FLines->LoadFromFile(FileName);
}

// ---- TIniFile ----------------------------------------------------------------------------------

TIniFile::TIniFile(const String& FileName) : TCustomIniFile(FileName) {}
TIniFile::~TIniFile() = default;

TIniLines TIniFile::Load() {
    TIniLines l;
    l.LoadFromFile(FFileName);
    return l;
}

void TIniFile::Save(const TIniLines& Lines) { Lines.SaveToFile(FFileName); }

String TIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
    String v;
    // Default stands in only for a missing key; a key with an empty value returns the empty text.
    if (!Load().Read(Section, Ident, v)) return Default;
    // One pair of enclosing quotes, double or single, is not part of the value (the profile
    // reader of the operating system drops it).
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
    return v;
}

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
    // Loading just before the change keeps what others have written to the file since the last
    // call.
    TIniLines l = Load();
    l.Write(Section, Ident, Value);
    Save(l);
}

// The temporary store lives until the end of the full expression, so the reference held by
// FillKeys stays valid throughout the call.
void TIniFile::ReadSection(const String& Section, TStrings* Strings) { FillKeys(Load(), Section, Strings); }
void TIniFile::ReadSections(TStrings* Strings) { FillSections(Load(), Strings); }
void TIniFile::ReadSectionValues(const String& Section, TStrings* Strings) { FillValues(Load(), Section, Strings); }

void TIniFile::EraseSection(const String& Section) {
    TIniLines l = Load();
    // Saves only if something was removed, so erasing an unknown section neither rewrites the file
    // nor creates a missing one.
    if (l.EraseSection(Section)) Save(l);
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
    TIniLines l = Load();
    // Same rule as for sections: no match, no write.
    if (l.DeleteKey(Section, Ident)) Save(l);
}

SDELKA_EXCEPTION_DEFINE(EIniFileException)
