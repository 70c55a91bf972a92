#pragma once
// A connection through the ODBC driver manager alone, with none of the
// program's code between: what a driver does on its own is measured on it.
//
//   harness::BareOdbc odbc;
//   if (odbc.Connect(text)) { SQLHSTMT stmt = odbc.Statement(); ... }
#include <sql.h>

#include <string>

namespace harness {

class BareOdbc {
public:
    BareOdbc();
    ~BareOdbc();
    BareOdbc(const BareOdbc&) = delete;
    BareOdbc& operator=(const BareOdbc&) = delete;

    // Connects by the whole connection text, asking nothing; false when the
    // driver refuses.
    bool Connect(const std::string& text);
    // The connection's statement, made at the first call and freed with
    // the connection; null when refused.
    SQLHSTMT Statement();

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    bool connected_ = false;
};

} // namespace harness
