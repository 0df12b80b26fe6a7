// The ADO components' provider for data sources of another kind than PostgreSQL: a session with an
// ODBC data source through the system's driver manager (unixODBC). The client connection
// (pgclient.h) hands a connection string to it when the string names such a source, and its
// datasets and commands then work as they do on the server: statements with the same typed "$n"
// parameters (sent as ODBC parameter markers), results as text in the server's canonical forms
// (dates "YYYY-MM-DD", numbers with ".", booleans "t"/"f"), transactions, and the table and column
// lists. Not a framework class.
//
// A statement here is one call into the driver and waits for it (there is no Escape): the sources
// read this way are files and servers of their own, not the client's database. A connect and a
// statement take the limits their caller gives (the driver's login timeout; a cancel through the
// driver once a statement has run past its limit).
#pragma once

#include "platform/ado/pgclient.h"

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// The ODBC connection string for an ADO-form one that the driver manager is to serve: one whose
// DRIVER is not PostgreSQL's, or one naming a data source (DSN, "Data Source") that the driver
// manager knows of (its user's and the system's odbc.ini) without a DRIVER. "User ID" and
// "Password" become UID and PWD; Provider and "Persist Security Info" are the ADO layer's and are
// left out. Empty for every other string: it is PostgreSQL's (a data source the driver manager does
// not know is then the name of a PostgreSQL connection service).
String OdbcConnectionStringFor(const String& AConnectionString);
// Whether the driver manager knows a data source of that name.
bool OdbcDataSourceExists(const String& AName);

// One column of a result: its name and the server type its values are given in.
struct TOdbcColumn {
    String Name;
    TPgOid Type = PgType::Text;
    int TypMod = -1;
};

// A whole result: the values of each row as canonical text, none for NULL.
struct TOdbcResult {
    std::vector<TOdbcColumn> Columns;
    std::vector<std::vector<std::optional<QByteArray>>> Rows;
    long long RowsAffected = 0;
};

class TOdbcSession {
public:
    TOdbcSession();
    ~TOdbcSession();
    TOdbcSession(const TOdbcSession&) = delete;
    TOdbcSession& operator=(const TOdbcSession&) = delete;

    // Connects with an ODBC connection string (no prompt), within ALoginTimeout seconds where the
    // driver keeps such a limit (0: the driver's own). Raises EPgError with the driver's message
    // and SQLSTATE.
    void Open(const String& AConnectionString, int ALoginTimeout = 0);
    void Close();
    bool Connected() const;

    // Runs one statement; "$1" … "$n" outside quotes take the parameters. A statement still
    // running (or still giving rows) ATimeout milliseconds after it went is cancelled through the
    // driver and raises with SQLSTATE HYT00 (0: no limit).
    TOdbcResult Execute(const String& ASql, const std::vector<TPgParam>& AParams = {}, int ATimeout = 0);

    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // The tables and views the source lists, and the columns of one of them in their order.
    QStringList TableNames(bool AWithViews = true);
    QStringList FieldNames(const String& ATableName);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
