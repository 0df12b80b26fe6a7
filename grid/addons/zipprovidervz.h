// A small pluggable interface for writing a zip archive of named streams, so that a writer of
// multi-part files stays independent of the zip implementation: the provider class in the slot
// (the platform's zip archive once RegisterZipFileProviderVz has run at start-up) makes providers.
#pragma once

#include "platform/rtl/classes.h"

class TStream;
class TZipFile;

class TCustomFileZipingProviderVz : public TObject {
    SDELKA_CLASS(TCustomFileZipingProviderVz, TObject)
protected:
    TCustomFileZipingProviderVz() = default;
    ~TCustomFileZipingProviderVz() override;

public:
    // Starts an archive in the file (created, replacing one that exists) or, with an empty name, in
    // memory; answers the stream that receives it.
    virtual TStream* InitZipFile(const String& FileName) = 0;
    // Adds the whole content of Data under the path and name given.
    virtual void AddFile(TStream* Data, const String& FilePathAndName) = 0;
    // Finishes the archive in its own stream (a file is then complete and closed).
    virtual void FinalizeZipFile() = 0;
    // Finishes the archive and copies it whole into AStream.
    virtual void FinalizeZipFile(TStream* AStream) = 0;
};

// A provider class, named by the routine that makes an instance of it.
using TFileZipingProviderClassVz = TOwned<TCustomFileZipingProviderVz> (*)();

class TSystemZipFileProviderVz : public TCustomFileZipingProviderVz {
    SDELKA_CLASS(TSystemZipFileProviderVz, TCustomFileZipingProviderVz)
protected:
    TSystemZipFileProviderVz();
    ~TSystemZipFileProviderVz() override;

public:
    static TOwned<TCustomFileZipingProviderVz> CreateInstance();

    // A second InitZipFile before the archive is finished raises "ZipFile is already Initialized.".
    TStream* InitZipFile(const String& FileName) override;
    // Deflated.
    void AddFile(TStream* Data, const String& FilePathAndName) override;
    void FinalizeZipFile() override;
    void FinalizeZipFile(TStream* AStream) override;
    TStream* Stream() const { return FStream.get(); }

private:
    void CloseArchive();
    TOwned<TStream> FStream;
    String FFileName;
    std::unique_ptr<TZipFile> FZipFile;
};

// The provider class the unit hands out (none until registered); Set answers the previous one.
TFileZipingProviderClassVz ZipFileProviderClass();
TFileZipingProviderClassVz SetZipFileProviderClass(TFileZipingProviderClassVz Class);
// Puts the platform's zip archive provider in the slot (start-up); UnregisterZipFileProviderVz
// empties it (shutdown).
void RegisterZipFileProviderVz();
void UnregisterZipFileProviderVz();
