/*
 * Builds a zip archive on a stream the provider owns, and keeps the factory routine for such
 * providers as one value in the grid environment. An archive goes through InitZipFile, any number
 * of AddFile calls, then one of the two FinalizeZipFile forms, which leaves the object ready for
 * another archive. FStream and FZipFile live and die together: the archive writes into the stream
 * through a plain pointer, so it is always released first.
 */
#include "grid/addons/zipprovidervz.h"

#include "grid/core/gridenvvz.h"
#include "platform/office/zipfile.h"
#include "platform/rtl/streams.h"

namespace {
// The provider registered, a value of the grid environment.
struct TZipProviderVz {
    TFileZipingProviderClassVz Class = nullptr;
};
TFileZipingProviderClassVz& ProviderClass() { return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TZipProviderVz>>().Class; }
}  // namespace

TSystemZipFileProviderVz::TSystemZipFileProviderVz() = default;
TSystemZipFileProviderVz::~TSystemZipFileProviderVz() {
    FZipFile.reset();
    FStream.reset();  // an unfinished file is discarded
}

TOwned<TCustomFileZipingProviderVz> TSystemZipFileProviderVz::CreateInstance() {
    return TOwned<TCustomFileZipingProviderVz>(NewOwned<TSystemZipFileProviderVz>());
}

TStream* TSystemZipFileProviderVz::InitZipFile(const String& FileName) {
    if (FStream || FZipFile) throw Exception(u"ZipFile is already Initialized."_S);
    // a file appears under its name only once the archive is finished
    if (FileName.isEmpty()) FStream = TOwned<TStream>(NewOwned<TBytesStream>());
    else FStream = TOwned<TStream>(NewOwned<TSafeFileStream>(FileName));
    FFileName = FileName;
    FZipFile = std::make_unique<TZipFile>();
    FZipFile->Open(FStream.get());
    return FStream.get();
}

void TSystemZipFileProviderVz::AddFile(TStream* Data, const String& FilePathAndName) {
    if (!FZipFile) throw Exception(u"ZipFile is not Initialized."_S);
    // The entry is read whole into memory from the start of Data, whatever its position was; an
    // empty stream still gives an entry, of zero bytes.
    TZipBytes Bytes(static_cast<size_t>(Data->Size()));
    Data->SetPosition(0);
    if (!Bytes.empty()) Data->ReadBuffer(Bytes.data(), static_cast<Integer>(Bytes.size()));
    FZipFile->Add(Bytes, FilePathAndName, zcDeflate);
}

void TSystemZipFileProviderVz::CloseArchive() {
    if (FZipFile && FZipFile->Mode() != zmClosed) FZipFile->Close();
}

void TSystemZipFileProviderVz::FinalizeZipFile() {
    try {
        // Closing writes the zip's central directory, so it has to come before Commit. With
        // nothing initialized, both steps do nothing.
        CloseArchive();
        if (auto* File = dynamic_cast<TSafeFileStream*>(FStream.get())) File->Commit();
    } catch (...) {
        // Dropped without Commit, so no partial archive appears under the file name, and
        // InitZipFile can be called again.
        FZipFile.reset();
        FStream.reset();
        throw;
    }
    FZipFile.reset();
    FStream.reset();
}

void TSystemZipFileProviderVz::FinalizeZipFile(TStream* AStream) {
    try {
        CloseArchive();
        if (FStream) {
            FStream->SetPosition(0);
            AStream->CopyFrom(FStream.get(), FStream->Size());
            // Commit follows the copy: if AStream fails, the named file is not put in place
            // either.
            if (auto* File = dynamic_cast<TSafeFileStream*>(FStream.get())) File->Commit();
        }
    } catch (...) {
        FZipFile.reset();
        FStream.reset();
        throw;
    }
    FZipFile.reset();
    FStream.reset();
}

TFileZipingProviderClassVz ZipFileProviderClass() { return ProviderClass(); }

TFileZipingProviderClassVz SetZipFileProviderClass(TFileZipingProviderClassVz Class) {
    // Read before the assignment, since ProviderClass returns a reference to the slot itself.
    TFileZipingProviderClassVz Previous = ProviderClass();
    ProviderClass() = Class;
    return Previous;
}

void RegisterZipFileProviderVz() { SetZipFileProviderClass(&TSystemZipFileProviderVz::CreateInstance); }

void UnregisterZipFileProviderVz() { SetZipFileProviderClass(nullptr); }

// Out of line: each class's vtable and typeinfo have their home in this library.
TCustomFileZipingProviderVz::~TCustomFileZipingProviderVz() = default;
