#include "data/rekey.h"

#include "data/connect.h"
#include "data/dberror.h"
#include "data/filecare.h"

#include <QFileInfo>
#include <sodium.h>

namespace keychange {

namespace {

// The keys the settings keep for earlier copies, with `keys` added in front where new. The
// built-in key is tried anyway and an empty one opens any unencrypted file: neither is kept.
QStringList retiredWith(const QStringList& keys)
{
    QStringList retired = dbsettings::retiredPasswords();
    for (const QString& key : keys) {
        if (!key.isEmpty() && key != dbsettings::defaultPassword() && !retired.contains(key))
            retired.prepend(key);
    }
    return retired;
}

// The settings after the file took `fileKey`: it is the key; `replaced` (the key the settings
// named and the one the file had) is kept for the copies made under it.
void storeAsTheKey(const QString& settingsFile, std::optional<gid_t> group, const QString& fileKey,
                   const QStringList& replaced)
{
    QStringList retired = retiredWith(replaced);
    retired.removeAll(fileKey);
    dbsettings::storeSecrets(settingsFile,
                             {{dbsettings::kPasswordKey, fileKey},
                              {dbsettings::kPendingKey, QVariant()},
                              {dbsettings::kRetiredKeysKey, retired}},
                             group);
}

} // namespace

QString newKey()
{
    if (sodium_init() < 0)
        throw DbError(QStringLiteral("Не удалось инициализировать библиотеку libsodium: новый ключ не создан."));
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    const QString key =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return key;
}

Outcome run(DatabaseLocation location, const QString& settingsFile, std::optional<gid_t> group,
            const StepReached& stepReached, const ProgressCallback& progress)
{
    const auto reached = [&](Step step) {
        if (stepReached)
            stepReached(step);
    };
    Outcome outcome;
    outcome.file = QFileInfo(location.file).absoluteFilePath();
    filecare::requireUnused(outcome.file);
    const QString namedKey = dbsettings::databasePassword();
    auto connection = openFileFindingKey(location);
    const QString oldKey = location.password; // the one that fitted
    const QString pending = dbsettings::pendingPassword();
    if (!pending.isEmpty() && oldKey == pending) {
        // An earlier change put the file in place but stopped before the settings: the key the
        // settings still name is the one of every copy made before it.
        storeAsTheKey(settingsFile, group, oldKey, {namedKey});
        outcome.finishedInterrupted = true;
    }
    outcome.newKey = newKey();
    // Until the settings take the new key, it waits beside the old one: whichever the file has
    // when anything stops, opening finds it.
    dbsettings::storeSecrets(settingsFile, {{dbsettings::kPendingKey, outcome.newKey}}, group);
    reached(Step::NewKeyStored);
    const QString copy = outcome.file + QStringLiteral(".rekey");
    try {
        filecare::writeRekeyedCopy(*connection, copy, outcome.newKey, progress);
        reached(Step::CopyWritten);
        filecare::replaceFile(copy, outcome.file);
    } catch (...) {
        QFile::remove(copy);
        dbsettings::storeSecrets(settingsFile, {{dbsettings::kPendingKey, QVariant()}}, group);
        throw;
    }
    // The lock goes with the connection. A program elsewhere that waited for it with the old file
    // open is refused by the engine: the file it has was moved (Cause::Replaced).
    connection.reset();
    reached(Step::FileReplaced);
    storeAsTheKey(settingsFile, group, outcome.newKey, {namedKey, oldKey});
    return outcome;
}

} // namespace keychange
