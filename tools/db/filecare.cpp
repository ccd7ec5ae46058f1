// check, backup and restore: the care of a database file.

#include "data/filecare.h"

#include "data/connect.h"
#include "tools/db/progress.h"
#include "tools/db/tool.h"

#include <QFileInfo>

namespace dbtool {

// Opens the file, finding its key, and checks its integrity with page progress. It returns 0 when
// nothing is found. Otherwise it returns 1 and prints at most ten problems plus a count of the
// rest: 13 problems print ten lines and "…и ещё 3".
int check(const Options& options)
{
    DatabaseLocation location = dbsettings::locationOf(options.file);
    const auto connection = openFileFindingKey(location);
    Progress progress(QStringLiteral("Проверено страниц"));
    const QStringList problems = filecare::integrityProblems(*connection, progress.callback());
    const QString file = connection->path();
    if (problems.isEmpty()) {
        out() << "Файл базы данных «" << file << "» исправен.\n";
        return 0;
    }
    constexpr int kShown = 10;
    err() << "Файл базы данных «" << file << "» повреждён. Восстановите его из резервной копии "
          << "(pedassess-db restore КОПИЯ). Найдено:\n"
          << problems.mid(0, kShown).join(QLatin1Char('\n')) << "\n";
    if (problems.size() > kShown)
        err() << "…и ещё " << problems.size() - kShown << "\n";
    return 1;
}

int backup(const Options& options)
{
    DatabaseLocation location = dbsettings::locationOf(options.file);
    const auto connection = openFileFindingKey(location);
    // Without --to, the folder comes from the settings for this file's path.
    const QString folder =
        options.to.isEmpty() ? dbsettings::backupFolder(connection->path()) : options.to; // --to: the folder
    QString copy;
    {
        Progress progress(QStringLiteral("Скопировано КиБ"));
        copy = filecare::backup(*connection, location.password, folder, dbsettings::copiesKept(), progress.callback());
    }
    out() << "Резервная копия: " << copy << "\n";
    return 0;
}

int restore(const Options& options)
{
    if (options.copy.isEmpty())
        return usage();
    // The path is made absolute first, so the location and the message name the same full path
    // even for a relative --file. restore returns where the old file was set aside, or an empty
    // string when there was none.
    const QString file = QFileInfo(options.file).absoluteFilePath();
    const QString aside = filecare::restore(options.copy, dbsettings::locationOf(file));
    out() << "Файл базы данных «" << file << "» восстановлен из копии «" << options.copy << "».\n";
    if (!aside.isEmpty())
        out() << "Прежний файл сохранён как «" << aside << "».\n";
    return 0;
}

} // namespace dbtool
