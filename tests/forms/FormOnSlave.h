// A form view on a link to the pymodbus slave, shared by the tests whose
// form items poll and write a real peer. One slave per test suite; each test
// gets its own connection, form document and view.
#pragma once

#include "forms/CFormItems.h"
#include "forms/ui/CCustomView.h"
#include "peers/PeerFixture.h"
#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"
#include "shell/test_ui_env.h"
#include "writes/test_ui_writes_support.h"

#include <memory>

namespace kvforms {

class FormOnSlave : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { slave_ = new kvpeers::PymodbusSlave(kvpeers::PymodbusSlave::Kind::Tcp); }
    static void TearDownTestSuite()
    {
        delete slave_;
        slave_ = nullptr;
    }
    // Opens the connection `link` to the slave and a form on it, polled only
    // when the test asks; the view is made but shown by the caller.
    void OpenForm(const QByteArray& link, QSize size)
    {
        ASSERT_TRUE(slave_->ok()) << slave_->log();
        CFormItems::Install();
        bool ready = false;
        auto up = QObject::connect(&core, &CAppCore::linkReady, [&](const QByteArray& name) { ready |= name == link; });
        ASSERT_NE(core.OpenConnection(kvwrites::Tcp(link, slave_->port())), nullptr);
        ASSERT_TRUE(kvui::WaitUntil([&] { return ready; }));
        QObject::disconnect(up);
        core.formMode = 1;
        doc = std::make_unique<CKestrov64Doc>(core);
        doc->Poll().SetConnectionName(link);
        doc->Poll().SetScanRate(100000); // polls only when the test asks
        view = std::make_unique<CCustomView>(*doc);
        view->resize(size);
    }
    void TearDown() override
    {
        view.reset();
        doc.reset();
    }

    static inline kvpeers::PymodbusSlave* slave_ = nullptr;
    CAppCore core;
    std::unique_ptr<CKestrov64Doc> doc;
    std::unique_ptr<CCustomView> view;
};

} // namespace kvforms
