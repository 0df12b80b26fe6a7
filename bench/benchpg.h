// The benchmarks' connection to the private cluster through libpq, found by PGHOST, PGPORT and
// PGUSER (as scripts/pg-cluster.sh sets them).
#pragma once

#include "bench/benchutil.h"

#include <libpq-fe.h>

#include <cstdio>
#include <string>

namespace bench {

inline std::string PgConnInfo(const std::string& Db) {
    std::string S = "dbname=" + Db;
    if (!Env("PGHOST").empty()) S += " host=" + Env("PGHOST");
    if (!Env("PGPORT").empty()) S += " port=" + Env("PGPORT");
    if (!Env("PGUSER").empty()) S += " user=" + Env("PGUSER");
    return S;
}

// A connection to Db, the server's notices held to warnings; null when it fails, the server's
// message on standard error after Who.
inline PGconn* PgConnect(const std::string& Db, const char* Who) {
    PGconn* C = PQconnectdb(PgConnInfo(Db).c_str());
    if (PQstatus(C) != CONNECTION_OK) {
        std::fprintf(stderr, "%s: %s", Who, PQerrorMessage(C));
        PQfinish(C);
        return nullptr;
    }
    PQclear(PQexec(C, "set client_min_messages = warning"));
    return C;
}

// Runs one statement; false when it fails, the server's message on standard error after Who.
inline bool PgExec(PGconn* C, const std::string& Sql, const char* Who) {
    PGresult* R = PQexec(C, Sql.c_str());
    const bool Ok = PQresultStatus(R) == PGRES_COMMAND_OK || PQresultStatus(R) == PGRES_TUPLES_OK;
    if (!Ok) std::fprintf(stderr, "%s: %s", Who, PQerrorMessage(C));
    PQclear(R);
    return Ok;
}

}  // namespace bench
