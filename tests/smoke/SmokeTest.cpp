// One check per outside library: it is installed, links, and does the one thing we need of it.

#include "Smoke_generated.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <boost/asio/io_context.hpp>
#include <boost/beast/http.hpp>
#include <duckdb.h>
#include <gtest/gtest.h>
#include <qrencode.h>
#include <qt6keychain/keychain.h>
#include <zip.h>
#include <zlib.h>

#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace {

// The database lives in memory, so nothing is left on disk. Writing and reading go through
// prepared statements, the part of the wrapper that plain exec() would not reach.
TEST(Smoke, SqliteThroughSqliteCpp)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
    SQLite::Statement insert(db, "INSERT INTO t (name) VALUES (?)");
    // SQLite numbers bound parameters from 1, whereas getColumn() below counts from 0.
    insert.bind(1, "Amazing Grace");
    insert.exec();
    // The insert gave no id, and an INTEGER PRIMARY KEY in an empty table starts at 1.
    SQLite::Statement query(db, "SELECT name FROM t WHERE id = 1");
    ASSERT_TRUE(query.executeStep());
    EXPECT_EQ(query.getColumn(0).getString(), "Amazing Grace");
}

// Only the header is used at build time. decltype(&duckdb_open) takes the function's type without
// referring to the symbol, so the test binary does not link against the library.
TEST(Smoke, DuckDbLoadedAtRunTime)
{
    // RTLD_NOW resolves the library's undefined functions during loading, so an unmet dependency
    // fails here with a dlerror() text and not in a later call. RTLD_LOCAL keeps its symbols from
    // being used by libraries loaded afterwards.
    void* lib = dlopen(VSP_DUCKDB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto open = reinterpret_cast<decltype(&duckdb_open)>(dlsym(lib, "duckdb_open"));
    auto connect = reinterpret_cast<decltype(&duckdb_connect)>(dlsym(lib, "duckdb_connect"));
    auto query = reinterpret_cast<decltype(&duckdb_query)>(dlsym(lib, "duckdb_query"));
    auto destroyResult = reinterpret_cast<decltype(&duckdb_destroy_result)>(dlsym(lib, "duckdb_destroy_result"));
    auto disconnect = reinterpret_cast<decltype(&duckdb_disconnect)>(dlsym(lib, "duckdb_disconnect"));
    auto close = reinterpret_cast<decltype(&duckdb_close)>(dlsym(lib, "duckdb_close"));
    ASSERT_TRUE(open && connect && query && destroyResult && disconnect && close);

    QTemporaryDir dir;
    const std::string dbPath = (dir.path() + QStringLiteral("/smoke.duckdb")).toStdString();
    const std::string csvPath = (dir.path() + QStringLiteral("/out.csv")).toStdString();
    duckdb_database db = nullptr;
    duckdb_connection con = nullptr;
    ASSERT_EQ(open(dbPath.c_str(), &db), DuckDBSuccess);
    ASSERT_EQ(connect(db, &con), DuckDBSuccess);
    // The first two entries are wrapped in std::string so that the list has one element type; the
    // third is one already through the concatenation.
    for (const std::string& sql : {std::string("CREATE TABLE usage (title VARCHAR, n INTEGER)"),
                                   std::string("INSERT INTO usage VALUES ('Holy, Holy, Holy', 3)"),
                                   "COPY (SELECT * FROM usage) TO '" + csvPath + "' (HEADER, DELIMITER ',')"}) {
        duckdb_result result;
        // An EXPECT and not an ASSERT, so the result is destroyed even when the statement fails.
        // DuckDB wants that in both cases.
        EXPECT_EQ(query(con, sql.c_str(), &result), DuckDBSuccess) << sql;
        destroyResult(&result);
    }
    // The connection goes before its database, and both before dlclose(), after which the function
    // pointers are no longer valid.
    disconnect(&con);
    close(&db);
    std::ifstream csv(csvPath);
    std::stringstream content;
    content << csv.rdbuf();
    // The title is quoted because it contains the delimiter; the number is not.
    EXPECT_EQ(content.str(), "title,n\n\"Holy, Holy, Holy\",3\n");
    dlclose(lib);
}

TEST(Smoke, FlatBuffersBuiltByFlatc)
{
    flatbuffers::FlatBufferBuilder fbb;
    // The string is created as an argument and so is finished before the table starts. FlatBuffers
    // does not allow building a string inside an open table.
    fbb.Finish(vsp::smoke::CreateProbe(fbb, fbb.CreateString("probe"), 3));
    flatbuffers::Verifier verifier(fbb.GetBufferPointer(), fbb.GetSize());
    // Checks offsets and bounds first, because the accessors below read straight from the buffer
    // without checking it.
    ASSERT_TRUE(vsp::smoke::VerifyProbeBuffer(verifier));
    const auto* probe = vsp::smoke::GetProbe(fbb.GetBufferPointer());
    EXPECT_EQ(probe->name()->str(), "probe");
    EXPECT_EQ(probe->count(), 3);
}

TEST(Smoke, PdfWrittenByQPdfWriterRendersWithQtPdf)
{
    QBuffer pdfBytes;
    pdfBytes.open(QIODevice::WriteOnly);
    {
        // The painter is destroyed before the writer, and the document is complete only after both
        // are gone, hence the inner scope.
        QPdfWriter writer(&pdfBytes);
        // At 72 dots per inch one painter unit is one point, so the square is 200 points wide.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 200, 200), Qt::black);
    }
    pdfBytes.close();
    ASSERT_GT(pdfBytes.data().size(), 100);
    pdfBytes.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&pdfBytes);
    ASSERT_EQ(doc.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(doc.pageCount(), 1);
    const QImage page = doc.render(0, QSize(100, 100));
    ASSERT_FALSE(page.isNull());
    // On the default A4 page, 595 by 842 points, this pixel covers about 30 to 36 points across
    // and 42 to 51 down, inside the black square even with a small margin.
    EXPECT_EQ(qGray(page.pixel(5, 5)), 0);
}

TEST(Smoke, LibzipWritesAndReadsAnArchive)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/a.zip")).toStdString();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    static const char payload[] = "slide";
    // The final 0 tells libzip not to free the data. It is read only when the archive is closed,
    // so it must live until then. The size leaves out the terminating zero, giving 5 bytes.
    zip_source_t* src = zip_source_buffer(z, payload, sizeof payload - 1, 0);
    ASSERT_GE(zip_file_add(z, "slide_01.png", src, ZIP_FL_ENC_UTF_8), 0);
    // The archive is written here, and on success the handle is freed, so z must be opened anew
    // before further use.
    ASSERT_EQ(zip_close(z), 0);
    z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(zip_get_num_entries(z, 0), 1);
    EXPECT_STREQ(zip_get_name(z, 0, 0), "slide_01.png");
    // Frees the handle without writing, which suits an archive that was only read.
    zip_discard(z);
}

TEST(Smoke, ZlibGzipRoundTrip)
{
    const std::string input(1000, 'a');
    z_stream s{};
    // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer in place of
    // its own format.
    ASSERT_EQ(deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // compressBound() reckons with zlib's 6 bytes of wrapping, while gzip takes 18; the extra 32
    // cover the difference. The single Z_FINISH call needs room for the whole result.
    std::string out(compressBound(input.size()) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x1f); // gzip magic
    EXPECT_EQ(static_cast<unsigned char>(out[1]), 0x8b);

    z_stream in{};
    ASSERT_EQ(inflateInit2(&in, 15 + 16), Z_OK);
    std::string back(input.size(), '\0');
    in.next_in = reinterpret_cast<Bytef*>(out.data());
    in.avail_in = static_cast<uInt>(out.size());
    in.next_out = reinterpret_cast<Bytef*>(back.data());
    in.avail_out = static_cast<uInt>(back.size());
    // The output buffer has exactly the original 1000 bytes, so a stream end also shows that the
    // data did not come out longer.
    EXPECT_EQ(inflate(&in, Z_FINISH), Z_STREAM_END);
    inflateEnd(&in);
    EXPECT_EQ(back, input);
}

TEST(Smoke, QrencodeEncodes)
{
    // Version 0 lets the library pick the smallest symbol that fits. The smallest there is has 21
    // modules a side, hence the bound below.
    QRcode* code = QRcode_encodeString("http://127.0.0.1:4848/?pin=123456", 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    ASSERT_NE(code, nullptr);
    EXPECT_GE(code->width, 21);
    QRcode_free(code);
}

TEST(Smoke, QtKeychainLinks)
{
    QKeychain::ReadPasswordJob job(QStringLiteral("vesperline-smoke"));
    // The job lives on the stack, so it must not delete itself. It is also not started, so the
    // test needs no running keychain service.
    job.setAutoDelete(false);
    job.setKey(QStringLiteral("probe"));
    EXPECT_EQ(job.key(), QStringLiteral("probe"));
}

TEST(Smoke, BoostBeastCompiles)
{
    boost::asio::io_context io;
    namespace http = boost::beast::http;
    // 11 stands for HTTP/1.1. The response is only written to a string, so no socket is opened.
    http::response<http::string_body> res{http::status::ok, 11};
    res.set(http::field::content_type, "application/json");
    res.body() = "{}";
    // Works out Content-Length from the body, so it must come after the body is set. "{}" gives 2.
    res.prepare_payload();
    std::ostringstream out;
    out << res;
    EXPECT_NE(out.str().find("Content-Length: 2"), std::string::npos);
}

} // namespace

// A main() of its own is needed because painting and PDF work in Qt expect a QGuiApplication,
// which has to exist before the tests run and outlive them.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
