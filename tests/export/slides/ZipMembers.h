#pragma once

// The members of a written ZIP file (or PowerPoint file), for the export tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>
#include <zip.h>

namespace vsp::testing {

struct ZipMember {
    QString name;
    QByteArray bytes;
    bool stored = false;
};

/// Every member in archive order, unpacked; none when the file is no readable archive.
inline std::vector<ZipMember> readZip(const QString& path)
{
    std::vector<ZipMember> members;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        return members;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        members.push_back({QString::fromUtf8(stat.name), bytes, stat.comp_method == ZIP_CM_STORE});
    }
    zip_close(archive);
    return members;
}

} // namespace vsp::testing
