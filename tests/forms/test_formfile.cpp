// The item section of form files: every kind stored and loaded back field for
// field, byte-exact records, the older versions' layouts, damaged sections
// that must leave the document as it was, and stored values the property
// dialogs never make.
#include "forms/FormBytes.h"
#include "link/test_connect_support.h"

#include "common/Archive.h"
#include "forms/CFormItems.h"
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_EllipseItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>

#include <climits>
#include <cmath>

using namespace kvtest;

namespace {

struct Installed
{
    Installed() { CFormItems::Install(); }
};
// Constructed during static initialisation. The order relative to globals in other source files is
// not fixed, so Install must not be made to depend on those.
const Installed installed;

// Returns what the reader returns and leaves its message in error. The caller's document is passed
// straight through, which lets a test look at its state after a failed read.
bool ReadBytes(const QByteArray& bytes, CKestrov64Doc& doc, QString* error = nullptr)
{
    QBuffer buffer;
    // The data must be set before the buffer is opened: QBuffer ignores setData on an open buffer.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return DocumentFile::Read(buffer, doc, error);
}

// Stores a whole document at the version the writer chooses, so the result can be compared with
// DocumentOfVersion(10, ...).
QByteArray WriteBytes(const CKestrov64Doc& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Archive ar(&buffer, Archive::Mode::Store);
    DocumentFile::Write(ar, doc);
    // The flush has to come before data(): the returned copy is taken before the archive's
    // destructor runs, so anything the archive still held would be missing from it.
    ar.flush();
    return buffer.data();
}

// Stores one item alone, always at version 10. The type code that precedes an item in a file is
// not part of the result; the type inside the record's head is.
QByteArray RecordBytes(CMMI_Item& item)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Archive ar(&buffer, Archive::Mode::Store);
    item.SerializeItem(ar, 10);
    ar.flush();
    return buffer.data();
}

// Creates the item from the type code and then lets it read the record under the given version's
// rules. The type must be one the factory knows, because the new item is used without a check.
std::unique_ptr<CMMI_Item> LoadRecord(int32_t type, const QByteArray& record, int version)
{
    auto item = ItemFactory::Create(type, LogFont::DisplayDefault());
    QBuffer buffer;
    buffer.setData(record);
    buffer.open(QIODevice::ReadOnly);
    Archive ar(&buffer, Archive::Mode::Load);
    item->SerializeItem(ar, version);
    // A field read too many or too few for the version shows here even when the values checked
    // later happen to be right. EXPECT is needed because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(ar.atEnd()) << "record " << type << " not read to its end";
    return item;
}

// The reference points into the document's own list, so it must not outlive the document.
CFormItems& Items(CKestrov64Doc& doc)
{
    return *CFormItems::Of(doc);
}

// A wrong index or a wrong kind ends in an exception, which the test framework reports as a
// failure, instead of a bad reference.
template <typename T>
T& At(CKestrov64Doc& doc, size_t i)
{
    return dynamic_cast<T&>(*Items(doc).items.at(i));
}

// Differs from the display default in height, weight, slant and face. ExpectSameStyle expects a
// pixel size of 22, so the height here and the number there change together.
LogFont OtherFont()
{
    LogFont f = LogFont::DisplayDefault();
    f.lfHeight = -22;
    f.lfWeight = 700;
    f.lfItalic = 1;
    f.SetFaceName("Sans");
    return f;
}

// Derives the fields from the seed so that two requests swapped on the way would be noticed. Seed
// 12 gives node 12, address 112 and data 84 and 132; the node is one byte, so seeds should stay
// below 256.
void FillRequest(CModbusMsg& r, int seed)
{
    r.connectionName = "line-" + QByteArray::number(seed);
    r.node = uint8_t(seed);
    r.function = 3;
    r.address = uint16_t(100 + seed);
    // Two words, matching the two data entries set below and the two that ExpectSameRequest
    // compares.
    r.quantity = 2;
    r.data[0] = uint16_t(seed * 7);
    r.data[1] = uint16_t(seed * 11);
}

void FillStyle(TextStyle& s)
{
    // With 0 the item uses its own logFont, which is also what makes the loader build a font that
    // ExpectSameStyle can check.
    s.useDefaultFont = 0;
    s.transparent = 0;
    s.textColor = ColorRef(0x102030);
    s.backColor = ColorRef(0x405060);
    s.logFont = OtherFont();
    // Must stay last, after logFont is set, since the font is made from the style.
    s.MakeFont();
}

// One item of every kind, every stored field away from its default.
void FillForm(CFormItems& list)
{
    const LogFont font = LogFont::DisplayDefault();
    // The codes 1 to 12 are the full range; 0 and 13 are rejected as bad codes in the damaged-file
    // test.
    for (int32_t code = 1; code <= 12; ++code) {
        auto item = ItemFactory::Create(code, font);
        // Four different numbers, so that swapped edges would show: code 3 gives 3, 6, 103, 53.
        item->rect = {code, 2 * code, 100 + code, 50 + code};
        // Only one item is selected, so a flag that is lost and a flag that spreads to other items
        // are both caught.
        item->selected = code == 4 ? 1 : 0;
        if (auto* t = dynamic_cast<CMMI_TxtItem*>(item.get())) {
            FillStyle(t->style);
            t->text = "Pump 1";
        } else if (auto* r = dynamic_cast<CMMI_RectItem*>(item.get())) {
            r->lineWidth = 3;
            r->transparent = 0;
            r->lineColor = ColorRef(0x0000FF);
            r->fillColor = ColorRef(0x00FF00);
        } else if (auto* b = dynamic_cast<CMMI_BmpItem*>(item.get())) {
            b->fileName = "/nowhere/pump.bmp";
        } else if (auto* d = dynamic_cast<CMMI_DiscreteItem*>(item.get())) {
            FillStyle(d->style);
            FillRequest(d->request, code);
            d->zeroText = "Off";
            d->oneText = "On";
            // The register bit shares the fields set above and adds only its bit number, so it is
            // handled inside this branch.
            d->writeEnabled = 1;
            if (auto* bit = dynamic_cast<CMMI_RegisterBitItem*>(d))
                bit->bitIndex = 9;
        } else if (auto* v = dynamic_cast<CMMI_RegisterItem*>(item.get())) {
            FillStyle(v->style);
            FillRequest(v->request, code);
            v->format = 9;
            v->decimals = 3;
            v->scaledLow = -10.5f;
            v->scaledHigh = 250.25f;
            v->rawLow = 10;
            v->rawHigh = 4000;
            v->writeEnabled = 1;
            // Bars, dials and text enumerations reach this point as register items too. They need
            // the shared fields above as well as their own, so they are nested here and not placed
            // as branches beside it.
            if (auto* bar = dynamic_cast<CMMI_BarItem*>(v)) {
                bar->vertical = 0;
                bar->showBorder = 1;
                bar->showScale = 1;
                bar->lowLimit = -1.0f;
                bar->highLimit = 99.0f;
                bar->borderWidth = 2;
                bar->borderColor = ColorRef(0x112233);
            } else if (auto* dial = dynamic_cast<CMMI_DialItem*>(v)) {
                dial->faceFile = "/nowhere/face.bmp";
                dial->zeroAngle = 225;
                dial->fullAngle = 315;
                dial->zeroValue = 5;
                dial->fullValue = 55;
                dial->clockwise = 0;
                dial->needleX = 7;
                dial->needleY = 8;
                dial->needleWidth = 3;
                dial->needleLength = 40;
                dial->needleColor = ColorRef(0x00AA00);
            } else if (auto* e = dynamic_cast<CMMI_TextEnumItem*>(v)) {
                // Covers the largest 32-bit value and an empty text, besides two ordinary entries.
                e->entries = {{1, "Running"}, {2, "Stopped"}, {0xFFFFFFFF, ""}};
            }
        } else if (auto* trend = dynamic_cast<CMMI_TrendItem*>(item.get())) {
            trend->showBorder = trend->showGrid = trend->showScale = 1;
            trend->backColor = ColorRef(0x010203);
            trend->borderColor = ColorRef(0x040506);
            trend->borderWidth = 2;
            // 30 seconds over 60 points is one sample every 500 ms, the countdown that
            // ExpectSameItem looks for after loading.
            trend->timeSpan = 30;
            trend->maxPoints = 60;
            trend->spanInSeconds = 1;
            for (int p = 0; p < 5; ++p) {
                TrendPen& pen = trend->pens[size_t(p)];
                pen.enabled = p % 2;
                // Seeds 20 to 24 keep the pens' requests apart from each other and from those of
                // the items, which use their codes 1 to 12.
                FillRequest(pen.request, 20 + p);
                pen.format = p;
                pen.scaledLow = float(p);
                pen.scaledHigh = float(10 * p + 1);
                pen.penColor = ColorRef(0x000100u * uint32_t(p + 1));
                pen.penWidth = p + 1;
                pen.chartLow = -float(p);
                pen.chartHigh = float(50 + p);
                pen.rawLow = p;
                pen.rawHigh = 1000 + p;
                // Run-time data, put here so that the check for empty samples after loading means
                // something.
                pen.samples = {1.0f, 2.0f};
            }
        } else if (auto* hot = dynamic_cast<CMMI_HotTxtItem*>(item.get())) {
            hot->text = "Start";
            FillStyle(hot->style);
            hot->style.transparent = 1; // not stored for hot texts
            hot->borderColor = ColorRef(0x0A0B0C);
            hot->borderWidth = 4;
            FillRequest(hot->request, 12);
            // Replaces the function 3 that FillRequest has just set, so it must follow that call.
            hot->request.function = 16;
        }
        list.items.push_back(std::move(item));
    }
}

// The order of arguments matters: a is the request that was stored and b the loaded one, because
// the result is checked on b alone.
void ExpectSameRequest(const CModbusMsg& a, const CModbusMsg& b)
{
    EXPECT_EQ(a.connectionName, b.connectionName);
    EXPECT_EQ(a.node, b.node);
    EXPECT_EQ(a.function, b.function);
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.quantity, b.quantity);
    EXPECT_EQ(a.data[0], b.data[0]);
    EXPECT_EQ(a.data[1], b.data[1]);
    EXPECT_EQ(b.result, 270); // no reply yet: "?"
}

// As with requests, b is the loaded side. transparentStored is false for hot texts, whose record
// has no such field and whose loaded value may therefore differ.
void ExpectSameStyle(const TextStyle& a, const TextStyle& b, bool transparentStored = true)
{
    EXPECT_EQ(a.useDefaultFont, b.useDefaultFont);
    if (transparentStored) {
        EXPECT_EQ(a.transparent, b.transparent);
    }
    EXPECT_EQ(a.textColor, b.textColor);
    EXPECT_EQ(a.backColor, b.backColor);
    EXPECT_EQ(a.logFont, b.logFont);
    ASSERT_TRUE(b.font.has_value()); // useDefaultFont 0 makes the font at load
    // A negative font height is a size in pixels, so the -22 of OtherFont becomes 22.
    EXPECT_EQ(b.font->pixelSize(), 22);
}

// Picks the branch by the kind of a, the original, and casts b to the same kind by reference, so a
// mismatch throws. b must come from a load, since some checks hold only for loaded items.
void ExpectSameItem(const CMMI_Item& a, const CMMI_Item& b)
{
    SCOPED_TRACE(testing::Message() << "type " << a.type);
    // Compares the actual classes. Without it a bar loaded as some other kind would first show as
    // an exception from a cast further down.
    EXPECT_EQ(typeid(a), typeid(b));
    EXPECT_EQ(a.rect, b.rect);
    EXPECT_EQ(a.selected, b.selected);
    EXPECT_EQ(a.type, b.type);
    // A loaded item has not been drawn yet, so it is expected to be marked; this is not compared
    // with the original.
    EXPECT_EQ(b.dirty, 1);
    if (auto* t = dynamic_cast<const CMMI_TxtItem*>(&a)) {
        auto& u = dynamic_cast<const CMMI_TxtItem&>(b);
        EXPECT_EQ(t->text, u.text);
        ExpectSameStyle(t->style, u.style);
    } else if (auto* r = dynamic_cast<const CMMI_RectItem*>(&a)) {
        auto& s = dynamic_cast<const CMMI_RectItem&>(b);
        EXPECT_EQ(r->lineWidth, s.lineWidth);
        EXPECT_EQ(r->transparent, s.transparent);
        EXPECT_EQ(r->lineColor, s.lineColor);
        EXPECT_EQ(r->fillColor, s.fillColor);
        EXPECT_EQ(r->ellipse, s.ellipse);
    } else if (auto* bm = dynamic_cast<const CMMI_BmpItem*>(&a)) {
        EXPECT_EQ(bm->fileName, dynamic_cast<const CMMI_BmpItem&>(b).fileName);
        // The path leads nowhere, so the name must survive the round trip although no picture
        // could be loaded.
        EXPECT_TRUE(dynamic_cast<const CMMI_BmpItem&>(b).bitmap.isNull());
    } else if (auto* d = dynamic_cast<const CMMI_DiscreteItem*>(&a)) {
        auto& e = dynamic_cast<const CMMI_DiscreteItem&>(b);
        ExpectSameStyle(d->style, e.style);
        ExpectSameRequest(d->request, e.request);
        EXPECT_EQ(d->zeroText, e.zeroText);
        EXPECT_EQ(d->oneText, e.oneText);
        EXPECT_EQ(d->useBitmaps, e.useBitmaps);
        EXPECT_EQ(d->writeEnabled, e.writeEnabled);
        if (auto* bit = dynamic_cast<const CMMI_RegisterBitItem*>(d)) {
            EXPECT_EQ(bit->bitIndex, dynamic_cast<const CMMI_RegisterBitItem&>(b).bitIndex);
        }
    } else if (auto* v = dynamic_cast<const CMMI_RegisterItem*>(&a)) {
        auto& w = dynamic_cast<const CMMI_RegisterItem&>(b);
        ExpectSameStyle(v->style, w.style);
        ExpectSameRequest(v->request, w.request);
        EXPECT_EQ(v->format, w.format);
        EXPECT_EQ(v->decimals, w.decimals);
        EXPECT_EQ(v->scaledLow, w.scaledLow);
        EXPECT_EQ(v->scaledHigh, w.scaledHigh);
        EXPECT_EQ(v->rawLow, w.rawLow);
        EXPECT_EQ(v->rawHigh, w.rawHigh);
        EXPECT_EQ(v->writeEnabled, w.writeEnabled);
        if (auto* bar = dynamic_cast<const CMMI_BarItem*>(v)) {
            auto& c = dynamic_cast<const CMMI_BarItem&>(b);
            EXPECT_EQ(bar->vertical, c.vertical);
            EXPECT_EQ(bar->showBorder, c.showBorder);
            EXPECT_EQ(bar->showScale, c.showScale);
            EXPECT_EQ(bar->lowLimit, c.lowLimit);
            EXPECT_EQ(bar->highLimit, c.highLimit);
            EXPECT_EQ(bar->borderWidth, c.borderWidth);
            EXPECT_EQ(bar->borderColor, c.borderColor);
        } else if (auto* dial = dynamic_cast<const CMMI_DialItem*>(v)) {
            auto& c = dynamic_cast<const CMMI_DialItem&>(b);
            EXPECT_EQ(dial->faceFile, c.faceFile);
            EXPECT_EQ(dial->zeroAngle, c.zeroAngle);
            EXPECT_EQ(dial->fullAngle, c.fullAngle);
            EXPECT_EQ(dial->zeroValue, c.zeroValue);
            EXPECT_EQ(dial->fullValue, c.fullValue);
            EXPECT_EQ(dial->clockwise, c.clockwise);
            EXPECT_EQ(dial->needleX, c.needleX);
            EXPECT_EQ(dial->needleY, c.needleY);
            EXPECT_EQ(dial->needleWidth, c.needleWidth);
            EXPECT_EQ(dial->needleLength, c.needleLength);
            EXPECT_EQ(dial->needleColor, c.needleColor);
        } else if (auto* e = dynamic_cast<const CMMI_TextEnumItem*>(v)) {
            EXPECT_EQ(e->entries, dynamic_cast<const CMMI_TextEnumItem&>(b).entries);
        }
    } else if (auto* t = dynamic_cast<const CMMI_TrendItem*>(&a)) {
        auto& u = dynamic_cast<const CMMI_TrendItem&>(b);
        EXPECT_EQ(t->showBorder, u.showBorder);
        EXPECT_EQ(t->showGrid, u.showGrid);
        EXPECT_EQ(t->showScale, u.showScale);
        EXPECT_EQ(t->backColor, u.backColor);
        EXPECT_EQ(t->borderColor, u.borderColor);
        EXPECT_EQ(t->borderWidth, u.borderWidth);
        EXPECT_EQ(t->timeSpan, u.timeSpan);
        EXPECT_EQ(t->maxPoints, u.maxPoints);
        EXPECT_EQ(t->spanInSeconds, u.spanInSeconds);
        // 30000 ms / 60 points = 500 ms.
        EXPECT_EQ(u.countdown, 500); // 30 s over 60 points
        for (size_t p = 0; p < 5; ++p) {
            const TrendPen &x = t->pens[p], &y = u.pens[p];
            EXPECT_EQ(x.enabled, y.enabled);
            ExpectSameRequest(x.request, y.request);
            EXPECT_EQ(x.format, y.format);
            EXPECT_EQ(x.scaledLow, y.scaledLow);
            EXPECT_EQ(x.scaledHigh, y.scaledHigh);
            EXPECT_EQ(x.penColor, y.penColor);
            EXPECT_EQ(x.penWidth, y.penWidth);
            EXPECT_EQ(x.chartLow, y.chartLow);
            EXPECT_EQ(x.chartHigh, y.chartHigh);
            EXPECT_EQ(x.rawLow, y.rawLow);
            EXPECT_EQ(x.rawHigh, y.rawHigh);
            EXPECT_TRUE(y.samples.empty()); // samples are never stored
        }
    } else if (auto* h = dynamic_cast<const CMMI_HotTxtItem*>(&a)) {
        auto& k = dynamic_cast<const CMMI_HotTxtItem&>(b);
        EXPECT_EQ(h->text, k.text);
        ExpectSameStyle(h->style, k.style, false);
        EXPECT_EQ(h->borderColor, k.borderColor);
        EXPECT_EQ(h->borderWidth, k.borderWidth);
        ExpectSameRequest(h->request, k.request);
    }
}

} // namespace

TEST(FormFile, EveryKindComesBackFieldForField)
{
    // QGuiApplication keeps a reference to argc, so argc is declared first and outlives it. The
    // application has to exist before FillForm, which makes fonts, and has to outlast the
    // documents that hold them.
    int argc = 0;
    QGuiApplication gui(argc, nullptr);
    CAppCore app;
    app.formMode = 1;
    CKestrov64Doc doc(app);
    FillForm(Items(doc));
    doc.Form().SetLocked(1);
    const QByteArray saved = WriteBytes(doc);
    CKestrov64Doc back(app);
    ASSERT_TRUE(ReadBytes(saved, back));
    // ASSERT, because the loop below indexes both lists up to 12.
    ASSERT_EQ(Items(back).items.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        ExpectSameItem(*Items(doc).items[i], *Items(back).items[i]);
    EXPECT_EQ(back.Form().Locked(), 1);
    // Also catches a difference in a stored field that ExpectSameItem does not compare.
    EXPECT_EQ(WriteBytes(back).toHex(), saved.toHex()); // and it saves the same bytes
}

TEST(FormFile, EveryDefaultRecordIsStoredByteForByte)
{
    for (int32_t code = 1; code <= 12; ++code) {
        SCOPED_TRACE(code);
        auto item = ItemFactory::Create(code, LogFont::DisplayDefault());
        // The rectangle that DefaultRecord writes into the record's head; the remaining fields
        // stay as the factory made them.
        item->rect = {10, 20, 110, 60};
        EXPECT_EQ(RecordBytes(*item).toHex(), DefaultRecord(code).toHex());
        // and reads back to the same item
        auto back = LoadRecord(code, DefaultRecord(code), 10);
        // Loading and storing again must give the same bytes, so a default that changes on its way
        // through the reader is noticed here.
        EXPECT_EQ(RecordBytes(*back).toHex(), DefaultRecord(code).toHex());
    }
}

TEST(FormFile, AFormWithNoItemsStoresACountOfZeroAndLoadsEmpty)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    ASSERT_TRUE(ReadBytes(DocumentOfVersion(10, 0), doc));
    EXPECT_TRUE(Items(doc).items.empty());
    // The whole file is compared, so the settings around the empty item section must be written
    // back unchanged as well.
    EXPECT_EQ(WriteBytes(doc).toHex(), DocumentOfVersion(10, 0).toHex());
}

// Older layouts, one row per version rule.
TEST(FormFile, OlderRecordsLoadByTheirVersionRules)
{
    struct Case
    {
        const char* name;
        int32_t type;
        // The file version as the serializer counts it: 3 stands for \"1.06\", 4 for \"1.07\" and
        // so on up to 10 for \"1.13\".
        int version;
        QByteArray record;
        std::function<void(CMMI_Item&)> check;
    };
    ItemBytes discrete4, discrete5, register3f8, register3f4, register4, enum3, bar8, bar9, dial8, trend3, trend4,
        request7, request9;
    // Version 4 has a single word between the font and the request. The two texts and the bitmap
    // word come with version 5, as the next record shows.
    discrete4.head(2).i32(1).i32(1).i32(0).i32(0xFFFFFF).defaultFont().i32(1).request(4, 5, 1, 9, {1});
    discrete5.head(2).i32(1).i32(1).i32(0).i32(0xFFFFFF).defaultFont().i32(1).str("Off").str("On").i32(0);
    discrete5.request(5, 5, 1, 9, {1});
    // Writes a register up to its decimals, which are stored as 2 each time. A loaded 0 therefore
    // comes from a version rule and not from the record.
    const auto registerHead = [](ItemBytes& r, int32_t type, int32_t format) {
        r.head(type).i32(1).i32(1).i32(format).f32(0).f32(100).i32(0).i32(0xFFFFFF).defaultFont().i32(0).i32(2);
    };
    registerHead(register3f8, 3, 8);
    // Before version 8 the words are not written, but their number still sets the stored quantity:
    // {0} gives 1 here and {0, 0} gives 2 below.
    register3f8.request(3, 1, 3, 1, {0});
    registerHead(register3f4, 3, 4);
    register3f4.request(3, 1, 3, 1, {0, 0});
    registerHead(register4, 3, 8);
    // From version 4 a register's raw range follows its decimals directly.
    register4.i32(5).i32(50).request(4, 1, 3, 1, {0});
    registerHead(enum3, 10, 0);
    enum3.i32(1).i32(7).str("Seven").request(3, 1, 3, 1, {0});
    // The part that versions 8 and 9 of a bar have in common, ending just where version 9 adds the
    // raw range.
    const auto barBody = [](ItemBytes& r) {
        r.head(6).i32(1).i32(1).i32(9).f32(0).f32(100).i32(0).i32(0xFFFFFF).defaultFont().i32(0).i32(2);
        r.i32(1).f32(0).f32(50).i32(1).i32(1).i32(1).i32(0);
    };
    barBody(bar8);
    bar8.request(8, 1, 3, 1, {77});
    barBody(bar9);
    // For bars the raw range arrives only with version 9 and stands behind the bar's own fields,
    // unlike in a register, where it follows the decimals from version 4 on.
    bar9.i32(10).i32(90).request(9, 1, 3, 1, {77});
    dial8.head(8).i32(1).i32(1).i32(9).f32(225).f32(315).f32(0).f32(100).i32(0).i32(0xFFFFFF).defaultFont();
    dial8.i32(0).i32(2).i32(4).i32(30).i32(0).i32(5).f32(0).f32(100).i32(1).i32(0xFF).str("");
    dial8.request(8, 1, 3, 1, {0});
    // Both trends store a time span of 1 and 7 points, so the unit alone makes their sample
    // periods differ: 60000 / 7 = 8571 ms for a minute and 1000 / 7 = 142 ms for a second, both
    // rounded down.
    const auto trendHead = [](ItemBytes& r) {
        r.head(7).i32(1).i32(2).i32(1).i32(1).i32(0).i32(0xFFFFFF).i32(1).i32(7);
    };
    trendHead(trend3);
    for (int p = 0; p < 5; ++p)
        trend3.i32(p == 0).request(3, 1, 4, 2, {0, 0}).i32(2).f32(0).f32(10).i32(0xFF).i32(1).f32(0).f32(10);
    trendHead(trend4);
    // The word that says the span is in seconds, new in version 4. Version 3 goes straight on to
    // the pens and its span counts minutes.
    trend4.i32(1);
    for (int p = 0; p < 5; ++p)
        trend4.i32(p == 0)
            .request(4, 1, 4, 2, {0, 0})
            .i32(9)
            .f32(0)
            .f32(10)
            .i32(0xFF)
            .i32(1)
            .f32(0)
            .f32(10)
            .i32(3)
            .i32(33);
    // The two request cases share the same register layout and differ in the request alone:
    // version 7 leaves out the words, version 9 writes them but has no connection name yet.
    request7.head(3).i32(1).i32(1).i32(0).f32(0).f32(100).i32(0).i32(0xFFFFFF).defaultFont().i32(0).i32(0);
    request7.i32(0).i32(65535).request(7, 9, 4, 12, {0, 0});
    request9.head(3).i32(1).i32(1).i32(0).f32(0).f32(100).i32(0).i32(0xFFFFFF).defaultFont().i32(0).i32(0);
    request9.i32(0).i32(65535).request(9, 9, 4, 12, {0xBEEF, 0xCAFE});

    const std::vector<Case> cases = {
        {"discrete 1.07: texts 0/1", 2, 4, discrete4.b,
         [](CMMI_Item& i) {
             auto& d = dynamic_cast<CMMI_DiscreteItem&>(i);
             EXPECT_EQ(d.zeroText, "0");
             EXPECT_EQ(d.oneText, "1");
             EXPECT_EQ(d.useBitmaps, 0);
             EXPECT_EQ(d.writeEnabled, 1);
             EXPECT_EQ(d.request.address, 9);
         }},
        {"discrete 1.08: its texts", 2, 5, discrete5.b,
         [](CMMI_Item& i) {
             auto& d = dynamic_cast<CMMI_DiscreteItem&>(i);
             EXPECT_EQ(d.zeroText, "Off");
             EXPECT_EQ(d.oneText, "On");
         }},
        {"register 1.06 format 8: decimals 0", 3, 3, register3f8.b,
         [](CMMI_Item& i) {
             auto& r = dynamic_cast<CMMI_RegisterItem&>(i);
             EXPECT_EQ(r.decimals, 0);
             EXPECT_EQ(r.rawLow, 0);
             EXPECT_EQ(r.rawHigh, 65535);
         }},
        {"register 1.06 format 4: decimals kept", 3, 3, register3f4.b,
         [](CMMI_Item& i) { EXPECT_EQ(dynamic_cast<CMMI_RegisterItem&>(i).decimals, 2); }},
        {"register 1.07: raw range, decimals kept", 3, 4, register4.b,
         [](CMMI_Item& i) {
             auto& r = dynamic_cast<CMMI_RegisterItem&>(i);
             EXPECT_EQ(r.decimals, 2);
             EXPECT_EQ(r.rawLow, 5);
             EXPECT_EQ(r.rawHigh, 50);
         }},
        {"text enumeration 1.06", 10, 3, enum3.b,
         [](CMMI_Item& i) {
             auto& e = dynamic_cast<CMMI_TextEnumItem&>(i);
             EXPECT_EQ(e.decimals, 0);
             EXPECT_EQ(e.rawHigh, 65535);
             ASSERT_EQ(e.entries.size(), 1u);
             EXPECT_EQ(e.entries[0].value, 7u);
             EXPECT_EQ(e.entries[0].text, "Seven");
         }},
        {"bar 1.11: default raw range", 6, 8, bar8.b,
         [](CMMI_Item& i) {
             auto& b = dynamic_cast<CMMI_BarItem&>(i);
             EXPECT_EQ(b.rawLow, 0);
             EXPECT_EQ(b.rawHigh, 65535);
             EXPECT_EQ(b.highLimit, 50.0f);
             EXPECT_EQ(b.request.data[0], 77); // data words since 1.11
         }},
        {"bar 1.12: its raw range", 6, 9, bar9.b,
         [](CMMI_Item& i) {
             auto& b = dynamic_cast<CMMI_BarItem&>(i);
             EXPECT_EQ(b.rawLow, 10);
             EXPECT_EQ(b.rawHigh, 90);
         }},
        {"dial 1.11: default raw range", 8, 8, dial8.b,
         [](CMMI_Item& i) {
             auto& d = dynamic_cast<CMMI_DialItem&>(i);
             EXPECT_EQ(d.rawHigh, 65535);
             EXPECT_EQ(d.zeroAngle, 225.0f);
             EXPECT_EQ(d.needleLength, 30);
             EXPECT_EQ(d.needleY, 5);
         }},
        {"trend 1.06: minutes, default pen ranges", 7, 3, trend3.b,
         [](CMMI_Item& i) {
             auto& t = dynamic_cast<CMMI_TrendItem&>(i);
             EXPECT_EQ(t.spanInSeconds, 0);
             EXPECT_EQ(t.maxPoints, 7);
             EXPECT_EQ(t.countdown, 8571); // 1 minute over 7 points
             EXPECT_EQ(t.pens[0].enabled, 1);
             EXPECT_EQ(t.pens[0].rawHigh, 65535);
             EXPECT_EQ(t.pens[0].request.quantity, 2);
         }},
        {"trend 1.07: seconds and pen ranges", 7, 4, trend4.b,
         [](CMMI_Item& i) {
             auto& t = dynamic_cast<CMMI_TrendItem&>(i);
             EXPECT_EQ(t.spanInSeconds, 1);
             EXPECT_EQ(t.countdown, 142); // 1 second over 7 points
             EXPECT_EQ(t.pens[4].rawLow, 3);
             EXPECT_EQ(t.pens[4].rawHigh, 33);
             EXPECT_EQ(t.pens[4].format, 9);
         }},
        {"request 1.10: no data words", 3, 7, request7.b,
         [](CMMI_Item& i) {
             auto& r = dynamic_cast<CMMI_RegisterItem&>(i).request;
             EXPECT_EQ(r.node, 9);
             EXPECT_EQ(r.quantity, 2);
             EXPECT_EQ(r.data[0], 0);
             EXPECT_EQ(r.connectionName, "");
         }},
        {"request 1.12: data words, no connection", 3, 9, request9.b,
         [](CMMI_Item& i) {
             auto& r = dynamic_cast<CMMI_RegisterItem&>(i).request;
             EXPECT_EQ(r.data[1], 0xCAFE);
             EXPECT_EQ(r.connectionName, "");
             EXPECT_EQ(r.result, 270);
             EXPECT_EQ(r.kind, 6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // LoadRecord also checks that the record is read to its end, so each row tests the length
        // of its layout as well as the values.
        auto item = LoadRecord(c.type, c.record, c.version);
        c.check(*item);
    }
}

TEST(FormFile, EveryVersionsFormFileLoads)
{
    CAppCore app;
    for (int v = 1; v <= 10; ++v) {
        SCOPED_TRACE(v);
        // A new document for each version, so that a value left by the previous one cannot pass
        // for a loaded value.
        CKestrov64Doc doc(app);
        QString error;
        ASSERT_TRUE(ReadBytes(FormOfVersion(v), doc, &error)) << error.toStdString();
        auto& r = At<CMMI_RegisterItem>(doc, 0);
        EXPECT_EQ(r.format, 9);
        EXPECT_EQ(r.scaledLow, -5.0f);
        // Files before version 4 have no raw range, so the default upper end of 65535 stays.
        EXPECT_EQ(r.rawHigh, v >= 4 ? 900 : 65535);
        EXPECT_EQ(r.style.logFont.FaceName(), "Sans");
        EXPECT_EQ(r.request.node, 7);
        // The words are in the file from version 8 on; before that the first data word stays 0
        // although the quantity is stored.
        EXPECT_EQ(r.request.data[0], v >= 8 ? 1234 : 0);
        EXPECT_EQ(r.request.connectionName, v >= 10 ? "line-a" : "");
        EXPECT_EQ(doc.Poll().Request().node, 17); // the rest of the file is read in step
        EXPECT_EQ(doc.Poll().ScanRate(), 750);
    }
}

// A bad type code, a truncated item and a lying length each give the read
// error, and the document keeps its items and settings.
TEST(FormFile, DamagedItemSectionsFailAndChangeNothing)
{
    const QByteArray text = DefaultRecord(1);
    std::vector<std::pair<std::string, QByteArray>> bad;
    // 0 and 13 lie just outside the valid codes 1 to 12. A complete register record follows the
    // code, so the failure comes from the code and not from a lack of bytes.
    for (int32_t code : {0, 13, -1, INT32_MIN, 0x100})
        bad.push_back({"type code " + std::to_string(code),
                       DocumentOfVersion(10, 1, ItemBytes().i32(code).b + DefaultRecord(3))});
    // The cuts fall inside the first edge, right after it, before the type field at 20, before the
    // text's length byte at 24, and one byte short of the whole record.
    for (int cut : {1, 4, 20, 24, int(text.size()) - 1})
        bad.push_back(
            {"item cut at " + std::to_string(cut), DocumentOfVersion(10, 1, ItemBytes().i32(1).b + text.left(cut))});
    // The text's length byte claims 200 characters; the file has far fewer.
    QByteArray lying = text;
    // The head is six words of 4 bytes, so the length byte of the text is at offset 24.
    lying[24] = char(200);
    bad.push_back({"lying string length", DocumentOfVersion(10, 1, ItemBytes().i32(1).b + lying)});
    bad.push_back({"negative item count", DocumentOfVersion(10, -1, {})});
    // One whole item is present, so the reader gets past the first and must then fail for want of
    // data, however large the count claims to be.
    bad.push_back({"count beyond the file", DocumentOfVersion(10, INT32_MAX, ItemBytes().i32(1).b + text)});
    QByteArray enumRecord = DefaultRecord(10);
    // Counts back from the end: 4 bytes of count, 6 of request fields, 2 for its one word and 1
    // for the empty name's length, 13 in all. The entry list is empty, so nothing lies between the
    // count and the request.
    const int entriesAt = int(enumRecord.size()) - 4 - 6 - 2 - 1; // count, request(6 + 1 word), name
    enumRecord.replace(entriesAt, 4, ItemBytes().i32(-3).b);
    bad.push_back({"negative entry count", DocumentOfVersion(10, 1, ItemBytes().i32(10).b + enumRecord)});
    // Overwrites the same 4 bytes. The earlier replacement kept the record's length, so the offset
    // still holds.
    enumRecord.replace(entriesAt, 4, ItemBytes().i32(INT32_MAX).b);
    bad.push_back({"entry count beyond the file", DocumentOfVersion(10, 1, ItemBytes().i32(10).b + enumRecord)});

    CAppCore app;
    for (const auto& [name, file] : bad) {
        SCOPED_TRACE(name);
        CKestrov64Doc doc(app);
        // Starts from a document that really was loaded, with one rectangle, so there is something
        // to lose when the second read fails.
        ASSERT_TRUE(ReadBytes(DocumentOfVersion(10, 1, ItemBytes().i32(4).b + DefaultRecord(4)), doc));
        // Different from the 750 that these built files carry, so a failed read that had already
        // applied the file's settings would show.
        doc.Poll().SetScanRate(4321);
        QString error;
        EXPECT_FALSE(ReadBytes(file, doc, &error));
        EXPECT_EQ(error, "Unexpected file format.");
        ASSERT_EQ(Items(doc).items.size(), 1u);
        EXPECT_EQ(Items(doc).items[0]->type, 4);
        EXPECT_EQ(doc.Poll().ScanRate(), 4321);
        EXPECT_EQ(doc.ConnectionName(), "line-a");
    }
}

// Stored values the dialogs never make are brought into range at load.
TEST(FormFile, UntrustedStoredValuesAreMendedAtLoad)
{
    // A record whose own type field says 3 behind a code of 1 is a text.
    {
        QByteArray record = DefaultRecord(1);
        // The type is the sixth word of the head, at offset 5 * 4 = 20.
        record.replace(20, 4, ItemBytes().i32(3).b);
        auto item = LoadRecord(1, record, 10);
        EXPECT_EQ(item->type, 1);
        EXPECT_NE(dynamic_cast<CMMI_TxtItem*>(item.get()), nullptr);
    }
    // Rectangles beyond any screen.
    {
        QByteArray record = DefaultRecord(4);
        record.replace(0, 16, ItemBytes().i32(INT32_MIN).i32(INT32_MAX).i32(INT32_MAX).i32(INT32_MIN).b);
        auto item = LoadRecord(4, record, 10);
        // Each edge is limited on its own to 2^20 either way and the edges are not put in order:
        // left and bottom become -1048576, top and right 1048576.
        EXPECT_EQ(item->rect, (ItemRect{-(1 << 20), 1 << 20, 1 << 20, -(1 << 20)}));
    }
    // A face of 32 bytes without NUL and a height of INT_MIN.
    {
        ItemBytes r;
        // The first word after the text is 0, meaning the item's own font, so the font is built at
        // load from the extreme values below.
        r.head(1).str("x").i32(0).i32(1).i32(0).i32(0);
        r.i32(INT32_MIN).i32(INT32_MIN).i32(0).i32(0).i32(400).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0x31);
        r.b.append(QByteArray(32, 'F'));
        // Building a font needs the application object. The item is declared after it and so is
        // destroyed first, within this block.
        int argc = 0;
        QGuiApplication gui(argc, nullptr);
        auto item = LoadRecord(1, r.b, 10);
        auto& t = dynamic_cast<CMMI_TxtItem&>(*item);
        EXPECT_EQ(t.style.logFont.FaceName(), QByteArray(32, 'F'));
        // Height and width are limited to 1000 in size with the sign kept, and the negative height
        // then gives 1000 pixels.
        EXPECT_EQ(t.style.logFont.lfHeight, -1000);
        EXPECT_EQ(t.style.logFont.lfWidth, -1000);
        ASSERT_TRUE(t.style.font.has_value());
        EXPECT_EQ(t.style.font->pixelSize(), 1000);
    }
    // Decimals: any count beyond the bounds prints like the bound.
    for (auto [stored, kept] : {std::pair{INT32_MAX, 12}, {13, 12}, {12, 12}, {8, 8}, {-1, -1}, {INT32_MIN, -1}}) {
        QByteArray record = DefaultRecord(3);
        // Head 24, seven words 28, font 60 and one more word 4: the decimals are at offset 116.
        record.replace(24 + 4 * 7 + 60 + 4, 4, ItemBytes().i32(stored).b);
        auto item = LoadRecord(3, record, 10);
        EXPECT_EQ(dynamic_cast<CMMI_RegisterItem&>(*item).decimals, kept) << stored;
    }
    // Trend points and spans: the sample period never divides by zero nor
    // overflows.
    struct TrendCase
    {
        // The first three are the stored words, with seconds choosing the unit of the span; points
        // and period are what must come out, the period in milliseconds.
        int32_t timeSpan, maxPoints, seconds, points, period;
    };
    // Points are limited to 1 to 200 before the division: 0 points give 1, so 10 minutes make
    // 600000 ms, and 1000 points give 200, so 10 s make 50 ms. A period too large for 32 bits
    // stops at INT32_MAX, and a negative span gives 0.
    for (const TrendCase& c :
         {TrendCase{10, 0, 0, 1, 600000}, TrendCase{10, -5, 1, 1, 10000}, TrendCase{10, INT32_MIN, 0, 1, 600000},
          TrendCase{10, 1000, 1, 200, 50}, TrendCase{INT32_MAX, 1, 0, 1, INT32_MAX},
          TrendCase{INT32_MIN, 100, 0, 100, 0}, TrendCase{1, 7, 0, 7, 8571}}) {
        QByteArray record = DefaultRecord(7);
        // Six words follow the head, so the time span is at offset 48, with the points and the
        // unit right behind it; all three are replaced at once.
        record.replace(24 + 24, 12, ItemBytes().i32(c.timeSpan).i32(c.maxPoints).i32(c.seconds).b);
        auto item = LoadRecord(7, record, 10);
        auto& t = dynamic_cast<CMMI_TrendItem&>(*item);
        EXPECT_EQ(t.maxPoints, c.points) << c.timeSpan << " " << c.maxPoints;
        EXPECT_EQ(t.SamplePeriod(), c.period) << c.timeSpan << " " << c.maxPoints;
        EXPECT_EQ(t.countdown, c.period);
    }
    // A register bit past the word's 16 bits names no bit.
    {
        QByteArray record = DefaultRecord(11);
        // Back from the end: 6 bytes of request fields without data words, 1 for the empty name
        // and 2 for the bit number itself.
        const int bitAt = int(record.size()) - 6 - 1 - 2;
        record.replace(bitAt, 2, ItemBytes().u16(40).b);
        auto item = LoadRecord(11, record, 10);
        auto& bit = dynamic_cast<CMMI_RegisterBitItem&>(*item);
        // The odd number is kept as stored; only the state read through it is affected.
        EXPECT_EQ(bit.bitIndex, 40);
        // With every bit of the word set, a bit number wrapped or cut down into the range 0 to 15
        // would give 1, so the 0 below shows that bit 40 is really treated as absent. Bit 15, the
        // last valid one, then gives 1.
        bit.request.data[0] = 0xFFFF;
        EXPECT_EQ(bit.GetState(), 0);
        bit.bitIndex = 15;
        EXPECT_EQ(bit.GetState(), 1);
    }
    // Pen widths and needles.
    {
        QByteArray record = DefaultRecord(8);
        // Head 24, nine words 36, font 60 and two words 8 put the needle at offset 128. Its four
        // words are width, length, x and y, in that order.
        const int needleAt = 24 + 4 * 9 + 60 + 8;
        record.replace(needleAt, 16, ItemBytes().i32(-7).i32(INT32_MIN).i32(INT32_MAX).i32(-(1 << 30)).b);
        auto item = LoadRecord(8, record, 10);
        auto& d = dynamic_cast<CMMI_DialItem&>(*item);
        // A width has no use for a sign, so -7 becomes 0, while the length and the position may be
        // negative and are limited to 2^20 either way.
        EXPECT_EQ(d.needleWidth, 0);
        EXPECT_EQ(d.needleLength, -(1 << 20));
        EXPECT_EQ(d.needleX, 1 << 20);
        EXPECT_EQ(d.needleY, -(1 << 20));
    }
}
