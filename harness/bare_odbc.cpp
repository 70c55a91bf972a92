/*
 * Keeps one ODBC environment, one connection and at most one statement, which is allocated on
 * demand once Connect has succeeded.
 */
#include "harness/bare_odbc.h"

#include <sqlext.h>

#include <vector>

namespace harness {

BareOdbc::BareOdbc()
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The version has to be set before a connection handle can be allocated from the environment.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
}

BareOdbc::~BareOdbc()
{
    // Handles go in reverse order of creation, and a connection must be disconnected before its
    // handle is freed.
    if (stmt_ != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (connected_)
        SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

bool BareOdbc::Connect(const std::string& text)
{
    std::vector<SQLCHAR> connection(text.begin(), text.end());
    connection.push_back(0);
    connected_ = SQL_SUCCEEDED(
        SQLDriverConnect(dbc_, nullptr, connection.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    return connected_;
}

SQLHSTMT BareOdbc::Statement()
{
    if (stmt_ == SQL_NULL_HSTMT && connected_ && !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_)))
        stmt_ = SQL_NULL_HSTMT;
    return stmt_;
}

} // namespace harness
