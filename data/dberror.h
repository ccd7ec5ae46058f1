#pragma once

#include <QString>
#include <stdexcept>

// An error of the database layer. An engine maps its own codes to a Cause; the sentence
// shown for a cause is made here alone, so that every engine reads the same in Russian.
// what() carries text() (UTF-8).
class DbError : public std::runtime_error {
public:
    enum class Cause {
        Message,      // made from a text of the program's own (a bad sort descriptor, say)
        NotFound,     // subject: the file
        IsFolder,     // a folder where the file should be
        CannotOpen,   // the file exists but cannot be opened
        Empty,        // a file of 0 bytes
        Foreign,      // a file that is not a database of the program
        WrongKey,     // the password does not fit the file
        NoKeyHere,    // no key is set on this computer, and the built-in one does not fit
        MissingTable, // subject: the table
        Busy,         // another program holds a lock
        Replaced,     // the open file was moved away and another took its name (a change of key, a restore)
        ReadOnly,
        Full,
        Corrupt,
        IoError,
        Constraint, // the database refused a change; the engine's text says why
        // A database server; subject: its address, without any password.
        BadUrl,             // the address cannot be read
        Unreachable,        // no server answers there
        AuthFailed,         // the server refused the user name or the password
        NoDatabase,         // the server has no database of that name
        TlsRefused,         // an encrypted connection was required and could not be made
        ConnectionLost,     // the server went away while the program ran
        NoTables,           // a database on the server without the program's tables
        SettingsUnwritable, // subject: a settings file that cannot be written or protected
        Other,
    };
    // StartUp: the program ends after the message. Running: the action is skipped and the
    // program goes on with every window as it was. Command: a command of pedassess-db ended.
    enum class Phase { StartUp, Running, Command };

    explicit DbError(const QString& text);
    DbError(Cause cause, const QString& subject, const QString& engineText = {});

    Cause cause() const { return cause_; }
    const QString& subject() const { return subject_; }
    // The engine's own words, shown beneath the sentence; empty when the engine said nothing.
    const QString& engineText() const { return engineText_; }
    // What happened and what to do, in Russian.
    QString sentence(Phase phase) const;
    // The sentence for Phase::StartUp (a tool ends on it, too) with the engine's text on the
    // next line.
    QString text() const { return QString::fromUtf8(what()); }

    // At start-up, a database file that is not there: where the program looked (the absolute
    // path, and the setting or default `namedBy` that gave it) and how to make one, or point
    // the settings (`userFile`, `systemFile`) at one that exists.
    static QString missingFileSentence(const QString& file, const QString& namedBy, const QString& userFile,
                                       const QString& systemFile);

private:
    Cause cause_;
    QString subject_;
    QString engineText_;
};
