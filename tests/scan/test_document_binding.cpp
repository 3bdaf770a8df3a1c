// Which connection a window is bound to as links open and close: a window
// that lost its link takes back only a link of that name, and a binding the
// user chooses replaces the lost one.
#include "link/test_connect_support.h"

#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"

#include <vector>

namespace {

struct Step
{
    enum Kind
    {
        Open,
        Close,
        Bind
    } kind;
    const char* name;
    // After the step:
    const char* connection;
    const char* bound; // what the window's file would store
    const char* title;
};

TEST(DocumentBinding, ALostLinkIsTakenBackOnlyUnderItsOwnName)
{
    const std::vector<Step> steps = {
        {Step::Open, "plc", "plc", "plc", "w (plc)"},
        {Step::Open, "other", "plc", "plc", "w (plc)"}, // bound already
        {Step::Close, "", "", "plc", "w (Not Connected)"},
        {Step::Open, "other", "", "plc", "w (Not Connected)"}, // not the lost one
        {Step::Open, "plc", "plc", "plc", "w (plc)"},
        {Step::Close, "", "", "plc", "w (Not Connected)"},
        {Step::Bind, "other", "other", "other", "w (other)"}, // the user's choice wins
        {Step::Close, "", "", "other", "w (Not Connected)"},
        {Step::Open, "plc", "", "other", "w (Not Connected)"},
    };
    CAppCore app;
    CKestrov64Doc doc(app);
    doc.SetBaseTitle(QStringLiteral("w"));
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        switch (s.kind) {
        case Step::Open: doc.ConnectionOpened(s.name); break;
        case Step::Close: doc.ConnectionClosed(); break;
        case Step::Bind:
            doc.Poll().Bind(s.name);
            doc.UpdateTitle();
            break;
        }
        EXPECT_EQ(doc.ConnectionName(), QByteArray(s.connection));
        EXPECT_EQ(doc.BoundConnectionName(), QByteArray(s.bound));
        EXPECT_EQ(doc.title, QString::fromLatin1(s.title));
    }
}

} // namespace
