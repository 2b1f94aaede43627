// Window placement, fonts and column widths through the settings store.
#include <QDialog>
#include <QHeaderView>

#include "AppTestUtil.h"
#include "FormState.h"

using namespace apptest;

namespace {

// Checks that window placements, fonts and column widths pass through an ini file as expected.
// Each test starts with a new temporary folder and an ini object on its settings.ini, stores
// values either through the Write functions or as raw text, then reads them into a widget or a
// TFontInfo and compares. Raw text is used where the reader must cope with words, gaps or states
// that the writer would not produce. Screen size and density are passed in by hand, so the idents
// and the results do not depend on the real screen.
class FormState : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro-state-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of tmpl and
        // not a constant.
        dir = ::mkdtemp(tmpl.data());
        ini = std::make_unique<ftn::TFTIniFile>(dir + "/settings.ini");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The screen the placements are kept for, whatever screen the test runs on.
    const ftn::TScreenInfo screen{800, 600, 96};
    std::string dir;
    std::unique_ptr<ftn::TFTIniFile> ini;
};

TEST_F(FormState, PlacementIsWrittenUnderPlainAndScreenSizeIdents)
{
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    WriteFormPlacement(&window, *ini, "TFormViewer", screen);
    // The rectangle is stored as left, top, right, bottom: 10 + 300 gives 310 and 20 + 200 gives
    // 220.
    EXPECT_EQ(ini->ReadString("TFormViewer", "NormPos", ""), "10,20,310,220");
    EXPECT_EQ(ini->ReadString("TFormViewer", "NormPos(800x600)", ""), "10,20,310,220");
    EXPECT_EQ(ini->ReadString("TFormViewer", "MinMaxPos(800x600)", ""), "-1,-1,-1,-1");
    EXPECT_EQ(ini->ReadInteger("TFormViewer", "ShowCmd", 0), 1);
    EXPECT_EQ(ini->ReadInteger("TFormViewer", "PixelsPerInch", 0), 96);
}

TEST_F(FormState, EachScreenSizeKeepsItsOwnPositionAndOthersUseTheLastWritten)
{
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    WriteFormPlacement(&window, *ini, "TFormViewer", screen);
    window.setGeometry(30, 40, 400, 250);
    // This replaces the plain NormPos but adds a separate ident for 1024x768. The 800x600
    // rectangle therefore survives, while 1280x1024, which has no ident of its own, falls back to
    // the plain one: 30,40,430,290.
    WriteFormPlacement(&window, *ini, "TFormViewer", ftn::TScreenInfo{1024, 768, 96});

    QWidget back;
    ReadFormPlacement(&back, *ini, "TFormViewer", screen);
    EXPECT_EQ(back.geometry(), QRect(10, 20, 300, 200));
    QWidget other;
    ReadFormPlacement(&other, *ini, "TFormViewer", ftn::TScreenInfo{1280, 1024, 96});
    EXPECT_EQ(other.geometry(), QRect(30, 40, 400, 250));
}

TEST_F(FormState, APlacementOfAnotherPixelDensityIgnoresTheRectangleButAppliesTheState)
{
    ini->WriteString("TFormViewer", "NormPos", "10,20,310,220");
    // 120 differs from the 96 of the screen, so the rectangle is skipped, yet ShowCmd 3 still
    // maximises the window. That is why the size is compared through normalGeometry.
    ini->WriteInteger("TFormViewer", "PixelsPerInch", 120);
    ini->WriteInteger("TFormViewer", "ShowCmd", 3);
    QWidget window;
    window.setGeometry(5, 6, 100, 80);
    ReadFormPlacement(&window, *ini, "TFormViewer", screen);
    EXPECT_EQ(window.normalGeometry().size(), QSize(100, 80));
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

TEST_F(FormState, AWindowOfFixedSizeKeepsItsSize)
{
    // The stored rectangle would be 600 by 500. Only its corner 50,60 is applied, because the
    // dialog's size is fixed.
    ini->WriteString("TFormAbout", "NormPos", "50,60,650,560");
    QDialog dialog;
    dialog.setFixedSize(200, 120);
    ReadFormPlacement(&dialog, *ini, "TFormAbout", screen);
    EXPECT_EQ(dialog.geometry(), QRect(50, 60, 200, 120));
}

TEST_F(FormState, WordsThatAreNoNumbersKeepTheCurrentValue)
{
    // Spaces separate parts as commas do, and a word still takes up its place. Left stays 5, top
    // becomes 70, right stays 105 and bottom becomes 300, hence width 100 and height 230.
    ini->WriteString("TFormViewer", "NormPos", "x 70, y,300");
    QWidget window;
    window.setGeometry(5, 6, 100, 80);
    ReadFormPlacement(&window, *ini, "TFormViewer", screen);
    EXPECT_EQ(window.geometry(), QRect(5, 70, 100, 230));
}

TEST_F(FormState, AMainWindowStoredMinimisedIsMinimisedOnceTheProgramRuns)
{
    ini->WriteString("TFormMain", "NormPos", "10,20,310,220");
    ini->WriteInteger("TFormMain", "ShowCmd", 2);
    QWidget main;
    // The object name makes the difference here: both widgets read the same section, but only this
    // one puts off being minimised until events run.
    main.setObjectName("FormMain");
    ReadFormPlacement(&main, *ini, "TFormMain", screen);
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);
    main.show();
    EXPECT_TRUE(WaitFor([&] { return main.isMinimized(); }, 1000));
    // Any other window takes the state itself.
    QWidget viewer;
    ReadFormPlacement(&viewer, *ini, "TFormMain", screen);
    EXPECT_TRUE(viewer.windowState() & Qt::WindowMinimized);
}

TEST_F(FormState, FontTextOfSixPartsSetsEveryProperty)
{
    ini->WriteString("", "HeaderFont", "DejaVu Serif,10,B,1,red,RUSSIAN_CHARSET");
    TFontInfo font;
    // Set beforehand to show that the style part replaces the whole style: "B" alone must switch
    // italic off.
    font.Font.setItalic(true);
    ReadFont(*ini, "", "HeaderFont", font);
    EXPECT_EQ(font.Font.family(), "DejaVu Serif");
    EXPECT_EQ(font.Font.pointSize(), 10);
    EXPECT_TRUE(font.Font.bold());
    EXPECT_FALSE(font.Font.italic());
    EXPECT_EQ(font.Pitch, 1);
    EXPECT_EQ(font.Color, "red");
    EXPECT_EQ(font.Charset, "RUSSIAN_CHARSET");
    WriteFont(*ini, "TFormViewer", "HeaderFont", font);
    EXPECT_EQ(ini->ReadString("TFormViewer", "HeaderFont", ""),
              "DejaVu Serif,10,B,1,red,RUSSIAN_CHARSET");
}

struct FontTextRow {
    const char* name;
    const char* stored;  // nullptr: nothing stored
    const char* family;
    int size;
    bool bold;
    const char* color;
};
void PrintTo(const FontTextRow& row, std::ostream* os)
{
    *os << row.name;
}

class FormStateFont : public FormState, public ::testing::WithParamInterface<FontTextRow> {};

TEST_P(FormStateFont, ReadsAsFarAsTheCommasReach)
{
    const FontTextRow& row = GetParam();
    if (row.stored) ini->WriteString("", "F", row.stored);
    TFontInfo font;
    // The starting values differ from those stored, so a property that was left alone can be told
    // from one that was read.
    font.Font.setFamily("Start Family");
    font.Font.setPointSize(12);
    font.Font.setBold(true);
    font.Color = "blue";
    ReadFont(*ini, "", "F", font);
    EXPECT_EQ(font.Font.family(), row.family);
    EXPECT_EQ(font.Font.pointSize(), row.size);
    EXPECT_EQ(font.Font.bold(), row.bold);
    EXPECT_EQ(font.Color, row.color);
}

// A name with no comma after it changes nothing, not even the style. "Other,big," gives the
// family, keeps size 12 and stays bold, since the text ends before a style part is complete.
// "Other,9,,0,255," has an empty style part, which clears bold, and the colour number is kept as
// the text "255".
INSTANTIATE_TEST_SUITE_P(
    Texts, FormStateFont,
    ::testing::Values(
        FontTextRow{"NameWithoutComma", "Other", "Start Family", 12, true, "blue"},
        FontTextRow{"NothingStoredClearsTheStyleOnly", nullptr, "Start Family", 12, false, "blue"},
        FontTextRow{"SizeNoNumber", "Other,big,", "Other", 12, true, "blue"},
        FontTextRow{"LowerCaseStyle", "Other,9,b,0,", "Other", 9, true, "blue"},
        FontTextRow{"UnknownColourEndsTheReading", "Other,9,,0,no-such-colour,ANSI_CHARSET",
                    "Other", 9, false, "blue"},
        FontTextRow{"ColourNumber", "Other,9,,0,255,", "Other", 9, false, "255"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormState, ColumnWidthsSkipPartsThatAreNoPositiveNumbers)
{
    QTreeWidget view;
    view.setColumnCount(4);
    view.header()->setMinimumSectionSize(5);
    for (int i = 0; i < 4; ++i) view.setColumnWidth(i, 50);
    // Parts that are skipped keep their position, so 80 still goes to the fourth column and the
    // second and third stay at 50.
    ini->WriteString("TFormMsgsList", "Columns", "120,0,abc,80");
    ReadColumnWidths(&view, *ini, "TFormMsgsList", "Columns");
    EXPECT_EQ(view.columnWidth(0), 120);
    EXPECT_EQ(view.columnWidth(1), 50);
    EXPECT_EQ(view.columnWidth(2), 50);
    EXPECT_EQ(view.columnWidth(3), 80);
    WriteColumnWidths(&view, *ini, "TFormMsgsList", "Columns");
    EXPECT_EQ(ini->ReadString("TFormMsgsList", "Columns", ""), "120,50,50,80");
    EXPECT_THROW(ReadColumnWidths(nullptr, *ini, "TFormMsgsList", "Columns"),
                 ftn::EAssertionFailed);
}

}  // namespace
