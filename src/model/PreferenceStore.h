#pragma once

// The per-user key-value preference store: settings that outlive a run (telemetry opt-in,
// flag snapshots, the remote server's name, ...). Secrets never go here: they belong in the
// operating system's secure store.
//
// UI thread only. Writers throw PreferenceStoreError when the store cannot save; each caller
// catches at its boundary and logs.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class QSettings;

namespace vsp {

class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual bool contains(const QString& key) const = 0;
    /// A stored boolean; none when the key is missing or holds something else.
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    /// A stored text; none when the key is missing or holds something else.
    virtual std::optional<QString> getString(const QString& key) const = 0;
    /// A stored list of texts (a single text reads as a list of one); none when the key is
    /// missing or holds something else.
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    /// Removing a missing key is not an error.
    virtual void remove(const QString& key) = 0;
};

/// The store of a real run, on QSettings (registry on Windows, plist on macOS, INI files elsewhere).
/// A settings file that is there but is not a regular file (a FIFO, a device, a folder, or a link
/// to one) is neither read nor written: the store holds nothing, and every change throws
/// PreferenceStoreError naming the file. When the file's lock ("<file>.lock", which QSettings
/// takes to save) cannot be used (see checkLockFile), changes from then on are kept in memory for
/// the rest of the run, with one log line, and the file is left as it was: QSettings would wait
/// for such a lock for good, on the UI thread.
class QSettingsPreferenceStore final : public PreferenceStore {
public:
    /// The user's store of this application (on Linux the INI file
    /// "<configuration folder>/Vesperline/Vesperline.conf").
    QSettingsPreferenceStore();
    /// A store in the INI file at `iniPath` (tests, portable runs).
    explicit QSettingsPreferenceStore(const QString& iniPath);
    ~QSettingsPreferenceStore() override;

    bool contains(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    void setString(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    void checkWritable(const QString& key) const;
    /// Whether changes must stay in memory because the file's lock cannot be used.
    bool keptInMemory();
    std::optional<QVariant> value(const QString& key) const;
    void commit(const QString& key);
    /// Why the files are not used ("Could not write <path>: not a regular file"); empty when
    /// they are, and settings_ is null when not.
    QString refusal_;
    std::unique_ptr<QSettings> settings_;
    /// Why the lock cannot be used; once set, for the rest of the run.
    QString lockRefusal_;
    /// Changes kept in memory (none: removed), read before the file's values.
    std::map<QString, std::optional<QVariant>> unsaved_;
};

/// A store in memory (tests); it can be told to fail every write.
class MemoryPreferenceStore final : public PreferenceStore {
public:
    bool contains(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    void setString(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    void setFailWrites(bool fail) { failWrites_ = fail; }
    /// Puts a value of any type, as another build might have left it.
    void setRaw(const QString& key, const QVariant& value) { values_[key] = value; }

private:
    void checkWritable(const QString& key) const;
    std::map<QString, QVariant> values_;
    bool failWrites_ = false;
};

/// The process-wide store, created on first use (a QSettingsPreferenceStore unless replaced).
PreferenceStore& preferenceStore();
/// Replaces the process-wide store (tests, portable runs); call before the services start.
void setPreferenceStore(std::unique_ptr<PreferenceStore> store);

} // namespace vsp
