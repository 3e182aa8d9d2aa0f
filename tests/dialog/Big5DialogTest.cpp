// The dialog over a NONE database whose texts are Big5 bytes, with ServerCharSet=BIG_5: its
// lists show the warehouse names in Chinese, and what the start writes lands as Big5.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "connection/DataModPub.h"
#include "dialog/QtApp.h"
#include "dialog/widgets/TFormRaduvo02.h"
#include "platform/host/HostDir.h"
#include "run/RunSettings.h"
#include "support/TestDb.h"

namespace {

// Runs the dialog's start against a database of Big5 bytes and checks both directions: list
// entries and the report title must arrive as readable Chinese, and the caption the start writes
// must be stored as Big5. The form records its error texts instead of opening a box, so a failed
// start shows up as a failed expectation.
class QuietForm : public dialog::TFormRaduvo02 {
public:
    using TFormRaduvo02::TFormRaduvo02;
    QStringList errors;
    void showErrorBox(const QString& m) override { errors << m; }
};

TEST(Big5Dialog, ListsShowTheWarehousesAndTheCatalogRowIsBig5) {
    dialogtest::qtApp();
    testsupport::TestDb db(testsupport::SampleSeed{1, "NONE", "BIG_5"});
    db.setServerCharSet("BIG_5");
    hostdir::setHostFolder(db.dir());
    run::RunSettings settings;
    {
        connection::TDataModPub module{db.dir()};
        auto form = std::make_unique<QuietForm>(settings);
        // The module must be bound before the form is shown, because showing it runs the start
        // that fills the lists and settings.
        form->bindModule(module);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_TRUE(form->errors.isEmpty()) << form->errors.join("\n").toStdString();
        auto* list = form->findChild<QComboBox*>("bsSkinComboBox1");
        ASSERT_NE(list, nullptr);
        ASSERT_GE(list->count(), 2);
        EXPECT_EQ(list->itemText(0), QString::fromUtf8("01,總倉"));
        EXPECT_EQ(list->itemText(1), QString::fromUtf8("02,台北門市"));
        EXPECT_EQ(settings.ReportTitle, "金禾實業股份有限公司");
        // The form goes before the module it is bound to.
        form.reset();
    }
    hostdir::setHostFolder("");
    // Casting to OCTETS compares the stored bytes themselves, with no character set conversion:
    // five characters at two bytes each, ten bytes.
    EXPECT_EQ(db.scalar("SELECT CAST(FORM_CAPTION AS VARCHAR(60) CHARACTER SET OCTETS) FROM SYS_RPTDATA "
                        "WHERE FORM_NAME = 'FormRaduvo02'"),
              "\xBE\x50\xB0\xE2\xA4\xE9\xB3\xF8\xAA\xED");  // 銷售日報表 in Big5
}

}  // namespace
