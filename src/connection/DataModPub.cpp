#include "connection/DataModPub.h"

#include "connection/ConnectionEntry.h"
#include "platform/host/HostDir.h"

namespace connection {

TDataModPub::TDataModPub(std::string hostFolder, std::string entryName)
    : hostFolder_(std::move(hostFolder)), entryName_(std::move(entryName)) {
    // The entry is read anew at every connect, so an edited connections.ini takes effect at
    // the next attachment.
    connection_.setParamsSource([this] { return readConnectionEntry(hostFolder_, entryName_); });
    // Whichever statement opens the connection, a refused attachment names the entry and the file.
    connection_.setOpenErrorContext("connection entry '" + entryName_ + "' (" + hostFolder_ + "connections.ini)");
}

TDataModPub::~TDataModPub() { DataModuleDestroy(); }

void TDataModPub::connect() {
    connection_.open();
}

sql::Connection& TDataModPub::SQLConnection1() { return connection_; }

bool TDataModPub::RegisterReport(const std::string& formName, const std::string& formCaption,
                                 const std::string& classId) {
    try {
        connect();
        const sql::Query row =
            sql::open(connection_, {"SELECT * FROM SYS_RPTDATA WHERE FORM_NAME = ?"}, {formName});
        if (!row.text("Form_name").empty()) return true;
        sql::execute(connection_,
                     {"INSERT INTO SYS_RPTDATA (FORM_NAME,FORM_CAPTION,DLL_NAME,CLASS_ID) ",
                      "VALUES (?,?,?,?)"},
                     {formName, formCaption, hostdir::hostExecutableName(), classId});
        return true;
    } catch (const sql::AttachTimeout&) {
        throw;  // no use: the next statement would wait as long again for the same database
    } catch (...) {
        return false;
    }
}

void TDataModPub::DataModuleDestroy() { connection_.close(); }

}  // namespace connection
