// The bindings and the object layer against the recording twin of the native library (CTest
// points TAMARIND_LIB_PATH at it): what reaches the library, in which order, with which memory.
#include "export/PptxFile.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The recorder's own controls, reached through the same library file the runtime opened.
class Recorder {
public:
    // Works only while TAMARIND_LIB_PATH names the file that the runtime opened. Another file
    // would have its own log, and the tests would read one that the bindings never wrote to.
    Recorder()
        : library_(SharedLibrary::open(qEnvironmentVariable("TAMARIND_LIB_PATH")))
    {
    }
    void reset() { call<void (*)()>("tamarind_recorder_reset")(); }
    // Takes the short name that the log uses, such as set_notes. The failure is used up by one
    // call: FailuresCarryTheLibraryCodeAndItsLastError makes set_notes fail and later calls it
    // with success. An empty message stands for a library with no last error to offer.
    void failNext(const char* function, int32_t rc, const char* message)
    {
        call<void (*)(const char*, int32_t, const char*)>("tamarind_recorder_fail_next")(function, rc,
                                                                                         message);
    }
    // Makes create_blank report success and still hand out no handle, a case apart from a failing
    // return code.
    void blankReturnsNull(bool on)
    {
        call<void (*)(int)>("tamarind_recorder_blank_returns_null")(on ? 1 : 0);
    }
    void saveReturnsNull(bool on) { call<void (*)(int)>("tamarind_recorder_save_returns_null")(on ? 1 : 0); }
    // n counts the allocations that still succeed: 0 fails the very next one, 2 lets two through
    // and fails the third. -1 switches the failure off again.
    void failAllocAfter(long n) { call<void (*)(long)>("tamarind_recorder_fail_alloc_after")(n); }
    size_t liveBlocks() { return call<size_t (*)()>("tamarind_recorder_live_blocks")(); }
    // The calls of the presentation, without the memory traffic and error reads.
    QStringList calls()
    {
        QStringList out;
        for (const QString& line : all()) {
            // The prefixes are matched at the start of the line, so mem_free(11), the return of a
            // saved file's buffer, stays in the list while the scratch free(8) is dropped.
            if (!line.startsWith(u"alloc(") && !line.startsWith(u"free(") && line != u"last_error") {
                out << line;
            }
        }
        return out;
    }
    QStringList all()
    {
        // The log is one string with a call on each line. Skipping empty parts turns an empty log
        // into an empty list rather than a list with one empty string, which the isEmpty() checks
        // depend on.
        return QString::fromUtf8(call<const char* (*)()>("tamarind_recorder_log")())
            .split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // The cast is unchecked: F must match the C signature of the named function exactly, or the
    // call is undefined behaviour. The result is a function pointer, hence the second pair of
    // brackets at each use.
    template <typename F> F call(const char* name) { return reinterpret_cast<F>(library_.symbol(name)); }
    SharedLibrary library_;
};

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tamarind::runtime(); // loads the recorder before its controls are used
        recorder.reset();
        // The baseline is taken after the runtime has loaded, so blocks that are live by then do
        // not count as leaks of the test.
        blocksBefore = recorder.liveBlocks();
    }
    void TearDown() override
    {
        // Every scratch block and out cell went back to the library's allocator, with its size.
        EXPECT_EQ(recorder.liveBlocks(), blocksBefore);
        // Reads only what was logged since the last reset(), so a test that resets halfway has
        // just its later calls examined here. The test's own local objects are already destroyed,
        // and their release calls are in the log.
        for (const QString& line : recorder.all()) {
            EXPECT_FALSE(line.contains(u"unknown block") || line.contains(u"of a block of"))
                << line.toStdString();
        }
        recorder.reset();
    }
    // The message is compared as a whole, prefix and punctuation included. An exception of another
    // type is not caught here; it leaves the test body and GoogleTest reports it as a failure.
    static void expectThrows(const std::function<void()>& call, int code, const QString& message)
    {
        try {
            call();
            ADD_FAILURE() << "no exception, expected " << message.toStdString();
        } catch (const TamarindException& e) {
            EXPECT_EQ(e.code(), code) << e.what();
            EXPECT_EQ(e.message(), message);
        }
    }
    Recorder recorder;
    size_t blocksBefore = 0;
};

// Slides are addressed by id, while the library's functions take an index. That is why each later
// slide or shape call in the list starts with slide_index_by_id(100, ...), whose result, 0, is the
// first argument of the call after it.
TEST_F(BindingTest, ObjectLayerPassesEveryArgumentInScratchMemoryOfTheLibrary)
{
    PptxFile file = PptxFile::blank();
    file.setSlideSize(9144000, 5143500);
    PptxSlide slide = file.addSlide();
    PptxShape box = slide.addTextbox(548640, 308610, 8046720, 4526280);
    box.addRun(QStringLiteral("Grace ✝"), QStringLiteral("Inter"), 0xFFFFFF, true, false, 18.9);
    box.setTextAlign(QStringLiteral("ctr"), QStringLiteral("ctr"));
    box.addRun(QString(), QString(), 0x123456, false, true, 10);
    slide.setBgSolid(0x0A0B0C);
    // An empty picture still gets a block: the log shows [1] for the pointer and 0 for the length,
    // so the library receives a valid address.
    slide.setBgImage(QByteArray());
    // Two stops of four bytes make the [8] of both arrays. The empty lists of the next call still
    // pass blocks of [4], with a count of 0.
    slide.setBgGradientEx(true, 45, {0, 100000}, {0xFF0000, 0x0000FF});
    slide.setBgGradientEx(false, 0, {}, {});
    slide.addImageMem(QByteArray("\x89PNG", 4), 0, 0, 9144000, 5143500);
    slide.setNotes(QStringLiteral("Notes"));
    slide.setTransitionEx(2, 0, QStringLiteral("l"), false, 5000);
    // No direction becomes a null pointer. An empty string is different: the empty text and font
    // of the second run arrive as ""[1], a block holding just the terminator.
    slide.setTransitionEx(12, 1, std::nullopt, true, 0);
    // The text box and the picture; the background picture is not a shape.
    EXPECT_EQ(slide.shapeCount(), 2u);
    EXPECT_EQ(file.slideCount(), 1u);
    EXPECT_EQ(file.toBytes(), QByteArray("PK-recorded"));
    file.close();

    // Square brackets hold the size of the block behind a pointer. For text that is its UTF-8
    // length plus the terminator: "Grace ✝" has 6 + 3 bytes, plus 1 gives [10]. A pointer to a
    // result shows just its size, such as [8] for the slide index. The saved "PK-recorded" is 11
    // bytes long, and mem_free(11) returns it with that length.
    const QStringList expected = {
        "create_blank([8])",
        "set_slide_size(9144000, 5143500)",
        "add_slide(5, [8])",
        "slide_id(0, [4])",
        "slide_index_by_id(100, [8])",
        "add_textbox(0, 548640, 308610, 8046720, 4526280, \"\"[1], [4])",
        "slide_index_by_id(100, [8])",
        "shape_add_run(0, 1, \"Grace ✝\"[10], \"Inter\"[6], 18.90, FFFFFF, 1, 0, null)",
        "slide_index_by_id(100, [8])",
        "shape_set_text_align_by_id(0, 1, \"ctr\"[4], \"ctr\"[4])",
        "slide_index_by_id(100, [8])",
        "shape_add_run(0, 1, \"\"[1], \"\"[1], 10.00, 123456, 0, 1, null)",
        "slide_index_by_id(100, [8])",
        "set_slide_bg_solid(0, 0A0B0C)",
        "slide_index_by_id(100, [8])",
        "set_slide_bg_image(0, [1], 0, 00000000)",
        "slide_index_by_id(100, [8])",
        "set_slide_bg_gradient_ex(0, 1, 0, 45, [8], [8], 2: 0=FF0000 100000=0000FF)",
        "slide_index_by_id(100, [8])",
        "set_slide_bg_gradient_ex(0, 0, 0, 0, [4], [4], 0: )",
        "slide_index_by_id(100, [8])",
        "add_image_mem(0, [4], 4, 0, 0, 9144000, 5143500, [4])",
        "slide_index_by_id(100, [8])",
        "set_notes(0, \"Notes\"[6])",
        "slide_index_by_id(100, [8])",
        "set_transition_ex(0, 2, 0, \"l\"[2], 0, 5000)",
        "slide_index_by_id(100, [8])",
        "set_transition_ex(0, 12, 1, null, 1, 0)",
        "slide_index_by_id(100, [8])",
        "slide_shape_count(0)",
        "slide_count",
        "save_mem([8], [8])",
        "mem_free(11)",
        "close",
    };
    // Compares the whole sequence, so an added, missing or moved library call fails the test even
    // when its arguments are right.
    EXPECT_EQ(recorder.calls(), expected);
}

TEST_F(BindingTest, ScratchMemoryIsFreedInReverseOrderOfAllocation)
{
    PptxFile file = PptxFile::blank();
    // The slide is a temporary that is gone after this statement; the box has to go on working
    // without it.
    PptxShape box = file.addSlide().addTextbox(0, 0, 10, 10);
    // Drops the memory traffic of the setup, leaving that of setTextAlign() alone.
    recorder.reset();
    box.setTextAlign(QStringLiteral("l"), QStringLiteral("b"));
    // Position cell (8), align "l" (2), anchor "b" (2); freed last to first after the call.
    const QStringList memory = recorder.all().filter(QRegularExpression(QStringLiteral("^(alloc|free)")));
    EXPECT_EQ(memory, (QStringList{"alloc(8)", "free(8)", "alloc(2)", "alloc(2)", "free(2)", "free(2)"}));
    file.close();
}

TEST_F(BindingTest, ASlideKeepsItsIdentityWhileMoreSlidesAreAdded)
{
    PptxFile file = PptxFile::blank();
    PptxSlide first = file.addSlide();
    file.addSlide();
    file.addSlide();
    // The first slide has to be found by the same id after two more were added, and the third must
    // have another.
    EXPECT_EQ(file.slide(0).id(), first.id());
    EXPECT_NE(file.slide(2).id(), first.id());
    recorder.reset();
    first.setNotes(QStringLiteral("still here"));
    // The index is looked up by id at the time of the call and is not remembered from addSlide().
    EXPECT_EQ(recorder.calls(), (QStringList{QStringLiteral("slide_index_by_id(%1, [8])").arg(first.id()),
                                             "set_notes(0, \"still here\"[11])"}));
    file.close();
}

TEST_F(BindingTest, FailuresCarryTheLibraryCodeAndItsLastError)
{
    PptxFile file = PptxFile::blank();
    PptxSlide slide = file.addSlide();
    struct Case {
        const char* function;
        int32_t rc;
        const char* lastError;
        std::function<void()> call;
        QString message;
    };
    // Each message starts with a word for the failed step. The library's text follows after a
    // colon, or the code in brackets if there is none: code -1 with "" gives "tamarind (-1)". The
    // positive 9 shows that any code but zero is a failure. setBgSolid() already fails at its
    // index lookup, and addSlide() at reading the id of a slide that the library has added.
    const std::vector<Case> cases = {
        {"set_notes", -7, "notes too long", [&] { slide.setNotes(QStringLiteral("x")); },
         "tamarind: notes too long"},
        {"set_slide_size", -1, "", [&] { file.setSlideSize(1, 1); }, "tamarind (-1)"},
        {"slide_index_by_id", -5, "gone", [&] { slide.setBgSolid(0); }, "slide: gone"},
        {"add_textbox", 9, "", [&] { slide.addTextbox(0, 0, 1, 1); }, "tamarind (9)"},
        {"slide_id", -5, "", [&] { file.addSlide(); }, "slideId (-5)"},
        {"save_mem", -3, "zip broke", [&] { file.toBytes(); }, "toBytes: zip broke"},
    };
    // The lambdas hold references to file and slide, which therefore stay open through the whole
    // loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        recorder.failNext(c.function, c.rc, c.lastError);
        expectThrows(c.call, c.rc, c.message);
    }
    // A failed call leaves the presentation open.
    EXPECT_NO_THROW(slide.setNotes(QStringLiteral("after")));
    file.close();
}

TEST_F(BindingTest, FailedCreationClosesTheHalfMadeHandle)
{
    // The call fails although a handle was written, so the handle must be closed before the
    // exception leaves blank().
    recorder.failNext("create_blank", -2, "no room");
    expectThrows([] { PptxFile::blank(); }, -2, QStringLiteral("blank: no room"));
    EXPECT_EQ(recorder.calls(), (QStringList{"create_blank([8])", "close"}));

    recorder.reset();
    // Success without a handle is an error too. It carries code 0, as the library reported none,
    // and there is nothing to close.
    recorder.blankReturnsNull(true);
    expectThrows([] { PptxFile::blank(); }, 0, QStringLiteral("blank (0)"));
    EXPECT_EQ(recorder.calls(), QStringList{"create_blank([8])"});
}

TEST_F(BindingTest, AClosedFileRefusesEveryCallWithoutReachingTheLibrary)
{
    PptxFile file = PptxFile::blank();
    PptxSlide slide = file.addSlide();
    PptxShape shape = slide.addTextbox(0, 0, 1, 1);
    file.close();
    // The second close() must do nothing, neither throw nor reach the library.
    file.close();
    recorder.reset();
    const std::vector<std::function<void()>> calls = {
        [&] { file.slideCount(); },
        [&] { file.addSlide(); },
        [&] { file.toBytes(); },
        [&] { file.slide(0); },
        [&] { slide.setBgSolid(0); },
        [&] { slide.setBgGradientEx(false, 0, {}, {}); },
        [&] { shape.addRun(QStringLiteral("x"), QString(), 0, false, false, 12); },
    };
    for (const auto& call : calls) {
        expectThrows(call, 3, QStringLiteral("Tamarind handle is closed"));
    }
    // Uses all() instead of calls(): the check for a closed handle has to come before even a
    // scratch block is allocated.
    EXPECT_TRUE(recorder.all().isEmpty()) << recorder.all().join(u'\n').toStdString();
}

TEST_F(BindingTest, CloseTwiceAndDroppingAnUnclosedFileEachReleaseTheHandleOnce)
{
    {
        PptxFile file = PptxFile::blank();
        file.close();
        file.close();
    }
    EXPECT_EQ(recorder.calls().count(u"close"), 1);
    recorder.reset();
    {
        PptxFile dropped = PptxFile::blank();
        // Nothing calls close() here. The slide is destroyed before the file at the end of the
        // block, and the two together must cause a single close.
        PptxSlide keepsItAlive = dropped.addSlide();
    }
    EXPECT_EQ(recorder.calls().count(u"close"), 1);
}

TEST_F(BindingTest, MisuseIsRefusedBeforeTheLibraryIsCalled)
{
    PptxFile file = PptxFile::blank();
    file.addSlide();
    recorder.reset();
    // With one slide the only valid index is 0. The number in brackets is the slide count.
    expectThrows([&] { file.slide(1); }, 3, QStringLiteral("slide 1 out of bounds (1)"));
    expectThrows([&] { file.slide(-1); }, 3, QStringLiteral("slide -1 out of bounds (1)"));
    PptxSlide slide = file.slide(0);
    // Finding slide 0 may itself call the library, so the log is cleared before the length check
    // is tested.
    recorder.reset();
    expectThrows(
        [&] {
            // Three positions against two colours. The mismatch must be found before any memory is
            // allocated.
            slide.setBgGradientEx(false, 0, {0, 50000, 100000}, {1, 2});
        },
        3, QStringLiteral("stopPositions/stopRgbs length mismatch"));
    EXPECT_TRUE(recorder.all().isEmpty());
    file.close();
}

TEST_F(BindingTest, SavingWithoutDataGivesNoBytesAndReturnsNothingToTheLibrary)
{
    PptxFile file = PptxFile::blank();
    recorder.saveReturnsNull(true);
    EXPECT_TRUE(file.toBytes().isEmpty());
    // With no buffer there is nothing to give back, so the release call must be left out rather
    // than made with a length of 0.
    EXPECT_FALSE(recorder.calls().contains(u"mem_free(0)"));
    file.close();
}

TEST_F(BindingTest, AllocationFailureIsCodeOneAndLeaksNothing)
{
    PptxFile file = PptxFile::blank();
    PptxShape shape = file.addSlide().addTextbox(0, 0, 1, 1);
    // With 0 the index lookup gets no cell; with 1 the lookup passes and the text fails; with 2
    // the text block exists and the font fails. In the last case the text block has to be freed on
    // the way out, which TearDown() checks through the count of live blocks.
    for (long after = 0; after < 3; ++after) {
        SCOPED_TRACE(after);
        recorder.failAllocAfter(after); // the position cell, the text or the font
        expectThrows(
            [&] { shape.addRun(QStringLiteral("text"), QStringLiteral("Inter"), 0, false, false, 12); }, 1,
            QStringLiteral("tamarind_ffi_alloc failed"));
        recorder.failAllocAfter(-1);
    }
    // The first allocation of blank() is the cell for the new handle, so it fails before a
    // presentation exists.
    recorder.failAllocAfter(0);
    expectThrows([] { PptxFile::blank(); }, 1, QStringLiteral("tamarind_ffi_alloc failed"));
    recorder.failAllocAfter(-1);
    file.close();
}

TEST(TamarindBindingsTest, SymbolsAreBoundAtFirstUseAndReleaseFunctionsAtLoad)
{
    // The test program itself exports no tamarind symbols.
    auto self = std::make_shared<SharedLibrary>(SharedLibrary::process());
    TamarindRawBindings raw(self);
    EXPECT_THROW(raw.tamarind_ffi_alloc(1), SharedLibraryError);
    EXPECT_THROW(TamarindFinalizers{*self}, SharedLibraryError);
}

TEST(TamarindBindingsTest, BorrowedTextIsCopiedAndMalformedBytesReplaced)
{
    EXPECT_EQ(readBorrowed(nullptr), QString());
    // The byte FF never occurs in UTF-8, so it is replaced by U+FFFD and the text around it is
    // kept.
    EXPECT_EQ(readBorrowed("bad \xff byte"), QStringLiteral("bad \uFFFD byte"));
    EXPECT_EQ(TamarindException(2, QStringLiteral("m")).toString(),
              QStringLiteral("TamarindException(2): m"));
}

} // namespace
