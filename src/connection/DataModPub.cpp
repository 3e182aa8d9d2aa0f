#include "connection/DataModPub.h"

#include "connection/ConnectionEntry.h"
#include "platform/host/HostDir.h"

namespace connection {

TDataModPub*& DataModPub() {
    static TDataModPub* module = nullptr;
    return module;
}

TDataModPub::TDataModPub(std::string hostFolder, std::string entryName)
    : hostFolder_(std::move(hostFolder)), entryName_(std::move(entryName)) {
    // The entry is read anew at every connect, so an edited connections.ini takes effect at
    // the next attachment.
    connection_.setParamsSource([this] { return readConnectionEntry(hostFolder_, entryName_); });
    // Whichever statement opens the connection, a refused attachment names the entry and the file.
    connection_.setOpenErrorContext("connection entry '" + entryName_ + "' (" + hostFolder_ + "connections.ini)");
    SQLQuery1_ = std::make_unique<sql::Query>(connection_);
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
        sql::Query& q = *SQLQuery1_;
        q.close();
        q.clear();
        q.add("SELECT * FROM SYS_RPTDATA WHERE FORM_NAME = :FORM_NAME");
        q.setParam("FORM_NAME", formName);
        q.open();
        if (!q.text("Form_name").empty()) return true;
        q.close();
        q.clear();
        q.add("INSERT INTO SYS_RPTDATA (FORM_NAME,FORM_CAPTION,DLL_NAME,CLASS_ID) ");
        q.add("VALUES (:FORM_NAME,:FORM_CAPTION,:DLL_NAME,:CLASS_ID)");
        q.setParam("FORM_NAME", formName);
        q.setParam("FORM_CAPTION", formCaption);
        q.setParam("DLL_NAME", hostdir::hostExecutableName());
        q.setParam("CLASS_ID", classId);
        q.execute();
        return true;
    } catch (...) {
        return false;
    }
}

void TDataModPub::DataModuleDestroy() {
    if (SQLQuery1_) SQLQuery1_->close();
    connection_.close();
}

}  // namespace connection
