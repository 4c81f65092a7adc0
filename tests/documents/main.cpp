// The documents tests need a Qt event loop (the usage service's results arrive through it).
// Started as "documents_tests --duckdb-query <library> <database> <sql>" the binary is instead
// the separate process that reads a usage database with the DuckDB library and prints the
// first value of the result. Started as "documents_tests --autosave-loop <folder>" it saves
// ever new documents to the autosave file in <folder> until it is killed, printing
// "saved <n>" after each save.

#include "documents/DuckDbLibrary.h"
#include "documents/ServiceOrderPersistence.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <gtest/gtest.h>

namespace {

int queryDuckDb(const char* library, const char* database, const char* sql)
{
    try {
        const vsp::DuckDbLibrary lib = vsp::DuckDbLibrary::load({QString::fromLocal8Bit(library)});
        duckdb_database db = nullptr;
        char* error = nullptr;
        if (lib.openExt(database, &db, nullptr, &error) != DuckDBSuccess) {
            std::fprintf(stderr, "open failed: %s\n", error != nullptr ? error : "?");
            return 2;
        }
        duckdb_connection con = nullptr;
        if (lib.connect(db, &con) != DuckDBSuccess) {
            std::fprintf(stderr, "connect failed\n");
            return 2;
        }
        duckdb_result result;
        const bool ok = lib.query(con, sql, &result) == DuckDBSuccess;
        if (ok && lib.rowCount(&result) > 0) {
            std::printf("%lld\n", static_cast<long long>(lib.valueInt64(&result, 0, 0)));
        } else if (!ok) {
            std::fprintf(stderr, "query failed: %s\n", lib.resultError(&result));
        }
        lib.destroyResult(&result);
        lib.disconnect(&con);
        lib.close(&db);
        return ok ? 0 : 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
}

/// Saves documents of 400 items (some hundred kilobytes each) until the process is killed.
int autosaveLoop(const char* folder)
{
    vsp::ServiceOrderPersistence persistence(
        {.dialogs = {},
         .supportedPortions = {},
         .autosaveFolders = vsp::AutosaveFolders::fixed(QString::fromLocal8Bit(folder)),
         .autosaveRows = {}});
    const QString filler(600, QLatin1Char('x'));
    for (int n = 1;; ++n) {
        vsp::ServiceOrderDocument document{.title = QStringLiteral("Loop %1").arg(n)};
        for (int i = 0; i < 400; ++i) {
            document.items.push_back(
                vsp::ServiceTextItem{{.uniqueId = QStringLiteral("text_%1_%2").arg(n).arg(i),
                                      .label = QStringLiteral("Slide %1").arg(i)},
                                     filler});
        }
        persistence.saveToAutosaveNow(document);
        std::printf("saved %d\n", n);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--duckdb-query") == 0) {
        return queryDuckDb(argv[2], argv[3], argv[4]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--autosave-loop") == 0) {
        QCoreApplication app(argc, argv);
        return autosaveLoop(argv[2]);
    }
    // A GUI application: the usage summary lays out text for its PDF.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
