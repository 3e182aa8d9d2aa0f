// The connection module: the plug-in's one database connection (named entry "Orvane") and the
// registration of the plug-in in the report catalog SYS_RPTDATA.
#pragma once

#include <string>

#include "platform/sql/Sql.h"

namespace connection {

// The connection opens itself at the first statement: every Query on SQLConnection1 calls
// ensureOpen() through the connection's open(); the entry is read anew at each connect.
// ShowDlg owns the one module of a call and hands it to the dialog; nothing else reaches it.
class TDataModPub {
public:
    // hostFolder: where connections.ini lies (with a trailing '/').
    explicit TDataModPub(std::string hostFolder, std::string entryName = "Orvane");
    ~TDataModPub();  // DataModuleDestroy

    // Opens the connection when it is not open, reading the named entry first. Errors name the
    // entry and the file, never the password.
    void connect();
    sql::Connection& SQLConnection1();

    // Adds the catalog row for formName when missing; false on any failure, silently, but for an
    // attach that did not finish in time (sql::AttachTimeout), which reaches the caller.
    bool RegisterReport(const std::string& formName, const std::string& formCaption,
                        const std::string& classId);

    void DataModuleDestroy();  // closes the connection

private:
    std::string hostFolder_;
    std::string entryName_;
    sql::Connection connection_;
};

}  // namespace connection
