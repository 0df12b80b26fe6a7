// A SQLite file offered as an ODBC data source of a given name for one test, through SQLite's ODBC
// driver: an odbc.ini and an odbcinst.ini of the test's own, where ODBCINI and ODBCSYSINI point,
// put back when the test ends. The driver is declared
// as the system declares it and kept loaded, so that what it allocates for itself stays with a
// module the leak check names (scripts/lsan.supp).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdelka::test {

// The driver manager's installer library stays loaded (see above): for a test whose connection
// strings name data sources, which the driver manager is asked about.
inline void KeepOdbcLibrariesLoaded() { ::dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_NODELETE); }

class TOdbcSqliteSource {
public:
    explicit TOdbcSqliteSource(const std::string& Dsn) {
        // The driver manager reads the ini files once and keeps what it read, and where it found
        // them, for the life of the process: a data source of a given name is therefore declared in
        // the same place and names the same file each time a test of this process declares it.
        FBase = ::testing::TempDir() + "sdelka_odbc_" + std::to_string(getpid());
        FFile = FBase + "_" + Dsn + ".db";
        std::remove(FFile.c_str());
        // the system's declaration of SQLite's driver: its library
        std::ifstream system("/etc/odbcinst.ini");
        std::string line, library;
        bool inSection = false;
        while (std::getline(system, line)) {
            if (!line.empty() && line[0] == '[') inSection = line.rfind("[SQLite3]", 0) == 0;
            else if (inSection && line.rfind("Driver", 0) == 0 && line.find('=') != std::string::npos)
                library = line.substr(line.find('=') + 1);
        }
        while (!library.empty() && (library.front() == ' ')) library.erase(0, 1);
        FInstalled = !library.empty();
        // Loaded by the test for good: the driver manager unloads its installer library and a
        // driver it no longer uses, and what they allocated for themselves would be reported
        // from an unknown module.
        KeepOdbcLibrariesLoaded();
        if (FInstalled) {
            const std::string path = library[0] == '/' ? library : "/usr/lib/x86_64-linux-gnu/odbc/" + library;
            ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NODELETE);
        }
        Save("ODBCINI", FOldIni, FHadIni);
        Save("ODBCSYSINI", FOldSys, FHadSys);
        ::mkdir(FBase.c_str(), 0700);
        std::ofstream(FBase + "/odbcinst.ini") << "[SQLite3]\nDriver=" << library << "\n";
        std::ofstream(FBase + "/odbc.ini") << "";
        std::ofstream(FBase + "/user.ini") << "[" << Dsn << "]\nDriver=SQLite3\nDatabase=" << FFile << "\n";
        setenv("ODBCSYSINI", FBase.c_str(), 1);
        setenv("ODBCINI", (FBase + "/user.ini").c_str(), 1);
    }
    ~TOdbcSqliteSource() {
        Restore("ODBCINI", FOldIni, FHadIni);
        Restore("ODBCSYSINI", FOldSys, FHadSys);
        for (const char* f : {"/odbcinst.ini", "/odbc.ini", "/user.ini"}) std::remove((FBase + f).c_str());
        ::rmdir(FBase.c_str());
        std::remove(FFile.c_str());
    }
    TOdbcSqliteSource(const TOdbcSqliteSource&) = delete;
    TOdbcSqliteSource& operator=(const TOdbcSqliteSource&) = delete;

    // Whether the system has SQLite's ODBC driver (scripts/install-deps.sh installs it).
    bool DriverInstalled() const { return FInstalled; }
    // The SQLite file behind the data source.
    const std::string& File() const { return FFile; }

private:
    static void Save(const char* Name, std::string& Old, bool& Had) {
        const char* v = std::getenv(Name);
        Had = v != nullptr;
        Old = v ? v : "";
    }
    static void Restore(const char* Name, const std::string& Old, bool Had) {
        if (Had) setenv(Name, Old.c_str(), 1);
        else unsetenv(Name);
    }
    std::string FBase, FFile, FOldIni, FOldSys;
    bool FHadIni = false, FHadSys = false, FInstalled = false;
};

}  // namespace sdelka::test
