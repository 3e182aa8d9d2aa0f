// A fresh host database with the settings, warehouses and journal the dialog start reads, and
// a session of the engine on the connection module over it.
#pragma once

#include <memory>
#include <string>

#include "connection/DataModPub.h"
#include "run/RunSettings.h"
#include "platform/host/HostDir.h"
#include "run/Session.h"
#include "support/TestDb.h"

namespace testsupport {

struct HostDb {
    TestDb db;
    HostDb() {
        db.exec("INSERT INTO PUB_PARAM (TAX_SAL,REP_TITLE,COST_YN,PSALE_COST,COST_KIND) "
                "VALUES ('0.05','某某商行','Y','1','0')");
        db.exec("INSERT INTO STOCK_ITEM (STOCK_ID,STOCK_NAME) VALUES ('B02','二倉')");
        db.exec("INSERT INTO STOCK_ITEM (STOCK_ID,STOCK_NAME) VALUES ('A01','總倉')");
        db.exec("INSERT INTO STOCK_ITEM (STOCK_ID,STOCK_NAME) VALUES ('C03',NULL)");
        hostdir::setHostFolder(db.dir());
    }
    ~HostDb() { hostdir::setHostFolder(""); }
    bool relationExists(const std::string& name) { return db.relationExists(name); }
};

// The engine's view of one dialog: the module, the settings and a recording run context.
struct EngineSession : HostDb {
    connection::TDataModPub module{db.dir()};
    run::RunSettings settings;
    FakeRunContext ctx;
    run::Session s{module.SQLConnection1(), settings, ctx};
    EngineSession() { ctx.host = db.dir(); }
    // DDL from the test's own connection: the module's cached statements would hold the
    // relations and make the server wait on them.
    void ddl(const std::string& statement) {
        module.SQLConnection1().releasePrepared();
        db.exec(statement);
    }
};

}  // namespace testsupport
