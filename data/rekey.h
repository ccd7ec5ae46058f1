#pragma once

#include "data/dbsettings.h"
#include "data/progress.h"

#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

// A new random key for an existing database file. Whatever stops the change, the file opens by
// the settings with every row: the new key waits in database/new-password until the file has
// it, and every key the file had stays in database/old-passwords for the copies made under it.
namespace keychange {

// The points after which a stop leaves something different behind.
enum class Step {
    NewKeyStored, // the new key is in the settings beside the current one
    CopyWritten,  // the copy under the new key is checked and waits beside the file
    FileReplaced, // the file has the new key; the settings still name the old one as current
};
// Told each step as it is reached (the tests stop the process there).
using StepReached = std::function<void(Step)>;

struct Outcome {
    QString file;                     // the file's absolute path
    QString newKey;                   // now in the settings as the key of the file
    bool finishedInterrupted = false; // an earlier change, stopped after the file had its new key, was completed
};

// A new database key: 32 random bytes as base64url text (43 characters). Throws DbError.
QString newKey();

// Changes the key of the file at `location` (with the keys dbsettings::locationOf lists) and
// writes the keys into `settingsFile`, readable by `group` as well where given. Refuses a file
// another process on this computer holds open. Throws DbError with the cause; the file then
// opens as before.
Outcome run(DatabaseLocation location, const QString& settingsFile, std::optional<gid_t> group,
            const StepReached& stepReached = {}, const ProgressCallback& progress = {});

} // namespace keychange
