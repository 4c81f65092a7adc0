/*
 * The fixture's constructor wires the parts together: the studio gets the manual scheduler, the
 * persistence gets the fake dialogs and the temporary folder, and the commands get lambdas that
 * read and write the fixture's own fields. A test sets an answer field such as `displays` or
 * `failFetchWith`, runs a command and then reads the recorder field it filled. The lambdas look at
 * those fields when they are called, so an answer may change between two commands. The free
 * functions run the Qt event loop by hand and make up hymn data.
 */
#pragma once

// A studio for the command-surface tests: a real StudioState on manual timers, service files in a
// temporary folder behind file dialogs that answer what the test says, hymn parts made up from
// the labels asked for, and every process-wide collaborator of the commands replaced by a
// recorder.

#include "FakeCommandViews.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "design/DesignTelemetry.h"
#include "design/Theme.h"
#include "documents/ServiceOrderPersistence.h"
#include "model/Scheduler.h"
#include "shell/StudioCommands.h"
#include "studio/ExpertEntryScriptRunner.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// GoogleTest finds this overload through the namespace of QString, which is the global one, so it
// has to stay outside `vsp`. Without it a failed comparison would not print the string as quoted
// text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vsp::shell::test {

// The condition is tested before the deadline, so one that already holds returns true without
// running any events, even with `ms` at 0. The default of 60 seconds is an upper limit, not a
// delay.
inline bool waitFor(const std::function<bool()>& condition, int ms = 60'000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Events run on this thread, so queued work that makes the condition true gets its turn
        // here. The short sleep lets other threads advance and keeps the loop from using a whole
        // core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Handling one event may post another, such as a layout request after a resize, so several rounds
// run. It does not wait for time to pass: work that depends on a later timer or another thread
// needs `waitFor`.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

/// File dialogs that answer with the path the test set (none: cancelled).
class FakeFileDialogs : public FileDialogs {
public:
    std::optional<QString> saveAnswer;
    std::optional<QString> openAnswer;
    // The counters rise even when the answer is a cancel, which tells a cancelled dialog from one
    // that was not opened. An answer is not used up: a second dialog gets the same path until the
    // test changes it.
    int saveAsked = 0;
    int openAsked = 0;
    std::optional<QString> chooseSaveLocation(const QString&, const QString&, const FileTypeGroup&) override
    {
        ++saveAsked;
        return saveAnswer;
    }
    std::optional<QString> chooseFileToOpen(const FileTypeGroup&) override
    {
        ++openAsked;
        return openAnswer;
    }
};

/// Captures every interaction id reported while it lives.
class Interactions {
public:
    // The hook captures `this`, so the destructor has to remove it before `ids` goes away. Create
    // the object just before the clicks of interest, as earlier ones are not recorded, and keep
    // one alive at a time, because the destructor installs an empty hook.
    Interactions()
    {
        design::testing::setInteractionHook([this](const QString& id, bool) { ids.append(id); });
    }
    ~Interactions() { design::testing::setInteractionHook({}); }
    QStringList ids;
};

inline PortionItem part(const QString& hymnId, const QString& label, int n)
{
    // For example hymn "cnmr_205", label "Chorus" and n = 2 give the id "cnmr_205_Chorus_2" and
    // the content "words of Chorus".
    return PortionItem{.uniqueId = QStringLiteral("%1_%2_%3").arg(hymnId, label).arg(n),
                       .label = label,
                       .content = QStringLiteral("words of ") + label};
}

/// Parts for any hymn: Verse 1, Verse 2, Chorus; the labels asked for, else the three in order.
inline HymnPortionData madeUpParts(const HymnMetadata& hymn, const std::optional<QStringList>& labels)
{
    // Supported parts are numbered 0 and those of the sequence from 1, so a repeated label still
    // has distinct ids: {"Chorus", "Chorus"} ends in `_1` and `_2`. With no labels given the order
    // is Verse 1, Chorus, Verse 2, while a given but empty list yields an empty sequence. Labels
    // are not checked against the supported ones.
    HymnPortionData data;
    for (const char* label : {"Verse 1", "Verse 2", "Chorus"}) {
        data.supportedPortions.append(part(hymn.id, QString::fromUtf8(label), 0));
    }
    const QStringList arrangement = labels.value_or(QStringList{"Verse 1", "Chorus", "Verse 2"});
    for (int i = 0; i < arrangement.size(); ++i) {
        data.defaultSequence.append(part(hymn.id, arrangement[i], i + 1));
    }
    return data;
}

inline HymnMetadata hymn(const char* id, const char* number, const char* title)
{
    return HymnMetadata{.id = QString::fromUtf8(id),
                        .number = QString::fromUtf8(number),
                        .hymnalId = QStringLiteral("cnmr"),
                        .title = QString::fromUtf8(title)};
}

/// The studio, its commands and runner, and a shown window to host the surfaces.
class CommandsFixture : public ::testing::Test {
protected:
    CommandsFixture()
        : studio(studioServices())
        , persistence(ServiceOrderPersistence::Options{.dialogs = dialogs,
                                                       .supportedPortions = {},
                                                       .autosaveFolders = AutosaveFolders::fixed(dir.path()),
                                                       .autosaveRows = {}})
    {
        design::themeManager().setMode(design::ThemeMode::Dark);
        // Four titles begin with "Amazing", so a search for that word has several candidates. The
        // id "cnmr_004" is padded with zeros although its number is plain "4", which keeps the two
        // forms distinguishable.
        studio.hymnCatalog.set(
            {hymn("cnmr_205", "205", "Amazing Grace"), hymn("cnmr_004", "4", "Holy, Holy, Holy"),
             hymn("cnmr_206", "206", "Amazing Love"), hymn("cnmr_207", "207", "Amazing Peace"),
             hymn("cnmr_208", "208", "Amazing Hope"), hymn("cnmr_300", "300", "Be Thou My Vision")});
        commands = std::make_unique<StudioCommands>(commandServices());
        runner = std::make_unique<ExpertEntryScriptRunner>(
            studio, ExpertEntryScriptRunner::Options{
                        .fetchPortions =
                            [](const HymnMetadata& h, const FetchHymnOptions& o) {
                                // Labels chosen in a script line reach the made-up parts here. The
                                // fetch given to the commands passes none and so gets the default
                                // order.
                                return QtFuture::makeReadyFuture(madeUpParts(h, o.selectedPartLabels));
                            },
                        .authToken = [](const HymnMetadata&) { return std::optional<QString>(); },
                        .database = nullptr,
                        .http = nullptr});
        window.resize(1280, 800);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    // Runs in the initializer list before `studio` exists, so it may only touch members declared
    // above it.
    StudioServices studioServices()
    {
        StudioServices s;
        s.scheduler = &scheduler;
        return s;
    }

    StudioCommandServices commandServices()
    {
        StudioCommandServices s;
        s.studio = &studio;
        s.persistence = &persistence;
        // The answer is delivered before the call returns, so a test can check the result without
        // waiting.
        s.checkForUpdates = [this](std::function<void(const UpdaterState&)> done) {
            ++updateChecks;
            done(updateAnswer);
        };
        s.installUpdate = [this](const std::optional<QString>& url) {
            // A missing address is stored as an empty string, so the length of the list still
            // equals the number of installs.
            installedFrom.append(url.value_or(QString()));
        };
        s.isFlagEnabled = [this](const QString& key) { return flags.value(key, false); };
        s.spawnPresentationWindows = [this](PresentationLaunchMode mode) { spawned.push_back(mode); };
        s.closePresentationWindows = [this] { ++closed; };
        s.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return browserOpens;
        };
        s.fetchHymnParts = [this](const HymnMetadata& h) -> QFuture<HymnPortionData> {
            fetched.append(h.id);
            // The id is recorded before this check, so failed attempts show up in `fetched` too.
            // The error travels inside the future instead of being thrown at the caller, and each
            // further fetch fails until the field is reset.
            if (failFetchWith) {
                return QtFuture::makeExceptionalFuture<HymnPortionData>(
                    std::make_exception_ptr(std::runtime_error(failFetchWith->toStdString())));
            }
            HymnPortionData parts = madeUpParts(h, std::nullopt);
            parts.isFallback = sampleFetch;
            return QtFuture::makeReadyFuture(parts);
        };
        s.displayCount = [this] { return displays; };
        testing::addFakeViews(s, [this](const QString& view) { viewsShown.append(view); });
        return s;
    }

    ScriptRunner scriptRunner()
    {
        // The line is stored before it runs, so `lines` also holds those the runner rejects.
        // `runner` is looked up on each call, which lets the callback be created early.
        return [this](const QString& line) {
            lines.append(line);
            return runner->run(line);
        };
    }

    std::size_t undoSteps() const { return undoStackOf(studio.historyMachine.state()).size(); }

    /// Titles of the toasts open in the window, oldest first.
    QStringList toastTitles() const
    {
        QStringList titles;
        // Without a toast host in the window the list is empty, so a test may ask before a toast
        // was ever shown.
        if (auto* host = design::ToastHost::find(&window)) {
            for (design::AppToastCard* card : host->toasts()) {
                titles << card->title();
            }
        }
        return titles;
    }
    /// The texts of the open toast titled `title` (its title and subtitle labels); none without it.
    QStringList toastTexts(const QString& title) const
    {
        QStringList texts;
        if (design::AppToastCard* card = toast(title)) {
            for (const QLabel* label : card->findChildren<QLabel*>()) {
                texts << label->text();
            }
        }
        return texts;
    }
    // When several toasts share a title the first in the host's order is returned. The card is not
    // owned by the caller.
    design::AppToastCard* toast(const QString& title) const
    {
        if (auto* host = design::ToastHost::find(&window)) {
            for (design::AppToastCard* card : host->toasts()) {
                if (card->title() == title) {
                    return card;
                }
            }
        }
        return nullptr;
    }

    // The order of these members matters. The scheduler, folder and dialogs are used to build the
    // studio and the persistence, so they come first. Destruction runs backwards, so the window
    // takes its child widgets down while the commands they refer to still exist.
    ManualScheduler scheduler;
    QTemporaryDir dir;
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    StudioState studio;
    ServiceOrderPersistence persistence;
    std::unique_ptr<StudioCommands> commands;
    std::unique_ptr<ExpertEntryScriptRunner> runner;
    QWidget window;

    QMap<QString, bool> flags;
    UpdaterState updateAnswer = UpdaterIdle{};
    int updateChecks = 0;
    QStringList installedFrom;
    std::vector<PresentationLaunchMode> spawned;
    int closed = 0;
    QList<QUrl> opened;
    /// What the browser answers when a link is opened.
    bool browserOpens = true;
    QStringList fetched;
    std::optional<QString> failFetchWith;
    /// The fetch answers with the built-in sample verses (no source had the hymn).
    bool sampleFetch = false;
    int displays = 1;
    /// The fake views of other areas that were opened, by name ("feedback", "pdf export", ...).
    QStringList viewsShown;
    QStringList lines;
};

} // namespace vsp::shell::test
