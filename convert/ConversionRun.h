#pragma once

#include "convert/FolderWalk.h"
#include "notes/LNStatus.h"
#include "store/FolderTree.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class CEmlConverter;
class LNNotesSession;
class RunNotifier;
class RunState;

/// @short One conversion of the checked folders into a database: the worker of the
/// Save command, driven by the window and by the command line alike.
///
/// The caller tests and sets the running flag, then calls prepare() and SaveThreadProc()
/// (the window on its user-interface thread and a worker; the command line on one
/// thread). The run reports only through the RunNotifier, clears the running flag at
/// its end and keeps the worker-alive indication set while it works.
class ConversionRun {
public:
    /// The output options of the save dialog.
    struct Settings {
        int m_nOutputMode = 0;   ///< 0: a new database in a folder; 1: an existing database file
        QString m_strOutputPath; ///< mode 0: that folder; mode 1: that file
        int m_nBodyFormat = 0;   ///< 0: bodies as text; 1: as HTML
        /// Mode 1: a file name that does not exist yet gets a new database from the
        /// template ("this database, made if missing"); off, such a run is aborted.
        bool m_bCreateMissingNsf = false;
        /// Mode 1: try again only the files the database lists as failed or skipped.
        bool m_bRetryFailed = false;
    };
    enum class Outcome {
        NotRun,
        Completed, ///< the walk visited every item it should
        Stopped,   ///< a Stop, or a store failure that every write would repeat, ended it early
        Aborted,   ///< no database could be created or opened
    };

    static constexpr const char *kRunFolderPrefix = "EML2NSFConversion_";
    static constexpr const char *kDatabaseFileName = "output.nsf";
    static constexpr const char *kTemplateFileName = "sample.nsf";
    static constexpr const char *kDatabaseTitle = "MyDatabase";
    static constexpr const char *kAbortMessage = "Database not created.Saving process aborted.";
    static constexpr const char *kAbortLogLine = "Database not created.";
    /// An existing database that could not be opened says so, not "not created".
    static constexpr const char *kNotOpenedMessage = "Database not opened. Saving process aborted.";
    static constexpr const char *kNotOpenedLogLine = "Database not opened.";
    static constexpr const char *kCompletedMessage = "Saving process completed.";
    static constexpr const char *kCompletedLogLine =
        "Saving process completed, destination folder path is: ";
    /// A run that ended early never says "completed": its last lines and its box say it
    /// was stopped, with the counts.
    static constexpr const char *kStoppedLogLine =
        "Saving process stopped, destination folder path is: ";
    static constexpr const char *kStoppedMessage = "Saving process was stopped.";
    /// Two runs started in the same second get "_2", "_3" ... after the time; this many
    /// names are tried before the run gives up.
    static constexpr int kMaxRunFolderAttempts = 1000;

    ConversionRun(const FolderTree &tree, CEmlConverter &engine, RunState &state,
                  RunNotifier &notifier);
    ~ConversionRun();

    Settings m_settings;
    /// True while a run writes into an existing database.
    bool m_bExistingNsf = false;

    /// Folder of the template database; the program's own folder unless set.
    void setTemplateFolder(const QString &folder) { m_templateFolder = folder; }
    QString templatePath() const;
    /// Messages parsed ahead of the store (0: none, no second thread).
    void setPrefetchDepth(int depth) { m_prefetchDepth = depth; }
    /// Off, the lines of the check that follows every run (checkLines()) are kept for the
    /// caller to print rather than logged after the counts; the command line prints them
    /// last, after its closing list.
    void setCheckLogged(bool logged) { m_checkLogged = logged; }

    /// The Save command's last steps before the worker starts: output mode, a fresh
    /// session, body format. Called while no run is busy.
    void prepare();
    /// The worker. Returns 1 when the walk ran, 0 when no database could be obtained.
    int SaveThreadProc();

    Outcome outcome() const { return m_outcome; }
    const FolderWalk::Counts &counts() const { return m_counts; }
    /// The failures and warnings of the last run (see FolderWalk::problems).
    const std::vector<FolderWalk::Problem> &problems() const { return m_problems; }
    qint64 problemCount() const { return m_problemCount; }
    /// What the check after the run found: the source folders of the run read again and
    /// compared with the database by their bytes ("Check: 20 found, 20 stored, ...").
    const QStringList &checkLines() const { return m_checkLines; }
    /// Whether every message the run found is in the database, as the check after the
    /// run found it: none failed, was skipped or is missing, duplicated or unreadable
    /// (stored by this run or an earlier one). False for a run stopped or aborted.
    bool everythingStored() const { return m_everythingStored; }
    /// The database the run wrote into (empty when it was aborted before choosing one).
    QString databasePath() const { return m_databasePath; }

    /// The run folder's name for a moment: "EML2NSFConversion_" and day, month, year,
    /// hour, minute, second without leading zeros (EML2NSFConversion_5-3-2011-9-7-4).
    static QString runFolderName(const QDateTime &moment);
    /// "Saved 1234 messages, 2 failed, 1 skipped.", with " (3 with warnings)" after the
    /// saved count when some memos could not keep everything, and ", 5 already present"
    /// after that when an earlier run had stored some of the messages.
    static QString countsLine(const FolderWalk::Counts &counts);

private:
    bool createRunFolder(QString *folder, QString *reason);
    void removeLeftovers();
    enum class Opening { Creating, Opening };
    int abort(LNNotesSession &threadSession, Opening opening, const QString &reason);
    void log(const QString &line);

    const FolderTree &m_tree;
    CEmlConverter &m_engine;
    RunState &m_state;
    RunNotifier &m_notifier;
    QString m_templateFolder;
    int m_prefetchDepth = -1;
    bool m_checkLogged = true;
    QStringList m_checkLines;
    bool m_everythingStored = false;

    Outcome m_outcome = Outcome::NotRun;
    FolderWalk::Counts m_counts;
    std::vector<FolderWalk::Problem> m_problems;
    qint64 m_problemCount = 0;
    QString m_databasePath;
};
