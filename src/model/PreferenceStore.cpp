#include "model/PreferenceStore.h"

#include "model/Logger.h"
#include "model/RegularFile.h"

#include <QSettings>
#include <QStandardPaths>

namespace vsp {

namespace {

// QSettings' INI backend reads booleans back as the texts "true" and "false".
std::optional<bool> boolFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("false")) {
            return false;
        }
    }
    return std::nullopt;
}

std::optional<QString> stringFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    if (value.typeId() == QMetaType::QByteArray) {
        return QString::fromUtf8(value.toByteArray());
    }
    return std::nullopt;
}

std::optional<QStringList> stringListFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList texts;
        for (const QVariant& element : value.toList()) {
            texts << element.toString();
        }
        return texts;
    }
    if (const std::optional<QString> text = stringFrom(value)) {
        return QStringList{*text};
    }
    return std::nullopt;
}

std::unique_ptr<PreferenceStore>& processStore()
{
    static std::unique_ptr<PreferenceStore> store;
    return store;
}

const QString kSettingsName = QStringLiteral("Vesperline");

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
/// The user's settings file of this application, where QSettings keeps it on this platform.
QString userSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           kSettingsName + QLatin1Char('/') + kSettingsName + QStringLiteral(".conf");
}
#endif

/// Why the settings cannot be kept in `file`: it is there and is not a regular file. QSettings
/// reads its file as it is made, and a FIFO would hold it there for good.
QString refusalOf(const QString& file)
{
    try {
        checkWritableFile(file);
    } catch (const FileWriteError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// The native format is an INI file here: named outright, the file that is checked is the one read.
QSettingsPreferenceStore::QSettingsPreferenceStore()
    : QSettingsPreferenceStore(userSettingsFile())
{
}
#else
QSettingsPreferenceStore::QSettingsPreferenceStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kSettingsName,
                                            kSettingsName))
{
}
#endif

QSettingsPreferenceStore::QSettingsPreferenceStore(const QString& iniPath)
    : refusal_(refusalOf(iniPath))
{
    if (refusal_.isEmpty()) {
        settings_ = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    }
}

QSettingsPreferenceStore::~QSettingsPreferenceStore() = default;

std::optional<QVariant> QSettingsPreferenceStore::value(const QString& key) const
{
    if (const auto kept = unsaved_.find(key); kept != unsaved_.end()) {
        return kept->second;
    }
    if (settings_ && settings_->contains(key)) {
        return settings_->value(key);
    }
    return std::nullopt;
}

bool QSettingsPreferenceStore::contains(const QString& key) const { return value(key).has_value(); }

std::optional<bool> QSettingsPreferenceStore::getBool(const QString& key) const
{
    const std::optional<QVariant> stored = value(key);
    return stored ? boolFrom(*stored) : std::nullopt;
}

std::optional<QString> QSettingsPreferenceStore::getString(const QString& key) const
{
    const std::optional<QVariant> stored = value(key);
    return stored ? stringFrom(*stored) : std::nullopt;
}

std::optional<QStringList> QSettingsPreferenceStore::getStringList(const QString& key) const
{
    const std::optional<QVariant> stored = value(key);
    return stored ? stringListFrom(*stored) : std::nullopt;
}

bool QSettingsPreferenceStore::keptInMemory()
{
    if (!lockRefusal_.isEmpty()) {
        return true;
    }
    if (settings_->format() != QSettings::IniFormat) {
        return false; // the registry and property lists take no lock file
    }
    // Asked before every save: QSettings locks while it saves, and a lock it cannot judge (a FIFO
    // it would read, a folder or another user's file it could never replace) holds it for good.
    const QString lock = settings_->fileName() + QStringLiteral(".lock");
    try {
        checkLockFile(lock);
        return false;
    } catch (const FileOpenError& e) {
        lockRefusal_ = QString::fromUtf8(e.what());
        log::Logger::get(QStringLiteral("vsp.settings"))
            .warning(QStringLiteral("Settings are kept for this run only: their lock file %1 cannot be used")
                         .arg(lock),
                     log::ErrorInfo::from(e));
    }
    return true;
}

void QSettingsPreferenceStore::checkWritable(const QString& key) const
{
    // QSettings saves by renaming a new file over its file, also where a link leads; a change is
    // refused before it is made, as a refused change left in QSettings would be saved later.
    const QString refusal = refusal_.isEmpty() ? refusalOf(settings_->fileName()) : refusal_;
    if (!refusal.isEmpty()) {
        throw PreferenceStoreError("could not save the preference \"" + key.toStdString() +
                                   "\": " + refusal.toStdString());
    }
}

void QSettingsPreferenceStore::commit(const QString& key)
{
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        throw PreferenceStoreError("could not save the preference \"" + key.toStdString() + "\"");
    }
}

void QSettingsPreferenceStore::setBool(const QString& key, bool value)
{
    checkWritable(key);
    if (keptInMemory()) {
        unsaved_[key] = QVariant(value);
        return;
    }
    settings_->setValue(key, value);
    commit(key);
}

void QSettingsPreferenceStore::setString(const QString& key, const QString& value)
{
    checkWritable(key);
    if (keptInMemory()) {
        unsaved_[key] = QVariant(value);
        return;
    }
    settings_->setValue(key, value);
    commit(key);
}

void QSettingsPreferenceStore::remove(const QString& key)
{
    checkWritable(key);
    if (keptInMemory()) {
        unsaved_[key] = std::nullopt;
        return;
    }
    settings_->remove(key);
    commit(key);
}

void MemoryPreferenceStore::checkWritable(const QString& key) const
{
    if (failWrites_) {
        throw PreferenceStoreError("could not save the preference \"" + key.toStdString() + "\"");
    }
}

bool MemoryPreferenceStore::contains(const QString& key) const { return values_.contains(key); }

std::optional<bool> MemoryPreferenceStore::getBool(const QString& key) const
{
    auto it = values_.find(key);
    return it == values_.end() || it->second.typeId() != QMetaType::Bool
               ? std::nullopt
               : std::optional<bool>(it->second.toBool());
}

std::optional<QString> MemoryPreferenceStore::getString(const QString& key) const
{
    auto it = values_.find(key);
    return it == values_.end() || it->second.typeId() != QMetaType::QString
               ? std::nullopt
               : std::optional<QString>(it->second.toString());
}

std::optional<QStringList> MemoryPreferenceStore::getStringList(const QString& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : stringListFrom(it->second);
}

void MemoryPreferenceStore::setBool(const QString& key, bool value)
{
    checkWritable(key);
    values_[key] = value;
}

void MemoryPreferenceStore::setString(const QString& key, const QString& value)
{
    checkWritable(key);
    values_[key] = value;
}

void MemoryPreferenceStore::remove(const QString& key)
{
    checkWritable(key);
    values_.erase(key);
}

PreferenceStore& preferenceStore()
{
    auto& store = processStore();
    if (!store) {
        store = std::make_unique<QSettingsPreferenceStore>();
    }
    return *store;
}

void setPreferenceStore(std::unique_ptr<PreferenceStore> store) { processStore() = std::move(store); }

} // namespace vsp
