// The lock password verifier: salted PBKDF2-HMAC-SHA256, its marker, the
// plain passwords of older files and their upgrade when the document is saved.
#include "common/StoredFileBytes.h"
#include "link/test_connect_support.h"

#include "common/Archive.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/PasswordVerifier.h"

#include <QBuffer>

using namespace kvtest;

// One password goes through Make, and the stored text is checked with IsVerifier and Matches. Make
// uses a new salt on each call, so two results can't be compared with each other; a password is
// only ever tested through Matches.
TEST(PasswordVerifier, VerifiesTheExactPasswordOnly)
{
    const QByteArray stored = PasswordVerifier::Make("Secret 1");
    ASSERT_TRUE(PasswordVerifier::IsVerifier(stored)) << stored.toStdString();
    // The marker and the round count are written at the front, so a verifier says for itself how
    // many rounds Matches has to run.
    EXPECT_TRUE(stored.startsWith("$pbkdf2-sha256$200000$"));
    EXPECT_FALSE(stored.contains("Secret"));
    EXPECT_TRUE(PasswordVerifier::Matches(stored, "Secret 1"));
    // Case, a trailing space, a prefix, the empty password and the bare marker must each fail, so
    // the comparison neither trims nor folds its input.
    for (const char* wrong : {"secret 1", "Secret 1 ", "Secret", "", "$pbkdf2-sha256$"})
        EXPECT_FALSE(PasswordVerifier::Matches(stored, wrong)) << wrong;
    // A fresh salt every time: the same password never stores the same text.
    EXPECT_NE(PasswordVerifier::Make("Secret 1"), stored);
    // An empty password stays empty and gets no verifier.
    EXPECT_EQ(PasswordVerifier::Make(""), "");
}

TEST(PasswordVerifier, AnythingElseIsThePlainPasswordOfAnOlderFile)
{
    const QByteArray good = PasswordVerifier::Make("x");
    const QList<QByteArray> parts = good.split('$');
    // The leading dollar sign makes the first part empty: "", "pbkdf2-sha256", "200000", salt,
    // key. Hence salt and key are parts 3 and 4, and a wrong count must stop the test before they
    // are indexed.
    ASSERT_EQ(parts.size(), 5);
    // Apart from the first two, each entry takes the valid salt and key and spoils one thing.
    // 500001 rounds is one above the highest count accepted here, as the last check of this test
    // shows with 500000.
    const QByteArray plains[] = {
        "secret",
        "$pbkdf2-sha256$",
        "$pbkdf2-sha256$0$" + parts[3] + "$" + parts[4],           // no iterations
        "$pbkdf2-sha256$99999999999$" + parts[3] + "$" + parts[4], // more than we run
        "$pbkdf2-sha256$10000000$" + parts[3] + "$" + parts[4],    // seconds per unlock attempt
        "$pbkdf2-sha256$500001$" + parts[3] + "$" + parts[4],
        "$pbkdf2-sha256$1000$" + parts[3] + "$" + parts[4].left(8), // short key
        "$pbkdf2-sha256$1000$!!$" + parts[4],                       // not base64
        "$pbkdf2-sha256$1000$" + parts[3] + "$" + parts[4] + "$",   // extra field
    };
    for (const QByteArray& plain : plains) {
        EXPECT_FALSE(PasswordVerifier::IsVerifier(plain)) << plain.toStdString();
        // Text that isn't a full verifier is compared as it stands, even when it begins with the
        // marker.
        EXPECT_TRUE(PasswordVerifier::Matches(plain, plain));
        EXPECT_FALSE(PasswordVerifier::Matches(plain, plain + "x"));
        const QByteArray upgraded = PasswordVerifier::ForStorage(plain);
        EXPECT_TRUE(PasswordVerifier::IsVerifier(upgraded));
        EXPECT_TRUE(PasswordVerifier::Matches(upgraded, plain));
    }
    // A verifier passes through unchanged. Hashing it again would turn the verifier text into the
    // password and lock the user out.
    EXPECT_EQ(PasswordVerifier::ForStorage(good), good);
    EXPECT_EQ(PasswordVerifier::ForStorage(""), "");
    // A few times the rounds we write still count as a verifier.
    EXPECT_TRUE(PasswordVerifier::IsVerifier("$pbkdf2-sha256$500000$" + parts[3] + "$" + parts[4]));
}

TEST(PasswordVerifier, APlainPasswordFromAnOlderFileIsSavedAsAVerifier)
{
    // The bytes are laid down in the order and widths that Read takes them, so a field added or
    // moved here shifts all that follow.
    StoredBytes file;
    // A "1.08" form file, locked with the plain password "open sesame".
    file.str("1.08").i32(1).str("open sesame").i32(0).i32(0).i32(0).i32(0).i32(400).i32(300).i32(1000);
    file.font(-13, 400, {0, 0, 0, 0, 1, 2, 1, 0x31}, "Courier");
    file.i32(0).i32(0xC0C0C0).i32(0xFF).i32(0).i32(0).i32(2).i32(0).u8(1).u8(3).u16(1).u16(1);
    CAppCore app;
    CKestrov64Doc doc(app);
    QBuffer in;
    // QBuffer refuses setData while it is open, so the data goes in before open.
    in.setData(file.b);
    in.open(QIODevice::ReadOnly);
    QString error;
    ASSERT_TRUE(DocumentFile::Read(in, doc, &error)) << error.toStdString();
    EXPECT_EQ(doc.Form().Locked(), 1);
    // Reading leaves the old password plain in memory; the change to a verifier comes with Write.
    EXPECT_EQ(doc.Form().LockPassword(), "open sesame");
    EXPECT_TRUE(PasswordVerifier::Matches(doc.Form().LockPassword(), "open sesame"));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        Archive ar(&out, Archive::Mode::Store);
        DocumentFile::Write(ar, doc);
        // The flush pushes what the archive still holds into the buffer before out.data() is read
        // below.
        ar.flush();
    }
    EXPECT_FALSE(out.data().contains("open sesame"));
    CKestrov64Doc back(app);
    QBuffer again;
    again.setData(out.data());
    again.open(QIODevice::ReadOnly);
    ASSERT_TRUE(DocumentFile::Read(again, back, &error));
    EXPECT_EQ(back.Form().Locked(), 1);
    // The second document sees only the verifier, yet the old password still opens it.
    EXPECT_TRUE(PasswordVerifier::IsVerifier(back.Form().LockPassword()));
    EXPECT_TRUE(PasswordVerifier::Matches(back.Form().LockPassword(), "open sesame"));
    EXPECT_FALSE(PasswordVerifier::Matches(back.Form().LockPassword(), "Open sesame"));
}
